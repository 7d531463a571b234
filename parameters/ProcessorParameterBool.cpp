/*
 * A two-state host parameter that keeps its value in an atomic and shows and reads its text
 * through optional callbacks. setValue refuses writes while locked and any value that is not
 * finite, stores the value converted through the range, then passes the state to valueChanged. A
 * typed text is matched first against the two shown texts, then against the infinity words, then
 * read by textToValue or by the on/off words and plain numbers, all through readWithCommas.
 */
#include "parameters/ProcessorParameterBool.h"

#include "parameters/TypedNumbers.h"

#include <cmath>

namespace zandrel
{
ProcessorParameterBool::ProcessorParameterBool (const juce::String& id,
                                                const juce::String& name,
                                                bool defaultValueToUse,
                                                const juce::String& label,
                                                ValueToText valueToTextToUse,
                                                TextToValue textToValueToUse)
    : juce::RangedAudioParameter (juce::ParameterID { id, 1 },
                                  name,
                                  juce::AudioProcessorParameterWithIDAttributes().withLabel (label))
    , value (defaultValueToUse ? 1.0f : 0.0f)
    , defaultValue (defaultValueToUse ? 1.0f : 0.0f)
    , valueToText (std::move (valueToTextToUse))
    , textToValue (std::move (textToValueToUse))
{
    // Without a callback the switch shows the translated "On" and "Off", and since readTypedValue
    // compares typed text with the shown texts, these read back too.
    if (! valueToText)
        valueToText = [] (bool v, int) { return v ? TRANS ("On") : TRANS ("Off"); };
}

ProcessorParameterBool::~ProcessorParameterBool() = default;

std::optional<bool> ProcessorParameterBool::readOnOff (const juce::String& text)
{
    const auto lower = text.trim().toLowerCase();

    for (const auto* word : { "on", "yes", "true" })
        if (lower == juce::translate (word))
            return true;

    for (const auto* word : { "off", "no", "false" })
        if (lower == juce::translate (word))
            return false;

    // Only a plain number with no unit that is not a musical value counts: any non-zero number,
    // such as "2" or "-0.5", is on, and "0" is off.
    if (const auto amount = TypedNumbers::readAmount (lower); amount && ! amount->musical && amount->unit.isEmpty())
        return amount->number != 0.0;

    return std::nullopt;
}

float ProcessorParameterBool::getValue() const { return value.load(); }

void ProcessorParameterBool::setValue (float newValue)
{
    // A host or a reader can hand over NaN; it must never become the stored value.
    if (refusesChanges() || ! std::isfinite (newValue))
        return;

    // Both the state passed on here and the text getText shows use the same threshold of 0.5.
    const auto plain = convertFrom0to1 (newValue);
    value.exchange (plain);
    valueChanged (plain >= 0.5f);
}

float ProcessorParameterBool::getDefaultValue() const { return defaultValue; }

int ProcessorParameterBool::getNumSteps() const { return 2; }

bool ProcessorParameterBool::isDiscrete() const { return true; }

bool ProcessorParameterBool::isBoolean() const { return true; }

juce::String ProcessorParameterBool::getText (float normalisedValue, int maximumLength) const
{
    return valueToText (normalisedValue >= 0.5f, maximumLength);
}

float ProcessorParameterBool::getValueForText (const juce::String& text) const
{
    // A text that names no state returns the current value, so the switch stays as it is.
    return readTypedValue (text).value_or (getValue());
}

std::optional<float> ProcessorParameterBool::readTypedValue (const juce::String& text) const
{
    const auto readAsWritten = [this] (const juce::String& typed) -> std::optional<float>
    {
        // Either shown text ("White", "S/H") reads back as its state in any letter case.
        if (const auto trimmed = typed.trim(); trimmed.isNotEmpty())
            for (const auto state : { false, true })
                if (valueToText (state, 0).equalsIgnoreCase (trimmed))
                    return state ? 1.0f : 0.0f;

        if (const auto nonFinite = readNonFiniteText (typed, getValue()))
            return *nonFinite;

        // A text that is neither a word nor a number names no state and leaves the switch as
        // it is.
        if (! textToValue)
        {
            const auto state = readOnOff (typed);
            return state ? std::optional<float> (*state ? 1.0f : 0.0f) : std::nullopt;
        }

        // With a callback, every text past the shown texts and the infinity words reads as one
        // state, so it never names nothing.
        return textToValue (typed) ? 1.0f : 0.0f;
    };

    // Without a callback, both readings of an either-way number such as "2,500" (2500 and 2.5) are
    // non-zero, so both land on on and the reading holds.
    return readWithCommas (text, readAsWritten);
}

const juce::NormalisableRange<float>& ProcessorParameterBool::getNormalisableRange() const { return range; }

void ProcessorParameterBool::valueChanged (bool) {}
} // namespace zandrel
