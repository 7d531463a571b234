#pragma once

#include "parameters/ProcessorParameterBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <limits>
#include <optional>

namespace zandrel
{
/** A whole-number host parameter with a lock, a restore flag and its own text functions. */
class ProcessorParameterInt : public juce::RangedAudioParameter,
                              public ProcessorParameterBase
{
public:
    using ValueToText = std::function<juce::String (int, int)>;
    /** Reads a whole number from a typed text; noValue for a text that names no value, which
        leaves the parameter as it is. */
    using TextToValue = std::function<int (const juce::String&)>;

    static constexpr int noValue = std::numeric_limits<int>::min();

    /** Empty text functions are replaced by plain integer formatting and reading. */
    ProcessorParameterInt (const juce::String& id,
                           const juce::String& name,
                           int minimum,
                           int maximum,
                           int defaultValue,
                           const juce::String& label,
                           ValueToText valueToText,
                           TextToValue textToValue);

    ~ProcessorParameterInt() override;

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;

    /** The normalised value a typed text names, in any form the parameter reads; nothing
        for a text that names no value (getValueForText then gives the value as it is). */
    std::optional<float> readTypedValue (const juce::String& text) const;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;

    /** Called by setValue after every accepted change, with the stored value rounded. */
    virtual void valueChanged (int newValue);

    /** The current value in plain units. */
    int get() const noexcept { return juce::roundToInt (value.load()); }

    const juce::NormalisableRange<float> range;

private:
    std::atomic<float> value;
    const float defaultValue; // normalised
    ValueToText valueToText;
    TextToValue textToValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorParameterInt)
};
} // namespace zandrel
