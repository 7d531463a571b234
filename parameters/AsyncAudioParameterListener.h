#pragma once

#include "parameters/MessageThreadBridge.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace zandrel
{
/** Lets an interface component follow one host parameter: it keeps the latest plain value,
    whichever thread changed it, and hands it to a callback on the message thread.

    A change on the message thread is delivered at once; on any other thread (host automation
    arrives on the audio thread) the value is only stored and a flag raised, which the bridge
    of the parameter's instance collects at its next tick: several changes give one delivery
    of the latest value, and nothing is posted, allocated or locked on the writer's side.
*/
class AsyncAudioParameterListener : public juce::AudioProcessorParameter::Listener,
                                    private MessageThreadBridge::Client
{
public:
    AsyncAudioParameterListener() = default;
    ~AsyncAudioParameterListener() override;

    /** Follows parameter from now on; with callNow the callback receives the present
        value at once on the calling thread.
    */
    void attachToValueTreeParameter (juce::RangedAudioParameter* parameter,
                                     std::function<void (float)> callback,
                                     bool callNow);

    /** Follows another parameter with the same callback and delivers its value. */
    void swapAttachedParameter (juce::RangedAudioParameter* parameter);

    void parameterValueChanged (int parameterIndex, float newNormalisedValue) override;
    void parameterGestureChanged (int, bool) override {}

    /** The latest plain value. */
    float getValue() const noexcept { return value.load(); }

    juce::RangedAudioParameter* getAttachedParameter() const noexcept { return attachedParameter.load(); }

private:
    void deliver() override;
    void attach (juce::RangedAudioParameter* parameter);
    void detach();
    float toPlain (const juce::RangedAudioParameter& parameter, float normalisedValue) const;

    std::function<void (float)> callback;
    std::atomic<juce::RangedAudioParameter*> attachedParameter { nullptr };
    std::atomic<float> value { 0.0f };
    std::atomic<bool> roundToInteger { false };

    JUCE_DECLARE_NON_COPYABLE (AsyncAudioParameterListener)
};
} // namespace zandrel
