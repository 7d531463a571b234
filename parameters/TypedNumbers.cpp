/*
 * Reads what users type into parameter fields. readCommas rewrites digit runs so that commas
 * become thousands separators or a decimal point, and it keeps the first run that could be either,
 * so a chosen reading can be put back with withNumber. The leading readers take a number, or an
 * infinity or NaN word, off the front of a text. readAmount parses a whole entry into a signed
 * value, musical and note flags and a lowercase unit, which the unit helpers scale to beats,
 * seconds or hertz. No state is kept between calls.
 */
#include "parameters/TypedNumbers.h"

#include "parameters/LocaleFreeNumbers.h"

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
    // Only one sign is taken: in "--3" the second minus is left at p, where none of the readers
    // accepts it.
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

    // The word must be given in lower case. The text's terminating 0 matches no letter, so a short
    // text fails, and "info" fails for "inf" because the o is a letter.
    return ! isLetterOrDigit (*p);
}
} // namespace

// Puts one reading of the ambiguous digits back between the text that readCommas kept around them.
juce::String CommaReading::withNumber (double number) const
{
    return before + LocaleFreeNumbers::formatDecimals (number, 6) + after;
}

CommaReading readCommas (const juce::String& typed)
{
    using juce::CharacterFunctions;
    const auto length = typed.length();
    const auto isDigitAt = [&typed, length] (int i)
    { return i >= 0 && i < length && CharacterFunctions::isDigit (typed[i]); };

    CommaReading reading;
    juce::String& text = reading.text;
    auto eitherWayStart = -1, eitherWayEnd = -1;

    // Digits that follow a point, a comma or another digit are copied one by one, so a run starts
    // only at its first digit. For example, "1,234.5" gives the groups "1" and "234", which become
    // "1234", and ".5" is then copied as it is.
    for (int i = 0; i < length;)
    {
        // A run of digits with commas between them; the decimals after a point and what
        // follows them stay as they are.
        if (! isDigitAt (i) || (i > 0 && (typed[i - 1] == '.' || typed[i - 1] == ',' || isDigitAt (i - 1))))
        {
            text << juce::String::charToString (typed[i++]);
            continue;
        }

        juce::StringArray groups;
        auto end = i;

        for (;;)
        {
            const auto start = end;

            while (isDigitAt (end))
                ++end;

            groups.add (typed.substring (start, end));

            // A comma continues the run only when a digit follows it directly, so in "1, 2" the
            // comma stays between two separate numbers.
            if (! (end < length && typed[end] == ',' && isDigitAt (end + 1)))
                break;

            ++end;
        }

        i = end;
        const auto commas = groups.size() - 1;

        // A first group of one to three digits that does not start with 0, followed by groups of
        // exactly three, counts as thousands grouping. "0,500" and "2,5" fail this test and fall
        // through to the decimal case.
        auto grouped = commas > 0 && groups[0].length() <= 3 && groups[0][0] != '0';

        for (int g = 1; g < groups.size(); ++g)
            grouped = grouped && groups[g].length() == 3;

        if (commas == 0)
        {
            text << groups[0];
        }
        else if (grouped)
        {
            // One comma and three digits with no decimals after them could be a decimal too.
            if (commas == 1 && ! (end < length && typed[end] == '.' && isDigitAt (end + 1)) && ! reading.eitherWay)
            {
                // Only the first such run is kept as ambiguous. "1,500" has the readings 1500 and
                // 1.5, and its text gets "1500" either way.
                const auto whole = groups[0].getDoubleValue();
                const auto part = groups[1].getDoubleValue();
                reading.eitherWay = CommaReading::EitherWay { whole * 1000.0 + part, whole + part / 1000.0 };
                // These are positions in the rewritten text rather than in typed: the joined
                // digits are about to be appended at eitherWayStart.
                eitherWayStart = text.length();
                eitherWayEnd = eitherWayStart + groups.joinIntoString ({}).length();
            }

            text << groups.joinIntoString ({});
        }
        else if (commas == 1)
        {
            // A single comma that is not thousands grouping is a decimal comma, so "2,5" becomes
            // "2.5".
            text << groups[0] << "." << groups[1];
        }
        else
        {
            // "1,5,3" is no number a musician writes.
            text << groups.joinIntoString (",");
        }
    }

    if (reading.eitherWay)
    {
        // For "1,500 ms" these become "" and " ms".
        reading.before = text.substring (0, eitherWayStart);
        reading.after = text.substring (eitherWayEnd);
    }

    return reading;
}

