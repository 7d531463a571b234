#include "engine/ZD_DistortionStage.h"

#include "parameters/ParameterIDs.h"

ZD_DistortionStage::ZD_DistortionStage (juce::AudioProcessorValueTreeState& state, zandrel::ohm::mppi::TimeUnit& unit)
    : Vellix_XModdedProcessor (state, unit)
{
    // A switch moved inside a block ticks at once, unqueued: it raises the mark itself, so that
    // a stage skipped while off learns of it.
    initialiseParameter (
        distState, [this] (float)
        { signalParameterWork(); },
        ParameterIDs::DistortionState);
    initialiseXModParameter (
        distortionTone, [this] (float t)
        { core.setTone (t); },
        ParameterIDs::DistortionTone, 1);
    initialiseXModParameter (
        distGain, [this] (float v)
        { core.setGain (v); },
        ParameterIDs::DistortionGain, 1);
}

ZD_DistortionStage::~ZD_DistortionStage() = default;

void ZD_DistortionStage::prepare (double newSampleRate)
{
    setSampleRate ((float) newSampleRate);
    core.prepare (newSampleRate);
}

void ZD_DistortionStage::processSubBlock (juce::AudioBuffer<float>& buffer, int start, int n)
{
    processParameterChangeQueue (n);
    coreWasOn = distState.getValue() != 0.0f;
    core.process (buffer, start, n, coreWasOn);
}
