#pragma once

#include "parameters/LocaleFreeNumbers.h"

#include <juce_core/juce_core.h>

#include <cmath>

/** How many digits a parameter's readout shows: no more than a musician can set.

    A fine move of a control (a knob dragged slowly, a host's automation lane) sets a parameter
    to about a thousandth of its travel; each digit a readout shows must be one such moves can
    change, or the readout flickers in digits nobody chose. The digits therefore follow the
    parameter's curve at the value shown: a cutoff near 16 kHz shows whole hertz, a time near
    zero shows milliseconds' worth of decimals.
*/
namespace ReadoutPrecision
{
inline constexpr double fineMove = 0.001;
inline constexpr int maximumDecimals = 4;

/** Decimals for a readout that a fine move changes by `change`, in the units shown: the last
    digit shown stands for at least a fifth of that change. */
inline int decimalsForChange (double change)
{
    if (! (change > 0.0) || ! std::isfinite (change))
        return maximumDecimals;

    // The tolerance keeps an exact power of ten (0.1 % per fine move) on the coarser side.
    return juce::jlimit (0, maximumDecimals, (int) std::ceil (-std::log10 (2.0 * change) - 1.0e-9));
}

/** How much a fine move changes plain value `plain` of range, times `scale` (the units shown
    per plain unit). At the top of the range the move goes down instead. */
inline double fineChange (const juce::NormalisableRange<float>& range, float plain, double scale = 1.0)
{
    const auto clamped = juce::jlimit (range.start, range.end, std::isfinite (plain) ? plain : range.start);
    const auto n = (double) range.convertTo0to1 (clamped);
    const auto other = n + fineMove <= 1.0 ? n + fineMove : n - fineMove;
    return std::abs ((double) range.convertFrom0to1 ((float) other) - (double) clamped) * std::abs (scale);
}

/** The decimals for plain value `plain` of range shown as plain × scale. */
inline int decimalsFor (const juce::NormalisableRange<float>& range, float plain, double scale = 1.0)
{
    return decimalsForChange (fineChange (range, plain, scale));
}

/** plain × scale with the decimals a musician can set at that point of the range. */
inline juce::String number (const juce::NormalisableRange<float>& range, float plain, double scale = 1.0)
{
    return zandrel::LocaleFreeNumbers::formatDecimals ((double) plain * scale, decimalsFor (range, plain, scale));
}

/** A fraction shown as a percentage: "50 %", "12.3 %". */
inline juce::String percentage (const juce::NormalisableRange<float>& range, float value)
{
    return number (range, value, 100.0) + " %";
}

/** A gain shown in decibels, "+0.00 dB", "-6.02 dB", "-54.6 dB", with two decimals at most,
    and "-INF dB" at or below -100 dB. */
inline juce::String decibels (const juce::NormalisableRange<float>& range, float gain)
{
    constexpr double floorDecibels = -100.0;
    const auto toDecibels = [] (double g)
    { return g > 0.0 ? 20.0 * std::log10 (g) : -1000.0; };

    const auto db = toDecibels ((double) gain);

    if (! (db > floorDecibels))
        return "-INF dB";

    const auto other = (double) gain + fineChange (range, gain) * (gain < range.end ? 1.0 : -1.0);
    const auto decimals = juce::jmin (2, decimalsForChange (std::abs (toDecibels (other) - db)));
    return (db >= 0.0 ? "+" : "") + zandrel::LocaleFreeNumbers::formatDecimals (db, decimals, true) + " dB";
}

/** A value text followed by its unit after a space ("16000 Hz"); the text alone when there is
    no unit or no text. */
inline juce::String withUnit (const juce::String& text, const juce::String& unit)
{
    return text.isEmpty() || unit.isEmpty() ? text : text + " " + unit;
}
} // namespace ReadoutPrecision
