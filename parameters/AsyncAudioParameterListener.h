#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace zandrel
{
/** Lets an interface component follow one host parameter: it keeps the latest plain value,
    whichever thread changed it, and hands it to a callback on the message thread.
*/
class AsyncAudioParameterListener : public juce::AudioProcessorParameter::Listener,
                                    private juce::AsyncUpdater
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
    void handleAsyncUpdate() override;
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
