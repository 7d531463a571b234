#pragma once

#include <juce_core/juce_core.h>

#include <charconv>
#include <cmath>
#include <optional>

/** Numbers read from outside the program: host sessions, patch files, the properties file.

    Such files may be damaged or made elsewhere. A tree read from XML holds every value as
    text, and the usual conversions of a var read "nan", "inf" or "1e300" as numbers that no
    reader is ready for (a value that is not a number never even equals itself). Every value
    read from a file goes through one of these where it is read.
*/
namespace zandrel::OutsideValues
{
/** The finite number a value holds: a number as it is, a bool as 0 or 1, a text that is one
    plain decimal number and nothing else (surrounding space allowed, "true" and "false" as
    1 and 0). Nothing for any other value, and for one that is not finite. */
inline std::optional<double> readNumber (const juce::var& value)
{
    if (value.isBool())
        return (bool) value ? 1.0 : 0.0;

    if (value.isInt() || value.isInt64() || value.isDouble())
    {
        const auto number = (double) value;
        return std::isfinite (number) ? std::optional<double> (number) : std::nullopt;
    }

    if (! value.isString())
        return std::nullopt;

    const auto text = value.toString().trim();

    if (text.equalsIgnoreCase ("true"))
        return 1.0;

    if (text.equalsIgnoreCase ("false"))
        return 0.0;

    // from_chars reads "nan" and "inf" too, and takes no leading plus sign; both are refused.
    const auto utf8 = text.toStdString();
    const auto* begin = utf8.data();
    const auto* end = begin + utf8.size();
    double number = 0.0;
    const auto result = std::from_chars (begin, end, number, std::chars_format::general);

    if (result.ec != std::errc() || result.ptr != end || ! std::isfinite (number))
        return std::nullopt;

    return number;
}

/** The number limited to minimum ... maximum; the fallback when there is no finite number. */
inline double readNumber (const juce::var& value, double fallback, double minimum, double maximum)
{
    const auto number = readNumber (value);
    return number ? juce::jlimit (minimum, maximum, *number) : fallback;
}

/** The nearest whole number limited to minimum ... maximum; the fallback when there is no
    finite number. */
inline int readWholeNumber (const juce::var& value, int fallback, int minimum, int maximum)
{
    const auto number = readNumber (value);
    return number ? (int) std::lround (juce::jlimit ((double) minimum, (double) maximum, *number)) : fallback;
}

/** Any number other than 0 is on; the fallback when there is no finite number. */
inline bool readFlag (const juce::var& value, bool fallback)
{
    const auto number = readNumber (value);
    return number ? *number != 0.0 : fallback;
}
} // namespace zandrel::OutsideValues
