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

/** How the commas of a typed text read. Musicians write decimals with a comma ("0,25 s",
    "-6,5 dB") and group thousands with one ("12,000 Hz", "1,000,000", "1,000.5"): a comma
    followed by exactly three digits, after one to three digits that do not start with 0, groups
    thousands; any other comma between two digits is the decimal point ("2,9", "0,250",
    "1,5000"). Other commas stay, so the text names no number there. */
struct CommaReading
{
    /** The text with grouping commas dropped and a decimal comma written as a point. */
    juce::String text;

    /** A number such as "1,000" or "2,500", with one comma and no decimals after its three
        digits, might still be meant as a decimal by one who writes "2,500 s" for two and a
        half seconds. Then these hold both readings, and withNumber writes the text with
        either number (or any other) in its place. */
    struct EitherWay
    {
        double asThousands = 0.0, asDecimal = 0.0;
    };

    std::optional<EitherWay> eitherWay;

    /** What stands before and after that number in text. */
    juce::String before, after;

    /** The text with number in the place of the one that could be read either way. */
    juce::String withNumber (double number) const;
};

CommaReading readCommas (const juce::String& typed);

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

/** What a whole typed text names: a number, or a musical value, and the unit after it. */
struct Amount
{
    double number = 0.0;

    /** Lower case, without the space around it; empty when none was typed. */
    juce::String unit;

    /** Written as a fraction ("1/4", "1 1/2") or as a note. */
    bool musical = false;

    /** Written as a note, whose number is its part of a whole note: an ordinal ("8th" is 1/8),
        or a fraction, an ordinal or a whole number marked dotted ("1/8.", "8th." are half as
        long again) or triplet ("1/4 T", "8th T", "8T" are two thirds as long). A bare fraction
        is no note: a control that counts beats reads it as it shows it ("1/8" of a beat on a
        synced time), any other as a note. */
    bool note = false;
};

/** Beats in a whole note: a quarter note is one beat, so "8th" is half a beat. */
constexpr double beatsPerWholeNote = 4.0;

/** The beats of the note an amount names without a unit ("1/8." and "8th." are three quarters
    of a beat, "8T" a third); with bareFractionIsNote a bare fraction names a note too ("1/4"
    is one beat). Nothing for any other amount and for a note of no length. */
std::optional<double> beatsOfNote (const Amount& amount, bool bareFractionIsNote);

/** True when the whole text is a musical value ("1/4 t", "8th", "8T"). A reader without a
    musical meaning finds no value in it, and no number may be cut out of it in its place: "8th"
    and "8T" on a level are not 8. */
bool isMusicalValue (const juce::String& text);

/** The amount a whole text names: a decimal number ("-6.5", "1e3"), thousands written with
    the k in the point's place ("1k4" is 1.4 with the unit "k"), or a musical value; then
    nothing, or a unit of letters or "%". Nothing for any other text: "4x4", "1/" and "8 1/"
    name no amount, so no value is ever read from part of a text. */
std::optional<Amount> readAmount (const juce::String& text);

/** Seconds in one of a typed time's units (s, sec, second, ms, msec, millisecond, min,
    minute, with or without a plural s); nothing for any other unit. */
std::optional<double> secondsPerTimeUnit (const juce::String& unit);

/** True for the unit of a number of beats ("beat", "beats"). */
bool isBeatsUnit (const juce::String& unit);

/** Thousands per unit of a frequency: 1 for "hz", 1000 for "k" and "khz"; nothing for any
    other unit. */
std::optional<double> hertzPerFrequencyUnit (const juce::String& unit);
} // namespace zandrel::TypedNumbers
