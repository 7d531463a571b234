#pragma once

#include "parameters/Parameter.h"
#include "parameters/ParameterQueue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace zandrel
{
/** Common base of the processor and of every DSP stage: binds Parameter members to host
    parameters and ticks, once per block on the audio thread, only those that asked for it.
*/
class AudioProcessorBase
{
public:
    /** initialSampleRate holds until setSampleRate: 44100 for the processor and the stages
        it builds directly, 48000 for a voice and the stages it builds.
    */
    explicit AudioProcessorBase (juce::AudioProcessorValueTreeState& state, float initialSampleRate = 44100.0f);
    virtual ~AudioProcessorBase();

    /** Stores the rate and hands it to every registered parameter, in registration order. */
    virtual void setSampleRate (float rate);

    /** Full refresh: ticks every registered parameter, queued or not. Audio thread. */
    virtual void updateParameters (int numSamples);

    /** Collects changes made on other threads, then drains changeQueue and then tickQueue,
        ticking each taken parameter with numSamples. Audio thread, once per (sub-)block.
    */
    virtual void processParameterChangeQueue (int numSamples);

    /** Whether processParameterChangeQueue would find anything to do if called now: a
        change marked, queued or still ramping. Audio thread. */
    virtual bool hasParameterWork() const noexcept { return hasQueuedParameterWork(); }

    /** Every registered parameter takes its newest host value now, without a ramp, as after
        a sample-rate change. Audio thread. */
    virtual void settleParameters();

    /** Binds a parameter member to host parameter id (which must exist), with the handler
        that receives its plain values. Call from the deriving stage's constructor.
    */
    void initialiseParameter (Parameter& parameter, std::function<void (float)> callback, juce::String id);

    /** mark is raised whenever parameter work arrives for this base: a push into either FIFO,
        a collection request, or (in derived bases) a change announced for the next drain.
        Its word must outlive the base. While it is built, or while audio is stopped. */
    void signalWorkTo (WorkMark mark) noexcept
    {
        changeQueue.activity = mark;
        tickQueue.activity = mark;
    }

    /** flag is raised too, after this base's own mark, whenever work arrives for this base:
        an owner of many bases that finds it lowered knows none of their marks was raised since
        it last lowered it. The flag must outlive the base. While it is built. */
    void alsoSignalWorkTo (std::atomic<bool>* flag) noexcept
    {
        changeQueue.sharedActivity = flag;
        tickQueue.sharedActivity = flag;
    }

    /** Whether parameter work has been signalled to this base's own mark since the last call,
        which clears the mark. An owner that drains once a block skips its drain when this says
        nothing arrived; its queues must not signal elsewhere (signalWorkTo). Audio thread. */
    bool takeSignalledWork() noexcept
    {
        return ownMark().take();
    }

    /** The drain, only when work was signalled since the last call (takeSignalledWork). */
    void processSignalledParameterWork (int numSamples)
    {
        if (takeSignalledWork())
            processParameterChangeQueue (numSamples);
    }

    /** Installs the push and collection functions of a parameter against two FIFOs. */
    static void bindToQueues (Parameter& parameter, ParameterQueue& changeQueue, ParameterQueue& tickQueue);

protected:
    /** Whether work has been signalled to this base's own mark since takeSignalledWork last
        cleared it; the mark stays as it is. */
    bool hasSignalledWork() const noexcept { return ownWork.load (std::memory_order_acquire) != 0; }

    /** This base's part of hasParameterWork, inline for the tests every block makes. */
    bool hasQueuedParameterWork() const noexcept
    {
        return tickQueue.collectionRequested.load (std::memory_order_acquire) || ! changeQueue.isEmpty() || ! tickQueue.isEmpty();
    }

    /** Raises the mark the queues raise, for a change a derived base stores for its next drain:
        call it after the change is stored. Any thread. */
    void signalParameterWork() noexcept { changeQueue.signalActivity(); }

    /** Gives both FIFOs a slot for every parameter held. While the owner is built. */
    void fitQueuesToParameters();

    juce::AudioProcessorValueTreeState& valueTreeState;
    std::vector<Parameter*> parameters; // not owned; members of the deriving stage

    // Others hold plain pointers to these two, so they never move while the base exists.
    ParameterQueue changeQueue;
    ParameterQueue tickQueue;

    float sampleRate;

private:
    // Raised at the start: the first drain looks.
    std::atomic<std::uint32_t> ownWork { 1 };

    WorkMark ownMark() noexcept { return { &ownWork, 1 }; }

    void collectChangesFromOtherThreads();
    static void drain (ParameterQueue& queue, float numSamples);

    JUCE_DECLARE_NON_COPYABLE (AudioProcessorBase)
};
} // namespace zandrel