std::optional<double> readNonFiniteWord (const juce::String& text)
{
    auto negative = false;
    const auto p = skipSpaceAndSign (text, negative);

    // A sign is honoured only for infinity; "-nan" gives a plain NaN.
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

    // p is moved past the word's letters so that rest gets what follows, such as " dB" for "-inf
    // dB".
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

    // JUCE's reader starts again at the text's start and handles the space and sign itself. It
    // leaves end just past the number, so "2.5 kHz" gives 2.5 with rest " kHz".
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

    // The magnitude is capped at the largest int, so "99999999999" gives 2147483647. Reading stops
    // at the first non-digit, so "12.7" gives 12.
    constexpr auto largest = (juce::int64) std::numeric_limits<int>::max();
    juce::int64 result = 0;

    while (p.isDigit())
        result = juce::jmin (result * 10 + (juce::int64) (p.getAndAdvance() - '0'), largest);

    return (int) (negative ? -result : result);
}

namespace
{
/** A cursor over a text's characters, read one by one. */
struct Cursor
{
    const juce::String& text;
    int index = 0;

    // Past the end, peek gives 0, which is no digit, space or mark, so the look-aheads below stop
    // there.
    juce::juce_wchar peek (int ahead = 0) const { return index + ahead < text.length() ? text[index + ahead] : 0; }
    bool isDigitAt (int ahead = 0) const { return juce::CharacterFunctions::isDigit (peek (ahead)); }

    void skipSpace()
    {
        while (juce::CharacterFunctions::isWhitespace (peek()))
            ++index;
    }

    juce::String digits()
    {
        const auto start = index;

        while (isDigitAt())
            ++index;

        return text.substring (start, index);
    }
};

bool isOrdinalSuffix (const juce::String& suffix)
{
    return suffix == "th" || suffix == "st" || suffix == "nd" || suffix == "rd";
}

/** True when the cursor is at a triplet's "T", after any space: "8th T", "8thT", "1/4t". */
bool isTripletMarkAhead (const Cursor& c)
{
    // This works on a copy, so the caller's position is unchanged. A letter or digit after the t
    // rules it out, so "8 tempo" is no triplet.
    Cursor ahead { c.text, c.index };
    ahead.skipSpace();
    return (ahead.peek() == 't' || ahead.peek() == 'T') && ! juce::CharacterFunctions::isLetterOrDigit (ahead.peek (1));
}
} // namespace

