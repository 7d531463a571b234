#include "engine/ZD_DelayStage.h"

#include "parameters/ParameterIDs.h"

#include <cmath>

ZD_DelayStage::ZD_DelayStage (juce::AudioProcessorValueTreeState& state, zandrel::ohm::mppi::TimeUnit& unit)
    : Vellix_XModdedProcessor (state, unit)
{
    initialiseXModParameter (
        delayAmount, [this] (float a)
        { core.setAmount (a); },
        ParameterIDs::DelayAmount, 1);
    initialiseXModParameter (
        delayFeedback, [this] (float f)
        { core.setFeedback (f); },
        ParameterIDs::DelayFeedback, 1);
    initialiseXModParameter (
        delayTimeL, [this] (float beats)
        { core.requestDelayTime (DelayCore::left, secondsForBeats (beats)); },
        ParameterIDs::DelayTimeL, 1);
    initialiseXModParameter (
        delayTimeR, [this] (float beats)
        { core.requestDelayTime (DelayCore::right, secondsForBeats (beats)); },
        ParameterIDs::DelayTimeR, 1);
    // A switch moved inside a block ticks at once, unqueued: it raises the mark itself, so that
    // a stage skipped while off learns of it.
    initialiseParameter (
        delayState, [this] (float)
        { signalParameterWork(); },
        ParameterIDs::DelayState);
    initialiseParameter (
        delayPPMode, [this] (float v)
        { core.setCrossFeed (v != 0.0f); },
        ParameterIDs::DelayPPMode);
    initialiseParameter (delayTimeLink, {}, ParameterIDs::DelayTimeLink);
}

ZD_DelayStage::~ZD_DelayStage() = default;

float ZD_DelayStage::secondsForBeats (float beats) const noexcept
{
    auto bpm = timeUnit.get_tempo();

    if (! (bpm > 0.0) || ! std::isfinite (bpm))
        bpm = zandrel::ohm::mppi::TimeUnit::defaultTempo;

    return (float) ((double) beats * 60.0 / bpm);
}

void ZD_DelayStage::snapParameters()
{
    for (auto* parameter : std::initializer_list<zandrel::XModParameter*> { &delayAmount, &delayTimeL, &delayTimeR, &delayFeedback })
        parameter->killRamp();
}

void ZD_DelayStage::setSampleRate (float rate)
{
    snapParameters();
    core.setSampleRate (rate);
    Vellix_XModdedProcessor::setSampleRate (rate);
}

void ZD_DelayStage::setBuffers (VoiceBufferBank& bank)
{
    Vellix_XModdedProcessor::setBuffers (bank);
    core.setDelayedBuffers (bank[leftDelayedBufferIndex].data(), bank[rightDelayedBufferIndex].data());
}

void ZD_DelayStage::tempoChanged (float bpm)
{
    // The delay parameters' own modulators follow the tempo like every stage's.
    Vellix_XModdedProcessor::tempoChanged (bpm);

    // Hosts announce every tempo they report, and a free unit stays at 120 whatever they say:
    // the echoes are erased only when the times they were written at change.
    if (secondsForBeats (delayTimeL.getValue()) == core.getDelayTimeInEffect (DelayCore::left)
        && secondsForBeats (delayTimeR.getValue()) == core.getDelayTimeInEffect (DelayCore::right))
        return;

    snapParameters();
    core.clear();
    clearRequest.store (false);
    core.setDelayTimes (secondsForBeats (delayTimeL.getValue()), secondsForBeats (delayTimeR.getValue()));
}

void ZD_DelayStage::hardReset() noexcept
{
    snapParameters();
    core.clear();
    clearRequest.store (false);
}

void ZD_DelayStage::processSubBlock (juce::AudioBuffer<float>& buffer, int start, int n)
{
    processParameterChangeQueue (n);

    if (clearRequest.load (std::memory_order_acquire) && clearRequest.exchange (false))
    {
        snapParameters();
        core.clear();
    }

    if (delayState.getValue() == 0.0f)
        return;

    core.process (buffer, start, n);
}
