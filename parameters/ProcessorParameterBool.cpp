#include "parameters/ProcessorParameterBool.h"

#include "parameters/ProcessorParameterInt.h"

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
    if (! valueToText)
        valueToText = [] (bool v, int) { return v ? TRANS ("On") : TRANS ("Off"); };

    if (! textToValue)
        textToValue = [] (const juce::String& text) { return readOnOff (text); };
}

ProcessorParameterBool::~ProcessorParameterBool() = default;

bool ProcessorParameterBool::readOnOff (const juce::String& text)
{
    const auto lower = text.toLowerCase();

    for (const auto* word : { "on", "yes", "true" })
        if (lower == juce::translate (word))
            return true;

    for (const auto* word : { "off", "no", "false" })
        if (lower == juce::translate (word))
            return false;

    return ProcessorParameterInt::readLeadingInteger (lower) != 0;
}

float ProcessorParameterBool::getValue() const { return value.load(); }

void ProcessorParameterBool::setValue (float newValue)
{
    // A host or a reader can hand over NaN; it must never become the stored value.
    if (refusesChanges() || ! std::isfinite (newValue))
        return;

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
    // Either shown text ("White", "S/H") reads back as its state in any letter case.
    if (const auto typed = text.trim(); typed.isNotEmpty())
        for (const auto state : { false, true })
            if (valueToText (state, 0).equalsIgnoreCase (typed))
                return state ? 1.0f : 0.0f;

    if (const auto nonFinite = readNonFiniteText (text, getValue()))
        return *nonFinite;

    return textToValue (text) ? 1.0f : 0.0f;
}

const juce::NormalisableRange<float>& ProcessorParameterBool::getNormalisableRange() const { return range; }

void ProcessorParameterBool::valueChanged (bool) {}
} // namespace zandrel
