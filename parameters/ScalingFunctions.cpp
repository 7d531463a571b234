#include "parameters/ScalingFunctions.h"

#include "parameters/CurveFamilies.h"
#include "parameters/TypedNumbers.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ScalingFunctions
{
namespace
{
// exp (ln 16) - 1, folded the way the curve has always been computed.
constexpr double volumeDivisor = 14.999999999999998;
constexpr double reciprocalLn1000 = 0.14476482730108392;
constexpr double ln1000 = 6.907755278982138;
constexpr double decibelsPerNeper = 8.685889638065035; // 20 / ln 10

const double ln16 = std::log (16.0);
const double ln64 = std::log (64.0);
const double ln10 = std::log (10.0);

using zandrel::CurveFamilies::confine;

// Anything that is not a number inside 0 ... 1 would be stored as is by the range.
float toNormalised (double n) { return (float) zandrel::CurveFamilies::toNormalised (n); }
} // namespace

float denormaliseFilterCutoff (float rangeStart, float rangeEnd, float normalised)
{
    return zandrel::CurveFamilies::growFromStart (rangeStart, rangeEnd, ln1000, normalised);
}

float normaliseFilterCutoff (float rangeStart, float rangeEnd, float value)
{
    if (! std::isfinite (value))
        return 0.0f;

    const auto x = confine (value, rangeStart, rangeEnd);
    return toNormalised (std::log (x / rangeStart) * reciprocalLn1000);
}

float denormaliseVolume (float, float rangeEnd, float normalised)
{
    return zandrel::CurveFamilies::riseFromZero (rangeEnd, ln16, volumeDivisor, normalised);
}

float normaliseVolume (float, float rangeEnd, float value)
{
    // Below -rangeEnd / 15 the logarithm has no value; the curve starts at 0 anyway.
    return zandrel::CurveFamilies::riseFromZeroInverse (rangeEnd, ln16, volumeDivisor, value);
}

float denormaliseDelayTime (float, float, float normalised)
{
    return (float) (std::exp ((double) normalised * ln64) / 32.0);
}

float normaliseDelayTime (float, float, float value)
{
    if (! std::isfinite (value))
        return 0.0f;

    const auto x = (float) confine (value, 1.0 / 32.0, 2.0);
    return toNormalised (std::log (32.0f * x) / ln64);
}

juce::String getPercentageString (float value, int)
{
    const auto rounded = std::round (value * 10000.0f) / 10000.0f;

    // + 0.0f turns a rounded -0 into 0, so tiny negative values do not show as "-0 %".
    return juce::String (rounded * 100.0f + 0.0f) + " %";
}

float getPercentageValueFromString (const juce::String& text)
{
    if (zandrel::TypedNumbers::readNonFiniteWord (text.upToFirstOccurrenceOf ("%", false, false)))
        return 0.0f;

    const auto amount = zandrel::TypedNumbers::readAmount (text);

    if (! amount || amount->musical || ! (amount->unit.isEmpty() || amount->unit == "%"))
        return zandrel::TypedNumbers::noValue;

    const auto value = (float) amount->number / 100.0f;
    return std::isfinite (value) ? value : 0.0f;
}

juce::String decibelStringFromValue (float value, int)
{
    // Zero, negative and NaN levels all show as silence rather than as "nan dB".
    const auto decibels = value > 0.0f ? (double) std::log (value) * decibelsPerNeper
                                       : -std::numeric_limits<double>::infinity();

    return juce::Decibels::toString (decibels, 2, -100.0, true);
}

float valueFromDecibelString (const juce::String& text)
{
    // "-INF dB", the readout of silence, reads as minus infinity decibels.
    auto decibels = zandrel::TypedNumbers::readNonFiniteWord (text.upToFirstOccurrenceOf ("dB", false, true));

    if (! decibels)
        if (const auto amount = zandrel::TypedNumbers::readAmount (text); amount && ! amount->musical && (amount->unit.isEmpty() || amount->unit == "db"))
            decibels = amount->number;

    // A text with no level in it names no value: never 0 dB (full level).
    if (! decibels || std::isnan (*decibels))
        return zandrel::TypedNumbers::noValue;

    const auto level = std::exp (*decibels * ln10 / 20.0);
    return (float) std::min (level, (double) std::numeric_limits<float>::max());
}
} // namespace ScalingFunctions
