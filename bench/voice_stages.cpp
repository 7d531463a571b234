// Cost of each per-voice stage for one 64-sample block at 48 kHz: the stage's parameter drain
// (with a cross-modulation LFO running where the stage has a modulated parameter in play) and
// the per-block work the voice asks of it. "core_percent" is the time per block as a share of
// the block's real-time duration (1.333 ms).

#include "parameters/TimeUnit.h"
#include "engine/VintageMod.h"
#include "engine/ZD_ControlStage.h"
#include "engine/ZD_GeneratorStage.h"
#include "engine/ZD_MixerStage.h"
#include "engine/ZD_SampleHoldStage.h"
#include "parameters/ParameterIDs.h"
#include "parameters/StateNodes.h"
#include "parameters/VoiceBufferBank.h"
#include "parameters/VellixParameterLayout.h"
#include "support/LayoutHost.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <chrono>
#include <memory>

namespace
{
// Benchmarks four voice stages in isolation, each built on a fresh Engine whose JUCE initialiser,
// parameter tree and buffer bank last for one benchmark run. Each function sets plain parameter
// values on the host, constructs the stage, gives it the sample rate and the bank's buffers,
// drains the parameter queue once and starts a note. It then hands runBlocks a lambda that repeats
// the stage's per-block work, and runBlocks times the whole iteration loop and turns it into a
// core_percent counter.
constexpr float sampleRate = 48000.0f;
constexpr int blockSize = 64;

/** The processor's time units, parameter tree and scratch buffers. */
struct JuceRunning
{
    juce::ScopedJuceInitialiser_GUI juce;
};

// JUCE must be running before the parameter tree is built, so it comes first.
struct Engine : JuceRunning, vellix::test::LayoutHost
{
    std::unique_ptr<VoiceBufferBank> bank = std::make_unique<VoiceBufferBank>();
};

template <typename Body>
void runBlocks (benchmark::State& state, Body&& body)
{
    // The timer wraps the whole loop, so benchmark loop overhead is included. With 1000 iterations
    // the audio lasts 1000 × 64 / 48000 = 1.333 s, and 13.3 ms elapsed reports 1 core_percent.
    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
        body();

    const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    const auto realTime = (double) state.iterations() * blockSize / sampleRate;
    state.counters["core_percent"] = 100.0 * elapsed / realTime;
}

void MixerStage_ParametersAndFilter (benchmark::State& state)
{
    Engine engine;
    auto& host = *engine.host;
    host.setPlain (ParameterIDs::VCFFreq, 1200.0f);
    host.setPlain (ParameterIDs::VCFResonance, 0.7f);
    host.setPlain (ParameterIDs::VCFFreq + "LfoDepth", 0.5f);
    host.setPlain (ParameterIDs::SawAmp, 1.0f);

    ZD_MixerStage stage (host.state, engine.xmodUnit);
    stage.setSampleRate (sampleRate);
    stage.setBuffers (*engine.bank);
    // The queue is drained once before noteOn, so the values set above are taken in before the
    // note starts.
    stage.processParameterChangeQueue (blockSize);
    stage.noteOn (60, 1.0f);

    auto& m = stage.mixerStage;
    auto* mix = m.mixBuffer;

    // The mixer input spans 2 × blockSize samples and is written only once, so every block filters
    // the same pattern, which ranges from -1 to 0.96875. For example, i = 10 gives (70 % 64) / 32
    // − 1 = −0.8125.
    for (int i = 0; i < 2 * blockSize; ++i)
        mix[i] = (float) ((i * 7) % 64) / 32.0f - 1.0f;

    runBlocks (state, [&]
               {
                   stage.processParameterChangeQueue (blockSize);
                   // Work at the doubled rate advances by 128 samples. The filter then reduces its
                   // 128 outputs to the 64 of outputBuffer, and the VCA ramps advance at that
                   // output rate.
                   m.sawLevel.advance (2 * blockSize);
                   m.updateCutoff (blockSize);
                   m.filter.process (mix, m.filterOutputBuffer, 2 * blockSize);
                   m.filter.decimate (m.filterOutputBuffer, m.outputBuffer, blockSize);
                   m.vcaGainRamp.advance (blockSize);
                   m.vcaLevelRamp.advance (blockSize);
                   benchmark::DoNotOptimize (m.outputBuffer[blockSize - 1]);
               });
}

void ControlStage_EnvelopeAndLfo (benchmark::State& state)
{
    Engine engine;
    auto& host = *engine.host;
    host.setPlain (ParameterIDs::ADSRAttack, 0.01f);
    host.setPlain (ParameterIDs::ADSRDecay, 0.1f);
    host.setPlain (ParameterIDs::ADSRRelease, 0.2f);
    host.setPlain (ParameterIDs::LFOFreq, 3.0f);
    host.setPlain (ParameterIDs::LFOFreq + "LfoDepth", 0.3f);

    ZD_ControlStage stage (host.state, engine.lfoUnit);
    stage.setSampleRate (sampleRate);
    stage.setBuffers (*engine.bank);
    stage.processParameterChangeQueue (blockSize);
    stage.noteOn (60, 1.0f);

    long block = 0;
    // (long) 24000 / 64 = 375 blocks, which is half a second of audio. The gate opens at position
    // 0 and closes at 375 / 2 = 187, so the envelope keeps cycling through attack, decay and
    // release.
    constexpr long gateCycle = (long) (0.5f * sampleRate) / blockSize;

    runBlocks (state, [&]
               {
                   const auto position = block++ % gateCycle;

                   if (position == 0)
                       stage.adsr.note_on();
                   else if (position == gateCycle / 2)
                       stage.adsr.note_off();

                   stage.processParameterChangeQueue (blockSize);

                   // Increments are recomputed only when the parameter drain has flagged a rate
                   // change.
                   if (stage.lfoRateDirty)
                       stage.updateLfoIncrements();

                   stage.adsr.process_block (stage.adsrBuffer, blockSize);
                   benchmark::DoNotOptimize (stage.adsrBuffer[blockSize - 1]);
               });
}

void SampleHoldStage_Sampling (benchmark::State& state)
{
    Engine engine;
    ZD_SampleHoldStage stage (engine.host->state, engine.xmodUnit);
    stage.setSampleRate (sampleRate);
    stage.setBuffers (*engine.bank);
    stage.refreshInputScaling();

    // Bank slot 8 gets a fixed 128-sample pattern; for example, i = 3 gives (39 % 32) / 16 − 1 =
    // −0.5625.
    for (int i = 0; i < 2 * blockSize; ++i)
        (*engine.bank)[8][(size_t) i] = (float) ((i * 13) % 32) / 16.0f - 1.0f;

    long block = 0;

    runBlocks (state, [&]
               {
                   stage.processParameterChangeQueue (blockSize);
                   // The second argument is true on every sixteenth block, starting with the
                   // first.
                   benchmark::DoNotOptimize (stage.sample (blockSize, block++ % 16 == 0));
               });
}

void GeneratorStage_ParametersAndOscillators (benchmark::State& state)
{
    Engine engine;
    auto& host = *engine.host;
    host.setPlain (ParameterIDs::VCO1PulseWidth, 0.2f);
    host.setPlain (ParameterIDs::VCO1PulseWidth + "LfoDepth", 0.3f);

    auto userState = std::make_shared<juce::ValueTree> (Constants::StateNodes::UserStateNode);
    VintageMod vintage (0);
    ZD_GeneratorStage stage (host.state, userState, engine.xmodUnit, vintage);
    // The stage runs at 96 kHz, matching the 2 × blockSize samples each oscillator renders per
    // 64-sample block.
    stage.setSampleRate (2.0f * sampleRate);
    stage.setBuffers (*engine.bank);
    stage.processParameterChangeQueue (blockSize);
    stage.noteOn (60, 1.0f);

    auto& core = stage.core;
    // 45 × 5461.3335 truncates to 245760, and both final pitches are recomputed from it before
    // rendering.
    core.notePitch = (int) (45.0f * 5461.3335f);
    core.compute_and_update_vco_1_final_pitch();
    core.compute_and_update_vco_3_final_pitch();

    // The oscillator calls take short pointers, so the four buffers are reinterpreted in place.
    auto* saw = reinterpret_cast<short*> (core.vco1SawBuffer);
    auto* pulse = reinterpret_cast<short*> (core.vco1PulseBuffer);
    auto* subSaw = reinterpret_cast<short*> (core.subSawBuffer);
    auto* subPulse = reinterpret_cast<short*> (core.subPulseBuffer);

    runBlocks (state, [&]
               {
                   stage.processParameterChangeQueue (blockSize);
                   core.update_pulse_width();
                   core.vco1.process_block (saw, pulse, 2 * blockSize);
                   core.sub.process_block (subSaw, subPulse, 2 * blockSize);
                   core.render_noise (core.noiseBuffer, 2 * blockSize);
                   benchmark::DoNotOptimize (core.noiseBuffer[2 * blockSize - 1]);
               });
}
} // namespace

BENCHMARK (MixerStage_ParametersAndFilter);
BENCHMARK (ControlStage_EnvelopeAndLfo);
BENCHMARK (SampleHoldStage_Sampling);
BENCHMARK (GeneratorStage_ParametersAndOscillators);
