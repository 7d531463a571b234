/*
 * Implements the sample-and-hold: sample() scales the bank's noise into the working buffer,
 * latches its first value on a trigger and moves a one-pole lag toward the held value. The derived
 * stage sets the lag coefficient from the rate and binds buffers 8 and 9.
 */
#include "engine/ZD_SampleHoldStage.h"

#include <algorithm>
#include <cmath>

SampleHoldStage::~SampleHoldStage() = default;

float SampleHoldStage::sample (int numHostSamples, bool trigger) noexcept
{
    // The working buffer holds 2 x numHostSamples samples of the oversampled noise.
    constexpr int bufferLength = 8192;
    // For example, 64 host samples give n = 128; the clamp caps n at the buffer's 8192.
    const auto n = std::clamp (2 * numHostSamples, 0, bufferLength);

    if (n == 0 || sourceBuffer == nullptr || workBuffer == nullptr)
        return laggedValue;

    for (int i = 0; i < n; ++i)
        workBuffer[i] = sourceBuffer[i] * inputScale + inputOffset;

    if (trigger)
        heldValue = workBuffer[0];

    // With lagTime 0 the coefficient is -100, so exp(-100 n) is about 0 and the lag jumps straight
    // to the held value.
    laggedValue += (heldValue - laggedValue) * (1.0f - std::exp (lagCoefficient * (float) n));
    return laggedValue;
}

//==============================================================================
ZD_SampleHoldStage::ZD_SampleHoldStage (juce::AudioProcessorValueTreeState& state, zandrel::ohm::mppi::TimeUnit& unit)
    : Vellix_XModdedProcessor (state, unit, 48000.0f)
{
}

ZD_SampleHoldStage::~ZD_SampleHoldStage() = default;

void ZD_SampleHoldStage::setSampleRate (float rate)
{
    sampleRate = rate;
    // The 0.01 floor keeps the divisor non-zero when lagTime is 0.
    lagCoefficient = -1.0f / std::max (rate * lagTime, 0.01f);
}

void ZD_SampleHoldStage::setBuffers (VoiceBufferBank& bank)
{
    Vellix_XModdedProcessor::setBuffers (bank);
    sourceBuffer = bank[8].data();
    workBuffer = bank[9].data();
    inputScale = scaleLevel;
    inputOffset = offsetLevel * 0.5f;
}

void ZD_SampleHoldStage::refreshInputScaling() noexcept
{
    offsetLevel = 0.0f;
    scaleLevel = 1.0f;
    inputScale = 1.0f;
    inputOffset = 0.0f;
}
