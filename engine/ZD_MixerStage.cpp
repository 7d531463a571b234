/*
 * Binds each mixer, filter and amplifier parameter to a handler that writes into mixerStage:
 * source level targets, the cutoff and resonance, velocity amounts and amplifier ramps. Six of the
 * filter-modulation parameters share one handler that recomputes all three cutoff modulation
 * amounts together and sets filterModIdle. The voice then asks takeFilterModUpdate each sub-block
 * whether the modulation sum still needs updating. setSampleRate retimes every ramp and the
 * filter, setBuffers points mixerStage at the voice's buffer bank, and noteOn stores the velocity
 * before the base class starts modulation.
 */
#include "engine/ZD_MixerStage.h"

#include "parameters/ParameterIDs.h"

#include <algorithm>

ZD_MixerStage::ZD_MixerStage (juce::AudioProcessorValueTreeState& state, zandrel::ohm::mppi::TimeUnit& unit)
    : Vellix_XModdedProcessor (state, unit, 48000.0f)
{
    auto& m = mixerStage;
    // The filter pole is configured from the stage's tuning once, at construction.
    m.filter.configurePole (m.tuning);

    // The handler ignores the value it is passed and rereads all six parameters, so the amounts
    // are correct whichever parameter arrives first.
    const auto filterAmounts = [this] (float) { updateFilterAmounts(); };

    initialiseXModParameter (vcfFreq, [this] (float hz)
                             {
                                 auto& ms = mixerStage;
                                 // The cutoff target is kept at or below half the filter's sample
                                 // rate: at a filter rate of 48000, a request of 30000 Hz becomes
                                 // 24000.
                                 ms.cutoffRamp.setDestination (std::min (hz, 0.5f * ms.filter.sampleRate));
                                 // The velocity offset depends on the cutoff, so it is recomputed
                                 // with each new cutoff.
                                 ms.updateVelocityCutoffOffset();
                             },
                             ParameterIDs::VCFFreq, 1);

    initialiseXModParameter (vcfResonance, [this] (float resonance)
                             {
                                 mixerStage.filter.setResonance (resonance);
                                 // The velocity offset is recomputed after each resonance change
                                 // too.
                                 mixerStage.updateVelocityCutoffOffset();
                             },
                             ParameterIDs::VCFResonance, 1);

    // Each source level moves by ramping to a new target rather than jumping.
    initialiseXModParameter (noiseAmp, [&m] (float v) { m.noiseLevel.setTarget (v); }, ParameterIDs::NoiseAmp, 1);
    initialiseXModParameter (sawAmp, [&m] (float v) { m.sawLevel.setTarget (v); }, ParameterIDs::SawAmp, 1);
    initialiseXModParameter (pulseAmp, [&m] (float v) { m.pulseLevel.setTarget (v); }, ParameterIDs::PulseAmp, 1);
    initialiseXModParameter (subOscAmp, [&m] (float v) { m.subLevel.setTarget (v); }, ParameterIDs::SubOscAmp, 1);

    initialiseParameter (vcfVelo, [&m] (float amount)
                         {
                             m.cutoffVelocityAmount = amount;
                             m.updateVelocityCutoffOffset();
                         },
                         ParameterIDs::VCFVelo);

    initialiseParameter (vcaVelo, [&m] (float amount)
                         {
                             m.vcaVelocityAmount = amount;
                             m.retargetVcaLevel();
                         },
                         ParameterIDs::VCAVelo);

    initialiseXModParameter (vcfModDepth, filterAmounts, ParameterIDs::VCFModDepth, 1);
    initialiseXModParameter (vcfLfoModDepth, filterAmounts, ParameterIDs::VCFLfoModDepth, 1);
    initialiseXModParameter (vcfEnvModDepth, filterAmounts, ParameterIDs::VCFEnvModDepth, 1);
    initialiseParameter (vcfModSrc, filterAmounts, ParameterIDs::VCFModSrc);
    initialiseParameter (vcfLfoModSource, filterAmounts, ParameterIDs::VCFLfoModSource);
    initialiseParameter (vcfEnvModSource, filterAmounts, ParameterIDs::VCFEnvModSource);

    initialiseXModParameter (vcaModAmount, [&m] (float depth)
                             {
                                 // The depth is stored before the re-target so that the new
                                 // amplifier level uses it.
                                 m.vcaEnvDepth = depth;
                                 m.retargetVcaLevel();
                                 m.vcaEnvDepthSetting = depth;
                             },
                             ParameterIDs::VCAModAmount, 1);

    initialiseXModParameter (vcaGain, [&m] (float gain)
                             {
                                 // The gain ramp gets its target before the amplifier level is
                                 // re-targeted from it.
                                 m.vcaGainRamp.setTarget (gain);
                                 m.retargetVcaLevel();
                                 m.vcaGainSetting = gain;
                             },
                             ParameterIDs::VCAGain, 1);
}

