#pragma once

#include "parameters/AdsrLin.h"
#include "parameters/Modulator.h"
#include "parameters/RampedQueueableParameter.h"

namespace zandrel
{
/** The private envelope of a cross-modulated parameter: a linear ADSR with a sustain slope,
    times in beats of the time unit, an amount (−1 .. 1) and a velocity sensitivity.
*/
class XAdsr : public Modulator
{
public:
    /** Above this magnitude of the amount the envelope contributes. */
    static constexpr float amountThreshold = 0.01f;

    XAdsr (XModParameter& owner, ohm::mppi::TimeUnit& timeUnit);
    ~XAdsr() override;

    void attachParameters (juce::AudioProcessorValueTreeState& state, const juce::String& baseId) override;
    float getValue() override;
    void setSampleRate (float rate) override;
    void tick (float numSamples) override;
    void clearBuffers() override;
    void updateTempo() override;

    /** The envelope's level scaled by the velocity sensitivity; 0 while the amount is off. */
    float getScaledLevel() const noexcept;

    ohm::dsp::AdsrLin envelope;

    RampedQueueableParameter envAttack, envDecay, envSustainTime, envSustainLevel, envRelease, envAmp, envVelocity;

    float velocity = 0.0f;
    float velocityAmount = 0.0f;
};
} // namespace zandrel
