/*
 * Binds a stage's cross-modulated parameters to the host parameter tree and to the stage's change
 * and tick queues, then fans note, tempo and start/stop events out to every bound parameter. The
 * constructor subscribes to the time unit and the destructor unsubscribes, so the time unit must
 * outlive this object. A tempo change announced off the audio thread only sets a pending flag,
 * which the next processParameterChangeQueue consumes. Each bound parameter gets a pointer to the
 * stage-wide tick mark, and a drain that finds the mark raised clears every parameter's
 * tickedThisBlock.
 */
#include "parameters/Vellix_XModdedProcessor.h"

#include "parameters/ScopedAudioThread.h"

Vellix_XModdedProcessor::Vellix_XModdedProcessor (juce::AudioProcessorValueTreeState& state,
                                                  zandrel::ohm::mppi::TimeUnit& timeUnitToUse,
                                                  float initialSampleRate)
    : Vellix_AudioProcessorBase (state, initialSampleRate)
    , timeUnit (timeUnitToUse)
{
    timeUnit.add_listener (this);
}

Vellix_XModdedProcessor::~Vellix_XModdedProcessor()
{
    timeUnit.remove_listener (this);
}

void Vellix_XModdedProcessor::initialiseXModParameter (zandrel::XModParameter& parameter,
                                                       std::function<void (float)> callback,
                                                       juce::String id,
                                                       int tickMultiplier)
{
    // An id outside the layout is a programming error; the parameter is then left unbound.
    jassert (valueTreeState.getParameter (id) != nullptr);

    // The jassert is gone in release builds, so this check is what keeps an unknown id from being
    // bound or registered.
    if (valueTreeState.getParameter (id) == nullptr)
        return;

    parameter.valueCallback = std::move (callback);
    parameter.parameterID = id;
    parameter.setSampleRate (sampleRate);

    bindToQueues (parameter, changeQueue, tickQueue);
    // Gives the parameter the stage-wide mark that processParameterChangeQueue and endIdleDrain
    // test before clearing tick marks.
    parameter.ownerTicked = &xModParameterTicked;

    // The LFO and ADSR share the stage's queues, so their changes drain in the same call as the
    // owner's.
    for (auto* modulator : { static_cast<zandrel::Modulator*> (&parameter.xLfo), static_cast<zandrel::Modulator*> (&parameter.xAdsr) })
    {
        modulator->stageChangeQueue = &changeQueue;
        modulator->stageTickQueue = &tickQueue;
    }

    parameter.attachToValueTreeParameter (valueTreeState, id);
    parameter.tickMultiplier = tickMultiplier;

    parameters.push_back (&parameter);

    // Rebuilt from scratch, LFO entries first and then ADSR, and also appended to parameters so
    // the base drains them together with the owner.
    parameter.subParameters.clear();
    parameter.subParameters.insert (parameter.subParameters.end(), parameter.xLfo.subParameters.begin(), parameter.xLfo.subParameters.end());
    parameter.subParameters.insert (parameter.subParameters.end(), parameter.xAdsr.subParameters.begin(), parameter.xAdsr.subParameters.end());
    parameters.insert (parameters.end(), parameter.subParameters.begin(), parameter.subParameters.end());
    fitQueuesToParameters();

    // Registered last, past the early return, so the note and tempo fan-out reaches only bound
    // parameters.
    xModParameters.push_back (&parameter);
}

void Vellix_XModdedProcessor::processParameterChangeQueue (int numSamples)
{
    // The plain load keeps the usual case to one read; the exchange clears the flag so only one
    // drain applies a given change.
    if (tempoChangePending.load() && tempoChangePending.exchange (false))
    {
        // Held while updateTempo runs, so code that asks ScopedAudioThread::isActive sees the
        // audio thread.
        const zandrel::ScopedAudioThread audioThread;
        updateTempo();
    }

    // Tested here as well, inline: most calls find nothing and are spared the call.
    if (hasQueuedParameterWork())
        Vellix_AudioProcessorBase::processParameterChangeQueue (numSamples);

    // An idle block ticks none of them: nothing to clear.
    if (xModParameterTicked)
        clearTickMarks();
}

void Vellix_XModdedProcessor::clearTickMarks() noexcept
{
    xModParameterTicked = false;

    // Every registered parameter is cleared, not only those that ticked, since no record of which
    // ones ticked is kept.
    for (auto* parameter : xModParameters)
        parameter->tickedThisBlock.store (false, std::memory_order_relaxed);
}

void Vellix_XModdedProcessor::noteOn (int noteNumber, float velocity)
{
    // Each XModParameter decides what its own modulators do with the note.
    for (auto* parameter : xModParameters)
        parameter->noteOn (noteNumber, velocity);
}

// Only the envelopes are released; the LFOs keep running.
void Vellix_XModdedProcessor::noteOff()
{
    // AdsrLin's note_off leaves idle and releasing envelopes alone.
    for (auto* parameter : xModParameters)
        parameter->xAdsr.envelope.note_off();
}

void Vellix_XModdedProcessor::tempoChanged (float)
{
    // The modulators belong to the audio thread: a change announced on any other thread
    // (message or host thread) is only marked here and applied by the next drain.
    if (! zandrel::ScopedAudioThread::isActive())
    {
        tempoChangePending = true;
        // Raising activity on the tick queue lets an owner that drains only on signalled work run
        // the drain that applies the change.
        tickQueue.signalActivity();
        return;
    }

    // Already on the audio thread, so the change is applied at once.
    updateTempo();
}

void Vellix_XModdedProcessor::updateTempo()
{
    for (auto* parameter : xModParameters)
    {
        // XAdsr re-derives its times by redelivering its beat-valued sub-parameters.
        parameter->xLfo.updateTempo();
        parameter->xAdsr.updateTempo();
    }
}

void Vellix_XModdedProcessor::terminateXMod()
{
    for (auto* parameter : xModParameters)
    {
        // Only the ticking flags drop; the modulators' state is left as it is.
        parameter->xLfo.ticking = false;
        parameter->xAdsr.ticking = false;
    }
}

void Vellix_XModdedProcessor::startTickingXMod()
{
    // What restarts is up to each parameter's startTicking.
    for (auto* parameter : xModParameters)
        parameter->startTicking();
}
