#pragma once

#include <juce_core/juce_core.h>

#include <charconv>

namespace zandrel::LocaleFreeNumbers
{
/** The text printf's "%g" gives in the "C" locale. Hosts may switch the process to a locale
    with a decimal comma, which printf and scanf follow but the texts must not. */
inline juce::String formatGeneral (double value)
{
    char text[64] = {};
    const auto result = std::to_chars (text, text + sizeof (text) - 1, value, std::chars_format::general, 6);
    return result.ec == std::errc() ? juce::String (text, (size_t) (result.ptr - text)) : juce::String();
}

/** value rounded to the given decimals (0 .. 9), with neither trailing zeros nor a trailing
    point (unless kept), and never "-0": 50, 50.3, -0.05. Locale-free, as formatGeneral. */
inline juce::String formatDecimals (double value, int decimals, bool keepTrailingZeros = false)
{
    char text[64] = {};
    const auto result = std::to_chars (text, text + sizeof (text) - 1, value, std::chars_format::fixed, juce::jlimit (0, 9, decimals));

    if (result.ec != std::errc())
        return formatGeneral (value);

    auto shown = juce::String (text, (size_t) (result.ptr - text));

    if (! keepTrailingZeros && shown.containsChar ('.'))
        shown = shown.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    // A value rounded to zero has no sign.
    if (shown.startsWithChar ('-') && shown.substring (1).containsOnly ("0."))
        shown = shown.substring (1);

    return shown;
}
} // namespace zandrel::LocaleFreeNumbers
