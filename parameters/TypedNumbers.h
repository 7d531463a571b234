#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <optional>

/** Numbers as a musician types them into a parameter's value field, in a host or in the
    editor's value pop-up. Every parameter kind and every reader of a typed value reads them
    through these, so that a decimal comma, the non-finite words and a text without a number
    mean the same whichever parameter is typed into.
*/
namespace zandrel::TypedNumbers
{
/** What a reader of a typed value gives for a text that names no value; the parameter then
    keeps the value it has. */
constexpr float noValue = std::numeric_limits<float>::quiet_NaN();

/** The text with every comma that stands between two digits taken as the decimal point:
    "-6,5 dB" reads as "-6.5 dB". Many musicians write decimals with a comma. */
juce::String withDecimalPoints (const juce::String& typed);

/** Infinity or not-a-number when the text is one of the words inf, infinity or nan, in any
    letter case, after surrounding space and a sign, and followed by nothing or by what is not
    a letter or a digit ("-INF dB"). Nothing for any other text: "info" names no infinity. */
std::optional<double> readNonFiniteWord (const juce::String& text);

/** The decimal number a text begins with: leading space, a sign, digits with a point and an
    exponent ("1.5e3"), or one of the words of readNonFiniteWord. Nothing when it begins with
    neither: "info" is no number. A number too large for a double reads as an infinity of its
    sign. When rest is given it is set to the text after the number. */
std::optional<double> readLeadingNumber (const juce::String& text, juce::String* rest = nullptr);

/** The whole number a text begins with: leading space, a sign and digits; what follows the
    digits is ignored. Limited to -2147483647 ... 2147483647. Nothing when it begins with no
    digit. */
std::optional<int> readLeadingInteger (const juce::String& text);
} // namespace zandrel::TypedNumbers
