#pragma once

#include "parameters/Vellix_XModdedProcessor.h"

/** The state of a voice's sample-and-hold: the oscillator stage's noise is scaled into a
    working buffer, sampled at each LFO cycle start and smoothed by a one-pole lag. */
class SampleHoldStage
{
public:
    virtual ~SampleHoldStage();

    /** One rendered sub-block of numHostSamples: scales the 2 x numHostSamples noise samples
        into the working buffer, takes its first value when trigger is set and moves the lag
        toward the held value over twice the sub-block length. Returns the lagged value. */
    float sample (int numHostSamples, bool trigger) noexcept;

    float sampleRate = 88200.0f;
    float offsetLevel = 1.0f;
    float scaleLevel = 0.0f;
    float inputScale = 1.0f; // working buffer = noise x inputScale + inputOffset
    float inputOffset = 0.0f;
    float lagTime = 0.0f; // seconds
    float lagCoefficient = 0.0f;
    float heldValue = 0.0f;
    float laggedValue = 0.0f; // the voice's sample-and-hold value
    float* sourceBuffer = nullptr; // bank buffer 8: the noise
    float* workBuffer = nullptr; // bank buffer 9
};

/** The per-voice sample-and-hold stage. It binds no parameter; the voice's VCO1FmShDepth
    handler refreshes its input scaling and the voice's control step runs the sampling.
    Audio thread, or while audio is stopped. */
class ZD_SampleHoldStage : public Vellix_XModdedProcessor,
                           public SampleHoldStage
{
public:
    ZD_SampleHoldStage (juce::AudioProcessorValueTreeState& state, zandrel::ohm::mppi::TimeUnit& timeUnit);
    ~ZD_SampleHoldStage() override;

    /** The host rate; only the lag depends on it (the stage has no parameters). */
    void setSampleRate (float rate) override;

    /** Takes buffers 8 and 9 and applies the stored input scaling. */
    void setBuffers (VoiceBufferBank& bank) override;

    /** The input becomes the plain noise, now and after every later setBuffers. */
    void refreshInputScaling() noexcept;

    // The rate of the sample-and-hold, not the processing base's.
    using SampleHoldStage::sampleRate;

    JUCE_DECLARE_NON_COPYABLE (ZD_SampleHoldStage)
};
