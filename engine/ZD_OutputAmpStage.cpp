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

namespace
{
// Both channels in one pass where there are two: the loop's fixed costs are spent once.
void scale (juce::AudioBuffer<float>& buffer, float gain, int n) noexcept
{
    if (buffer.getNumChannels() == 2 && buffer.getReadPointer (0) != buffer.getReadPointer (1))
    {
        auto* __restrict left = buffer.getWritePointer (0);
        auto* __restrict right = buffer.getWritePointer (1);

        for (int i = 0; i < n; ++i)
        {
            left[i] *= gain;
            right[i] *= gain;
        }

        return;
    }

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (auto* sample = buffer.getWritePointer (channel), * end = sample + n; sample != end; ++sample)
            *sample *= gain;
}
} // namespace

void ZD_OutputAmpStage::applyGain (juce::AudioBuffer<float>& buffer, int n)
{
    processSignalledParameterWork (n);

    n = juce::jmin (n, buffer.getNumSamples());

    if (n > 0 && ! buffer.hasBeenCleared())
    {
        if (previousGain == currentGain && currentGain != 0.0f)
        {
            // A steady gain: the product the buffer's own gain would give, without its calls per
            // channel. (A gain of 0 is left to the buffer, which clears.)
            if (currentGain != 1.0f)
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
