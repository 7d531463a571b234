/*
 * Drives one cross-modulation envelope: an AdsrLin advanced by tick, whose level, gated and scaled
 * by amount and velocity, is what getValue returns. attachParameters binds seven sub-parameters
 * under a base id; the four time ones arrive in beats and are turned into seconds through
 * beatsToSeconds, so updateTempo redelivers them after a tempo change. Until they deliver, the
 * envelope sits idle with fixed default times.
 */
#include "parameters/XAdsr.h"

#include "parameters/XModParameterIDs.h"

#include <algorithm>
#include <cmath>

namespace zandrel
{
XAdsr::XAdsr (XModParameter& ownerToUse, ohm::mppi::TimeUnit& timeUnitToUse)
    : Modulator (ownerToUse, timeUnitToUse)
{
    // These defaults hold until the attachParameters callbacks deliver; 44100 matches the
    // processor's default rate until setSampleRate runs.
    envelope.sampleRate = 44100.0f;
    envelope.attackTime = 0.01f;
    envelope.decayTime = 0.1f;
    envelope.sustainLevel = 0.85f;
    envelope.slopeTime = 4.0f;
    envelope.releaseTime = 0.25f;
    // Leaves the envelope idle at level zero with no step in progress.
    clearBuffers();
}

XAdsr::~XAdsr() = default;

void XAdsr::attachParameters (juce::AudioProcessorValueTreeState& state, const juce::String& baseId)
{
    namespace ids = XModParameterIDs;

    // Times take effect when the envelope next enters the section.
    initialiseParameter (state, envAttack, baseId + ids::EnvAttack, [this] (float beats)
                         { envelope.attackTime = beatsToSeconds (beats); });
    initialiseParameter (state, envDecay, baseId + ids::EnvDecay, [this] (float beats)
                         { envelope.decayTime = beatsToSeconds (beats); });
    initialiseParameter (state, envSustainTime, baseId + ids::EnvSustainTime, [this] (float beats)
                         { envelope.slopeTime = beatsToSeconds (beats); });
    initialiseParameter (state, envSustainLevel, baseId + ids::EnvSustainLevel, [this] (float level)
                         { envelope.sustainLevel = level; });
    initialiseParameter (state, envRelease, baseId + ids::EnvRelease, [this] (float beats)
                         { envelope.releaseTime = beatsToSeconds (beats); });
    initialiseParameter (state, envAmp, baseId + ids::EnvAmp, [this] (float value)
                         { setAmount (value, amountThreshold); });
    initialiseParameter (state, envVelocity, baseId + ids::EnvVelocity, [this] (float value)
                         { velocityAmount = value; });
}

float XAdsr::getScaledLevel() const noexcept
{
    // Dead zone: any amount whose magnitude is at most amountThreshold silences the envelope
    // entirely.
    if (std::abs (amount) <= amountThreshold)
        return 0.0f;

    // The velocity factor blends from 1 towards velocity: with velocityAmount 0.5 and velocity 0.2
    // it is (0.2 - 1) * 0.5 + 1 = 0.6.
    return (float) envelope.value * ((velocity - 1.0f) * velocityAmount + 1.0f);
}

float XAdsr::getValue()
{
    return amount * getScaledLevel();
}

void XAdsr::setSampleRate (float rate)
{
    sampleRate = rate;

    for (auto* parameter : subParameters)
        parameter->setSampleRate (rate);

    // A running section keeps its sample count; the rate applies from the next section on.
    envelope.sampleRate = rate;
}

void XAdsr::tick (float numSamples)
{
    if (! enabled)
        return;

    // At least one sample is always advanced: 0.7 truncates to 0 and is raised to 1, and negative
    // counts are raised to 1 as well.
    envelope.advance (std::max<long> (1, (long) numSamples));
}

void XAdsr::clearBuffers()
{
    envelope.value = 0.0;
    envelope.step = 0.0;
    // With remaining set to forever, the idle section never ends on its own.
    envelope.remaining = ohm::dsp::AdsrLin::forever;
    envelope.section = ohm::dsp::AdsrLin::idle;
}

void XAdsr::updateTempo()
{
    // Only the four beat-valued times; the level, amount and velocity sub-parameters do not depend
    // on tempo.
    redeliver (envAttack);
    redeliver (envDecay);
    redeliver (envSustainTime);
    redeliver (envRelease);
}
} // namespace zandrel
