#include "parameters/AudioProcessorBase.h"

#include "parameters/ScopedAudioThread.h"

namespace zandrel
{
AudioProcessorBase::AudioProcessorBase (juce::AudioProcessorValueTreeState& state, float initialSampleRate)
    : valueTreeState (state)
    , sampleRate (initialSampleRate)
{
    signalWorkTo (ownMark());
}

AudioProcessorBase::~AudioProcessorBase() = default;

void AudioProcessorBase::setSampleRate (float rate)
{
    sampleRate = rate;

    for (auto* parameter : parameters)
        parameter->setSampleRate (rate);
}

void AudioProcessorBase::updateParameters (int numSamples)
{
    const ScopedAudioThread audioThread;

    for (auto* parameter : parameters)
        parameter->tick ((float) numSamples);
}

void AudioProcessorBase::processParameterChangeQueue (int numSamples)
{
    // Nothing marked, both FIFOs empty: an idle block returns at once. Whatever arrives after
    // these loads waits for the next block, exactly as it would after the drains' counts.
    if (! hasQueuedParameterWork())
        return;

    const ScopedAudioThread audioThread;

    collectChangesFromOtherThreads();

    // tickQueue's count is taken only after every changeQueue entry was ticked, so a ramp
    // started by its first tick takes its second step in this same call.
    drain (changeQueue, (float) numSamples);
    drain (tickQueue, (float) numSamples);
}

void AudioProcessorBase::settleParameters()
{
    for (auto* parameter : parameters)
        parameter->killRamp();

    AudioProcessorBase::updateParameters (0);
}

void AudioProcessorBase::collectChangesFromOtherThreads()
{
    // Most blocks bring nothing: a plain load spares them the locked exchange. A mark raised
    // after the load is seen by the next block.
    if (! tickQueue.collectionRequested.load (std::memory_order_acquire)
        || ! tickQueue.collectionRequested.exchange (false))
        return;

    for (auto* parameter : parameters)
    {
        if (! parameter->collectionPending.exchange (false))
            continue;

        // A full tickQueue marks the parameter again for the next drain.
        parameter->requestTick();
    }
}

void AudioProcessorBase::drain (ParameterQueue& queue, float numSamples)
{
    // Slots are freed before the first tick, so a parameter may push itself again while ticked.
    const auto numTaken = queue.takeAll();

    for (int i = 0; i < numTaken; ++i)
    {
        if (auto* parameter = queue.getTaken (i))
        {
            parameter->queued = false;
            parameter->tick (numSamples);
        }
    }
}

void AudioProcessorBase::bindToQueues (Parameter& parameter, ParameterQueue& changeQueue, ParameterQueue& tickQueue)
{
    auto* p = &parameter;
    parameter.queueForChange = [p, queue = &changeQueue]
    { return queue->push (p); };
    parameter.queueForTick = [p, queue = &tickQueue]
    { return queue->push (p); };
    parameter.queueForCollection = [queue = &tickQueue]
    { queue->requestCollection(); };

    // A change reported on another thread before the functions were installed is not lost.
    if (parameter.collectionPending.load())
        parameter.queueForCollection();
}

void AudioProcessorBase::initialiseParameter (Parameter& parameter, std::function<void (float)> callback, juce::String id)
{
    // An id outside the layout is a programming error; the parameter is then left unbound.
    jassert (valueTreeState.getParameter (id) != nullptr);

    if (valueTreeState.getParameter (id) == nullptr)
        return;

    parameter.valueCallback = std::move (callback);
    parameter.parameterID = id;
    parameter.setSampleRate (sampleRate);

    // The push functions come after the attach, so a queueable parameter does not queue itself here.
    parameter.attachToValueTreeParameter (valueTreeState, id);
    bindToQueues (parameter, changeQueue, tickQueue);

    parameters.push_back (&parameter);
    fitQueuesToParameters();
}

void AudioProcessorBase::fitQueuesToParameters()
{
    // Each parameter waits in at most one FIFO at a time: one slot apiece is all either needs.
    const auto numParameters = (int) parameters.size();
    changeQueue.setCapacity (numParameters);
    tickQueue.setCapacity (numParameters);
}
} // namespace zandrel