ZD_MixerStage::~ZD_MixerStage() = default;

void ZD_MixerStage::updateFilterAmounts()
{
    // The "S/H" source is the sample-and-hold value x 4 octaves; the keyboard source is a
    // pitch of 65536 per octave, so depth 1 tracks the keyboard one to one.
    const auto keySourceScale = vcfModSrc.getValue() == 1.0f ? 4.0f : 1.0f / 65536.0f;

    keyTrackAmount = vcfModDepth.getValue() * keySourceScale;
    // At depth 1, the LFO moves the cutoff up to about 1.58 octaves and the envelope up to 7.5
    // octaves.
    lfoCutoffAmount = vcfLfoModDepth.getValue() * 1.5833334f;
    envCutoffAmount = vcfEnvModDepth.getValue() * 7.5f;

    const auto idle = keyTrackAmount == 0.0f && lfoCutoffAmount == 0.0f && envCutoffAmount == 0.0f;
    // When all three amounts are 0, one more update remains to bring the sum to 0; otherwise the
    // updates never end.
    filterModIdle = idle ? 1 : -1;
}

// At 0 it returns false, at 1 it returns true and drops to 0, and at -1 it returns true without
// counting. After all amounts go to 0, the first call returns true and later calls return false.
bool ZD_MixerStage::takeFilterModUpdate() noexcept
{
    if (filterModIdle == 0)
        return false;

    if (filterModIdle > 0)
        --filterModIdle;

    return true;
}

void ZD_MixerStage::setSampleRate (float rate)
{
    // The negated test also rejects NaN, along with zero and negative rates.
    if (! (rate > 0.0f))
        return;

    auto& m = mixerStage;
    sampleRate = rate;
    m.sampleRate = rate;

    // The source levels ramp at twice the host rate.
    for (auto* level : { &m.noiseLevel, &m.sawLevel, &m.pulseLevel, &m.subLevel })
        level->setRate (2.0f * rate);

    m.filter.setSampleRate (rate);
    // Marks the cutoff so it is recomputed for the new rate.
    m.cutoffDirty = true;

    m.cutoffRamp.setRate (rate);
    // At 44100 Hz, 0.48 × rate would be 21168, so the cap of 21000 wins; at 32000 Hz the limit is
    // 15360.
    m.maxCutoff = std::min ((float) (0.48 * (double) rate), 21000.0f);
    m.switchCrossfade.set_sample_freq (rate);

    m.vcaGainRamp.setRate (rate);
    m.vcaLevelRamp.setRate (rate);

    // The base class is updated last, after the stage's own ramps are retimed.
    Vellix_XModdedProcessor::setSampleRate (rate);
}

void ZD_MixerStage::setBuffers (VoiceBufferBank& bank)
{
    // The base class takes the bank before the stage takes its own buffers from it.
    Vellix_XModdedProcessor::setBuffers (bank);

    auto& m = mixerStage;
    m.vco1SawBuffer = bank[2].data();
    m.vco1PulseBuffer = bank[3].data();
    m.filterOutputBuffer = bank[4].data();
    m.subSawBuffer = bank[6].data();
    m.subPulseBuffer = bank[7].data();
    m.noiseBuffer = bank[8].data();
    m.sampleHoldInputBuffer = bank[9].data();
    m.mixBuffer = bank[10].data();
    m.envelopeBuffer = bank[11].data();
    m.scratchBuffer1 = bank[12].data();
    m.scratchBuffer2 = bank[13].data();
    m.outputBuffer = bank[15].data();

    m.retargetVcaLevel();
}

void ZD_MixerStage::noteOn (int noteNumber, float velocity)
{
    auto& m = mixerStage;
    // The velocity offset is set before the base noteOn starts the parameters' modulation.
    m.noteVelocity = velocity;
    m.filterVelocity = velocity;
    m.updateVelocityCutoffOffset();

    Vellix_XModdedProcessor::noteOn (noteNumber, velocity);
}