std::optional<Amount> readAmount (const juce::String& text)
{
    Cursor c { text };
    c.skipSpace();

    auto negative = false;

    if (c.peek() == '-' || c.peek() == '+')
        negative = text[c.index++] == '-';

    if (! (c.isDigitAt() || (c.peek() == '.' && c.isDigitAt (1))))
        return std::nullopt;

    Amount amount;
    juce::String thousands;
    const auto whole = c.digits();

    // After the first digits: a slash, or space, digits, space and a slash ("1 1/2").
    const auto fractionFollows = [&c]
    {
        auto ahead = Cursor { c.text, c.index };
        ahead.skipSpace();

        if (ahead.peek() == '/')
            return true;

        if (ahead.index == c.index || ahead.digits().isEmpty())
            return false;

        ahead.skipSpace();
        return ahead.peek() == '/';
    };

    // "1k4" gives 1.4 with a unit starting with k, which hertzPerFrequencyUnit scales to 1400 Hz.
    if ((c.peek() == 'k' || c.peek() == 'K') && c.isDigitAt (1) && whole.isNotEmpty())
    {
        // "1k4": thousands with the k in the point's place.
        ++c.index;
        amount.number = (whole + "." + c.digits()).getDoubleValue();
        thousands = "k";
    }
    else if (whole.isNotEmpty() && fractionFollows())
    {
        c.skipSpace();
        auto wholePart = 0.0;
        auto numerator = whole;

        // When the slash does not follow the first digits directly, those digits are the whole
        // part and the next ones are the numerator: "1 1/2" gives 1 + 1/2 = 1.5.
        if (c.peek() != '/')
        {
            wholePart = whole.getDoubleValue();
            numerator = c.digits();
            c.skipSpace();
        }

        ++c.index; // the slash
        c.skipSpace();
        const auto denominator = c.digits().getDoubleValue();

        // An empty denominator also reads as 0, so both "1/" and "1/0" give no amount.
        if (denominator == 0.0)
            return std::nullopt;

        amount.number = wholePart + numerator.getDoubleValue() / denominator;
        amount.musical = true;
    }
    else if (whole.isNotEmpty() && isOrdinalSuffix (text.substring (c.index, c.index + 2).toLowerCase())
             && (! juce::CharacterFunctions::isLetterOrDigit (c.peek (2)) || isTripletMarkAhead ({ text, c.index + 2 })))
    {
        // "8th" is an eighth.
        if (whole.getDoubleValue() == 0.0)
            return std::nullopt;

        // "8th" gives 1/8 = 0.125 as a note.
        c.index += 2;
        amount.number = 1.0 / whole.getDoubleValue();
        amount.musical = true;
        amount.note = true;
    }
    else if (whole.isNotEmpty() && isTripletMarkAhead (c))
    {
        // "8T" is an eighth triplet. A point after a whole number stays its decimal point:
        // "8." is eight.
        if (whole.getDoubleValue() == 0.0)
            return std::nullopt;

        // The T is not consumed here: the musical step below finds it again and makes "8T" 1/8
        // times 2/3 = 1/12.
        amount.number = 1.0 / whole.getDoubleValue();
        amount.musical = true;
        amount.note = true;
    }
    else
    {
        // A decimal number: the digits read so far, a point and decimals, an exponent.
        const auto start = c.index - whole.length();

        // whole is empty for ".5", in which case the number starts at the point.
        if (c.peek() == '.')
        {
            ++c.index;
            c.digits();
        }

        // An e counts as an exponent only when digits, or a sign and digits, follow it; otherwise
        // it is left for the unit.
        if ((c.peek() == 'e' || c.peek() == 'E')
            && (c.isDigitAt (1) || ((c.peek (1) == '-' || c.peek (1) == '+') && c.isDigitAt (2))))
        {
            c.index += 2;
            c.digits();
        }

        auto number = text.substring (start, c.index);
        auto end = number.getCharPointer();
        amount.number = juce::CharacterFunctions::readDoubleValue (end);
    }

    if (amount.musical)
    {
        // Dotted or triplet: a note, whatever it was written as.
        Cursor ahead { text, c.index };
        ahead.skipSpace();

        // A point after a musical value means dotted, so "1/4." gives 0.375. A point right after
        // plain digits was already read as a decimal point above.
        if (ahead.peek() == '.')
        {
            amount.number *= 1.5;
            amount.note = true;
            c.index = ahead.index + 1;
        }
        else if (isTripletMarkAhead (ahead))
        {
            amount.number *= 2.0 / 3.0;
            amount.note = true;
            c.index = ahead.index + 1;
        }
    }

    const auto rest = text.substring (c.index).trim();

    // Anything other than letters, % and space after the number rejects the whole entry, so "5
    // ms!" gives no amount.
    for (const auto ch : rest)
        if (! (juce::CharacterFunctions::isLetter (ch) || ch == '%' || juce::CharacterFunctions::isWhitespace (ch)))
            return std::nullopt;

    // The unit is lowercased, with a leading k from "1k4"; the unit helpers below compare against
    // lowercase words only.
    amount.unit = (thousands + rest).toLowerCase();

    // The sign is applied last, after any dotted or triplet scaling of the magnitude.
    if (negative)
        amount.number = -amount.number;

    return amount;
}

std::optional<double> beatsOfNote (const Amount& amount, bool bareFractionIsNote)
{
    // Any unit, or a value that is zero, negative or NaN, gives no beats. A bare fraction such as
    // "3/16" counts only when bareFractionIsNote is set.
    if (! (amount.note || (amount.musical && bareFractionIsNote)) || amount.unit.isNotEmpty() || ! (amount.number > 0.0))
        return std::nullopt;

    return amount.number * beatsPerWholeNote;
}

bool isMusicalValue (const juce::String& text)
{
    const auto amount = readAmount (text);
    return amount.has_value() && amount->musical;
}

std::optional<double> secondsPerTimeUnit (const juce::String& unit)
{
    // A trailing s is dropped only from units longer than two letters, so "ms" keeps its s while
    // "secs", "mins" and "milliseconds" lose theirs.
    const auto singular = unit.endsWithChar ('s') && unit.length() > 2 ? unit.dropLastCharacters (1) : unit;

    if (unit == "s" || singular == "sec" || singular == "second")
        return 1.0;

    if (unit == "ms" || singular == "msec" || singular == "millisecond")
        return 0.001;

    if (singular == "min" || singular == "minute")
        return 60.0;

    return std::nullopt;
}

bool isBeatsUnit (const juce::String& unit) { return unit == "beat" || unit == "beats"; }

std::optional<double> hertzPerFrequencyUnit (const juce::String& unit)
{
    if (unit == "hz")
        return 1.0;

    // "k" alone is the unit readAmount gives for both "1k4" and a typed "2k".
    if (unit == "k" || unit == "khz")
        return 1000.0;

    return std::nullopt;
}
} // namespace zandrel::TypedNumbers
