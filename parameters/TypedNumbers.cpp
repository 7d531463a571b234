#include "parameters/TypedNumbers.h"

#include <cmath>

namespace zandrel::TypedNumbers
{
namespace
{
using Pointer = juce::String::CharPointerType;

bool isLetterOrDigit (juce::juce_wchar c) { return juce::CharacterFunctions::isLetterOrDigit (c); }

/** Past leading space and one sign; negative tells which sign it was. */
Pointer skipSpaceAndSign (const juce::String& text, bool& negative)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    negative = false;

    if (*p == '-' || *p == '+')
        negative = p.getAndAdvance() == '-';

    return p;
}

/** True when the text at p is the word, in any letter case, not followed by a letter or digit. */
bool isWordAt (Pointer p, const char* word)
{
    for (; *word != 0; ++word, ++p)
        if (juce::CharacterFunctions::toLowerCase (*p) != (juce::juce_wchar) *word)
            return false;

    return ! isLetterOrDigit (*p);
}
} // namespace

juce::String withDecimalPoints (const juce::String& typed)
{
    auto result = typed;
    const auto length = typed.length();

    for (int i = 1; i + 1 < length; ++i)
        if (typed[i] == ',' && juce::CharacterFunctions::isDigit (typed[i - 1]) && juce::CharacterFunctions::isDigit (typed[i + 1]))
            result = result.replaceSection (i, 1, ".");

    return result;
}

std::optional<double> readNonFiniteWord (const juce::String& text)
{
    auto negative = false;
    const auto p = skipSpaceAndSign (text, negative);

    if (isWordAt (p, "inf") || isWordAt (p, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();

    if (isWordAt (p, "nan"))
        return std::numeric_limits<double>::quiet_NaN();

    return std::nullopt;
}

std::optional<double> readLeadingNumber (const juce::String& text, juce::String* rest)
{
    auto negative = false;
    auto p = skipSpaceAndSign (text, negative);

    if (const auto word = readNonFiniteWord (text))
    {
        while (juce::CharacterFunctions::isLetter (*p))
            ++p;

        if (rest != nullptr)
            *rest = juce::String (p);

        return word;
    }

    // JUCE's reader would take any text beginning "inf" or "nan" ("info") as a number.
    if (! (p.isDigit() || (*p == '.' && (p + 1).isDigit())))
        return std::nullopt;

    auto end = text.getCharPointer();
    const auto number = juce::CharacterFunctions::readDoubleValue (end);

    if (rest != nullptr)
        *rest = juce::String (end);

    return number;
}

std::optional<int> readLeadingInteger (const juce::String& text)
{
    auto negative = false;
    auto p = skipSpaceAndSign (text, negative);

    if (! p.isDigit())
        return std::nullopt;

    constexpr auto largest = (juce::int64) std::numeric_limits<int>::max();
    juce::int64 result = 0;

    while (p.isDigit())
        result = juce::jmin (result * 10 + (juce::int64) (p.getAndAdvance() - '0'), largest);

    return (int) (negative ? -result : result);
}
} // namespace zandrel::TypedNumbers
