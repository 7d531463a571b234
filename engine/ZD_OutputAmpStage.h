#pragma once

#include "parameters/Kortan_XModParameter.h"
#include "parameters/Vellix_XModdedProcessor.h"

/** The master output level (`OutputAmp`), applied by the processor once per block after
    the effects as one linear ramp from the previous block's gain, so changes never click. */
class ZD_OutputAmpStage : public Vellix_XModdedProcessor
{
public:
    /** The rate arrives with `setSampleRate`. */
    ZD_OutputAmpStage (juce::AudioProcessorValueTreeState& state, zandrel::ohm::mppi::TimeUnit& timeUnit);
    ~ZD_OutputAmpStage() override;

    /** Audio thread: drains the parameter queues, then ramps every channel's first n
        samples from the previous gain to the current one. */
    void applyGain (juce::AudioBuffer<float>& buffer, int n);

    float getCurrentGain() const noexcept { return currentGain; }

    /** The gain too starts the next block where it stands, without a ramp. */
    void settleParameters() override;

private:
    Kortan_XModParameter outputAmp { timeUnit, 4, 1, zandrel::XModParameterType::Exponential };
    float currentGain = 0.0f;
    float previousGain = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (ZD_OutputAmpStage)
};
