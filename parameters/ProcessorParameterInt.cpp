/*
 * Implements a whole-number host parameter that keeps its plain value in an atomic float over a
 * range with a step of one. setValue maps the host's normalised value through the range, stores
 * it, then calls valueChanged with it rounded. Typed text is matched first against every displayed
 * value, then against infinity words, then by the numeric reader, with readWithCommas wrapping the
 * whole reading.
 */
#include "parameters/ProcessorParameterInt.h"

#include "parameters/TypedNumbers.h"

#include <cmath>
#include <limits>

namespace zandrel
{
namespace
{
// Both maps clamp: 0..10 with normalised 0.37 gives 3.7, and 12 gives 1; only the third function
// rounds.
juce::NormalisableRange<float> makeIntegerRange (int minimum, int maximum)
{
    juce::NormalisableRange<float> range {
        (float) minimum,
        (float) maximum,
        [] (float start, float end, float normalised) { return juce::jlimit (start, end, start + normalised * (end - start)); },
        [] (float start, float end, float plain) { return juce::jlimit (0.0f, 1.0f, (plain - start) / (end - start)); },
        // roundToInt takes halves to the even neighbour.
        [] (float start, float end, float plain) { return (float) juce::roundToInt (juce::jlimit (start, end, plain)); }
    };
    // The constructor that takes functions leaves the interval at zero, so the step of one is set
    // here.
    range.interval = 1.0f;
    return range;
}
} // namespace

// The default is stored already normalised, so getDefaultValue returns it unchanged; range is
// declared before it, so convertTo0to1 can use the range here.
ProcessorParameterInt::ProcessorParameterInt (const juce::String& id,
                                              const juce::String& name,
                                              int minimum,
                                              int maximum,
                                              int defaultValueToUse,
                                              const juce::String& label,
                                              ValueToText valueToTextToUse,
                                              TextToValue textToValueToUse)
    : juce::RangedAudioParameter (juce::ParameterID { id, 1 },
                                  name,
                                  juce::AudioProcessorParameterWithIDAttributes().withLabel (label))
    , range (makeIntegerRange (minimum, maximum))
    , value ((float) defaultValueToUse)
    , defaultValue (convertTo0to1 ((float) defaultValueToUse))
    , valueToText (std::move (valueToTextToUse))
    , textToValue (std::move (textToValueToUse))
{
    if (! valueToText)
        valueToText = [] (int v, int) { return juce::String (v); };

    if (! textToValue)
        textToValue = [label] (const juce::String& text)
        {
            // A whole number, with the parameter's unit or none.
            const auto amount = TypedNumbers::readAmount (text);

            // With label "st", "3 ST" reads as 3 but "3 Hz" names no value.
            if (! amount || amount->musical || ! (amount->unit.isEmpty() || amount->unit.equalsIgnoreCase (label.trim())))
                return noValue;

            // Clamping to plus or minus INT_MAX before rounding keeps a huge number from
            // overflowing the int, and keeps every result above noValue (INT_MIN), so a real
            // number never reads as no value.
            constexpr auto largest = (double) std::numeric_limits<int>::max();
            return juce::roundToInt (juce::jlimit (-largest, largest, amount->number));
        };
}

ProcessorParameterInt::~ProcessorParameterInt() = default;

float ProcessorParameterInt::getValue() const { return convertTo0to1 (value.load()); }

void ProcessorParameterInt::setValue (float newValue)
{
    // A host or a reader can hand over NaN; it must never become the stored value.
    if (refusesChanges() || ! std::isfinite (newValue))
        return;

    // convertFrom0to1 does not snap, so the stored value can lie between steps: 0.37 of 0..10
    // stores 3.7, and valueChanged and get both see 4.
    const auto plain = convertFrom0to1 (newValue);
    value.exchange (plain);
    valueChanged (juce::roundToInt (plain));
}

float ProcessorParameterInt::getDefaultValue() const { return defaultValue; }

// Counts values, not gaps: 0..10 gives 11.
int ProcessorParameterInt::getNumSteps() const { return (int) (range.end - range.start) + 1; }

bool ProcessorParameterInt::isDiscrete() const { return true; }

juce::String ProcessorParameterInt::getText (float normalisedValue, int maximumLength) const
{
    // The cast drops any fraction toward zero, so 3.7 shows as 3.
    return valueToText ((int) convertFrom0to1 (normalisedValue), maximumLength);
}

float ProcessorParameterInt::getValueForText (const juce::String& text) const
{
    return readTypedValue (text).value_or (getValue());
}

std::optional<float> ProcessorParameterInt::readTypedValue (const juce::String& text) const
{
    // The loop calls valueToText once for each value in the range, so its cost grows with the
    // range's width.
    const auto readAsWritten = [this] (const juce::String& typed) -> std::optional<float>
    {
        // A text the parameter shows reads back as its value in any letter case: a name such
        // as "Legato" or "1/8" has no number that would say which value it is.
        if (const auto trimmed = typed.trim(); trimmed.isNotEmpty())
            for (auto v = (int) range.start; v <= (int) range.end; ++v)
                if (valueToText (v, 0).equalsIgnoreCase (trimmed))
                    return convertTo0to1 ((float) v);

        if (const auto nonFinite = readNonFiniteText (typed, getValue()))
            return *nonFinite;

        const auto read = textToValue (typed);

        // A name matched earlier never reaches this check; noValue here leaves the parameter as it
        // is.
        if (read == noValue)
            return std::nullopt;

        // The result is clamped, so 50 typed on 0..10 reads as 1.
        return convertTo0to1 ((float) read);
    };

    return readWithCommas (text, readAsWritten);
}

const juce::NormalisableRange<float>& ProcessorParameterInt::getNormalisableRange() const { return range; }

void ProcessorParameterInt::valueChanged (int) {}
} // namespace zandrel
