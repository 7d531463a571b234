#pragma once

#include "engine/MixerStage.h"
#include "parameters/Kortan_XModParameter.h"
#include "parameters/RampedQueueableParameter.h"
#include "parameters/StaticParameter.h"
#include "parameters/Vellix_XModdedProcessor.h"

#include <cstdint>

/** The per-voice stage that owns the mixer, filter and amplifier parameters and turns each
    delivery into ready-to-use values in `mixerStage`: level ramps, filter prototypes, cutoff
    smoothing, modulation amounts in octaves and amplifier ramps. The voice's block
    processing reads them.

    Everything but construction runs on the audio thread; handlers run when the voice drains
    the stage's parameter queues, never during the block processing itself. */
class ZD_MixerStage : public Vellix_XModdedProcessor
{
public:
    /** The rate arrives with setSampleRate. */
    ZD_MixerStage (juce::AudioProcessorValueTreeState& state, zandrel::ohm::mppi::TimeUnit& timeUnit);
    ~ZD_MixerStage() override;

    /** The host rate; the filter and the source levels run at twice this rate. */
    void setSampleRate (float rate) override;

    /** Takes the stage's work buffers (2, 3, 4, 6 .. 13 and 15) from the bank. */
    void setBuffers (VoiceBufferBank& bank) override;

    /** Stores the velocity for the cutoff and the amplifier, then starts every parameter's
        modulation. The amplifier level takes the new velocity at its next re-target. */
    void noteOn (int noteNumber, float velocity) override;

    /** Whether the filter modulation sum must be updated in this sub-block; counts down the
        single update left after all three amounts went to 0. */
    bool takeFilterModUpdate() noexcept;

    MixerStage mixerStage;

    Kortan_XModParameter vcfFreq { timeUnit, 100, 12, zandrel::XModParameterType::Exponential };
    Kortan_XModParameter vcfResonance { timeUnit, 1, 1, zandrel::XModParameterType::Additive };
    Kortan_XModParameter noiseAmp { timeUnit, 4, 1, zandrel::XModParameterType::Exponential };
    Kortan_XModParameter sawAmp { timeUnit, 4, 1, zandrel::XModParameterType::Exponential };
    Kortan_XModParameter pulseAmp { timeUnit, 4, 1, zandrel::XModParameterType::Exponential };
    Kortan_XModParameter subOscAmp { timeUnit, 4, 1, zandrel::XModParameterType::Exponential };
    Kortan_XModParameter vcaModAmount { timeUnit, 1, 1, zandrel::XModParameterType::Additive };
    Kortan_XModParameter vcaGain { timeUnit, 1, 1, zandrel::XModParameterType::Additive };
    zandrel::RampedQueueableParameter vcfVelo;
    zandrel::RampedQueueableParameter vcaVelo;
    zandrel::StaticParameter vcfModSrc;
    Kortan_XModParameter vcfModDepth { timeUnit, 1, 1, zandrel::XModParameterType::Additive };
    zandrel::StaticParameter vcfLfoModSource;
    Kortan_XModParameter vcfLfoModDepth { timeUnit, 1, 1, zandrel::XModParameterType::Additive };
    zandrel::StaticParameter vcfEnvModSource;
    Kortan_XModParameter vcfEnvModDepth { timeUnit, 1, 1, zandrel::XModParameterType::Additive };

    float keyTrackAmount = 0.0f; // octaves per unit of the key-tracking source
    float lfoCutoffAmount = 0.0f; // octaves per unit of the LFO
    float envCutoffAmount = 0.0f; // octaves per unit of the envelope

    /** Updates of the filter modulation sum still due: 1 when all three amounts are 0 (one
        more update brings the sum to 0), -1 for no end. -1 is never counted down, so a
        long-running voice cannot wrap it round to 0 and freeze the modulation. */
    std::int32_t filterModIdle = 1;

private:
    void updateFilterAmounts();

    JUCE_DECLARE_NON_COPYABLE (ZD_MixerStage)
};
