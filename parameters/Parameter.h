#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace zandrel
{
/** The newest host value and the linear ramp toward it, counted in ticks. */
struct ParameterRamp
{
    std::atomic<float> newValue { 0.0f }; // plain units; written by the host listener
    std::atomic<bool> changed { true }; // newValue was written since the last ramp step
    float currentValue = 0.0f;
    float targetValue = 0.0f;
    float rampSampleRate = 48000.0f;
    int rampRemaining = 0;
    int rampLength = 0;
    float rampIncrement = 0.0f;
    float rampTime = 0.0f; // seconds; 0 means no ramp
};

/** The engine-side follower of one host parameter.

    It listens to the host parameter, keeps the newest value in plain units and delivers
    it to valueCallback when its owner (an AudioProcessorBase) ticks it on the audio thread.

    Queueing: a parameter sits in at most one of its owner's FIFOs at a time. `queued` is
    taken before a push and given back when the push fails, and the drain clears it just
    before it ticks the entry; so a full FIFO can delay a parameter but never strand it.
*/
class Parameter : public juce::AudioProcessorParameter::Listener
{
public:
    Parameter() = default;
    ~Parameter() override;

    /** A change the host or the editor reports. Not passed on when it only repeats, on the
        message thread, a value the audio thread already gave this follower. */
    void parameterValueChanged (int parameterIndex, float newNormalisedValue) override;
    void parameterGestureChanged (int, bool) override { }

    /** Follows host parameter id of state, which must exist. */
    virtual void attachToValueTreeParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id);

    /** Delivers what is due; one ramp step per tick whatever numSamples. Audio thread. */
    virtual void tick (float numSamples) = 0;

    virtual void setSampleRate (float rate);

    /** The next read lands on the newest host value without a ramp. */
    virtual void killRamp();

    /** One ramp step; the value to deliver. */
    virtual float getValue();

    //==============================================================================
    /** Message thread: asks for a tick through the owner's changeQueue. */
    bool requestChangeTick();

    /** Audio thread: asks for a tick through the owner's tickQueue. */
    bool requestTick();

    /** Any other thread: marks the parameter for the owner's next drain to collect. */
    void requestCollection();

    enum class CallingThread
    {
        message, // may push into changeQueue
        audioBlock, // inside a processed block: may touch engine state and push into tickQueue
        other // may only store atomics and request collection
    };

    static CallingThread getCallingThread() noexcept;

    /** Hands a stored change on as the calling thread allows: the message thread queues a
        change tick, a block in progress ticks at once (or queues a tick when `tickInBlock` is
        false), any other thread leaves it for the next drain to collect. */
    void announceChange (bool tickInBlock);

    /** True when the attached host parameter is one of ours and its lock is set. */
    bool isHostParameterLocked() const noexcept;

    //==============================================================================
    std::function<void (float)> valueCallback; // receives the delivered value; may be empty
    std::function<bool()> queueForChange; // pushes into the owner's changeQueue
    std::function<bool()> queueForTick; // pushes into the owner's tickQueue
    std::function<void()> queueForCollection; // tells the owner's drain to collect marked parameters

    float sampleRate = -1.0f;
    juce::RangedAudioParameter* hostParameter = nullptr;
    ParameterRamp ramp;
    float rangeStart = 0.0f;
    float rangeEnd = 1.0f;
    std::atomic<bool> pending { false }; // a value waits to be delivered
    juce::String parameterID;
    std::atomic<bool> queued { false }; // waiting in one of the owner's FIFOs
    std::atomic<bool> collectionPending { false }; // changed on a thread that may not push

protected:
    /** The reaction to a new host value: store it and hand it on as the thread allows. */
    virtual void hostValueChanged (float newNormalisedValue) { juce::ignoreUnused (newNormalisedValue); }

    /** Looks the host parameter up and follows it; false (after an assertion) when id names none. */
    bool attachToHostParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id);

    /** Plain value of a normalised host value, through the host range. */
    float toPlainValue (float normalisedValue) const;

    static int rampLengthFor (float rate, float rampTime) noexcept;

private:
    bool pushOnce (const std::function<bool()>& push);
    void detachFromHostParameter();

    JUCE_DECLARE_NON_COPYABLE (Parameter)
};
} // namespace zandrel
