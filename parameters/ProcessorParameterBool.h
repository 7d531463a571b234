#pragma once

#include "parameters/ProcessorParameterBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <optional>

namespace zandrel
{
/** An on/off host parameter with a lock, a restore flag and its own text functions. */
class ProcessorParameterBool : public juce::RangedAudioParameter,
                               public ProcessorParameterBase
{
public:
    using ValueToText = std::function<juce::String (bool, int)>;
    using TextToValue = std::function<bool (const juce::String&)>;

    /** An empty valueToText shows "On"/"Off"; an empty textToValue reads as readOnOff. */
    ProcessorParameterBool (const juce::String& id,
                            const juce::String& name,
                            bool defaultValue,
                            const juce::String& label,
                            ValueToText valueToText,
                            TextToValue textToValue);

    ~ProcessorParameterBool() override;

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;

    /** The normalised value a typed text names, in any form the parameter reads; nothing
        for a text that names no value (getValueForText then gives the value as it is). */
    std::optional<float> readTypedValue (const juce::String& text) const;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;

    /** Called by setValue after every accepted change. */
    virtual void valueChanged (bool newValue);

    bool get() const noexcept { return value.load() >= 0.5f; }

    /** The default reading: on/yes/true, off/no/false in any case, else a non-zero leading
        integer; nothing for a text that is neither a word nor a number. */
    static std::optional<bool> readOnOff (const juce::String& text);

    const juce::NormalisableRange<float> range { 0.0f, 1.0f, 1.0f, 1.0f };

private:
    std::atomic<float> value;
    const float defaultValue;
    ValueToText valueToText;
    TextToValue textToValue; // empty: readOnOff

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorParameterBool)
};
} // namespace zandrel
