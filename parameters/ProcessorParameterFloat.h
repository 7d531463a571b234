#pragma once

#include "parameters/ProcessorParameterBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <optional>

namespace zandrel
{
/** A continuous host parameter with a lock, a restore flag and its own text functions. */
class ProcessorParameterFloat : public juce::RangedAudioParameter,
                                public ProcessorParameterBase
{
public:
    using ValueToText = std::function<juce::String (float, int)>;
    /** Reads a plain value from a typed text; TypedNumbers::noValue (NaN) for a text that
        names no value, which leaves the parameter as it is. */
    using TextToValue = std::function<float (const juce::String&)>;

    /** Empty text functions are replaced by plain number formatting and reading. */
    ProcessorParameterFloat (const juce::String& id,
                             const juce::String& name,
                             juce::NormalisableRange<float> range,
                             float defaultValue,
                             const juce::String& label,
                             juce::AudioProcessorParameter::Category category,
                             ValueToText valueToText,
                             TextToValue textToValue);

    ~ProcessorParameterFloat() override;

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;

    /** The normalised value a typed text names, in any form the parameter reads; nothing
        for a text that names no value (getValueForText then gives the value as it is). */
    std::optional<float> readTypedValue (const juce::String& text) const;
    bool isAutomatable() const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;

    /** Called by setValue after every accepted change, with the stored plain value. */
    virtual void valueChanged (float newValue);

    /** The current value in plain units. */
    float get() const noexcept { return value.load(); }

    /** Decimal places the default text shows for a range with this interval. */
    static int decimalPlacesForInterval (float interval);

    /** A number's text cut to at most maximumLength characters where decimals allow: whole
        digits are kept, and a point left at the end goes too. */
    static juce::String shortenedNumber (const juce::String& text, int maximumLength);

    const juce::NormalisableRange<float> range;

private:
    std::atomic<float> value;
    const float defaultValue;
    ValueToText valueToText;
    TextToValue textToValue;
    const bool automatable = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorParameterFloat)
};
} // namespace zandrel
