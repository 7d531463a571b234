/*
 * Holds the master output gain set by the OutputAmp handler and applies it to a block.
 * applyChangedGain ramps from the previous gain to the current one and then records the current
 * gain as previous, so each block starts where the last one ended. settleParameters makes that
 * start jump straight to the current gain.
 */
#include "engine/ZD_OutputAmpStage.h"

#include "parameters/ParameterIDs.h"

ZD_OutputAmpStage::ZD_OutputAmpStage (juce::AudioProcessorValueTreeState& state, zandrel::ohm::mppi::TimeUnit& unit)
    : Vellix_XModdedProcessor (state, unit)
{
    initialiseXModParameter (
        outputAmp, [this] (float gain)
        { currentGain = gain; },
        ParameterIDs::OutputAmp, 1);
}

ZD_OutputAmpStage::~ZD_OutputAmpStage() = default;

void ZD_OutputAmpStage::applyChangedGain (juce::AudioBuffer<float>& buffer, int n)
{
    // n is clamped to the buffer's length. A cleared buffer is skipped, but the previous gain is
    // still updated.
    n = juce::jmin (n, buffer.getNumSamples());

    if (n > 0 && ! buffer.hasBeenCleared())
    {
        // A gain of 0 goes through the ramp path even when it is steady.
        if (previousGain == currentGain && currentGain != 0.0f)
        {
            scale (buffer, currentGain, n);
        }
        else
        {
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                buffer.applyGainRamp (channel, 0, n, previousGain, currentGain);
        }
    }

    previousGain = currentGain;
}

void ZD_OutputAmpStage::settleParameters()
{
    Vellix_XModdedProcessor::settleParameters();
    previousGain = currentGain;
}
