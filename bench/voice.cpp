// Cost of one voice holding a note at 48 kHz, with the private LFO of every cross-modulated
// parameter the voice and its stages bind running. One iteration renders one 256-sample host
// block; "ns_per_sample" is the time per output sample and "core_percent" the share of one
// core that real time takes. The argument is the voice's sub-block length (32 is the user
// setting's default, 64 the voice's own).

#include "engine/PelmontVoice.h"
#include "engine/SequencerVoiceInterface.h"
#include "parameters/ParameterIDs.h"
#include "parameters/ScopedAudioThread.h"
#include "parameters/StateNodes.h"
#include "parameters/VoiceBufferBank.h"
#include "parameters/XModParameterIDs.h"
#include "support/LayoutHost.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <chrono>
#include <memory>
#include <vector>

namespace
{
constexpr float sampleRate = 48000.0f;
constexpr int hostBlock = 256;

struct JuceRunning
{
    juce::ScopedJuceInitialiser_GUI juce;
};

class NoSequencer final : public SequencerVoiceInterface
{
public:
    const std::vector<zandrel::Parameter*>& getParameterList() const override { return none; }

private:
    std::vector<zandrel::Parameter*> none;
};

// JUCE must be running before the parameter tree is built, so it comes first.
struct Engine : JuceRunning, vellix::test::LayoutHost
{
    std::unique_ptr<VoiceBufferBank> bank = std::make_unique<VoiceBufferBank>();
    std::shared_ptr<juce::ValueTree> userState = std::make_shared<juce::ValueTree> ("userState");
    zandrel::Value<juce::SynthesiserVoice*> lastAllocated { Constants::StateNodes::LastAllocatedVoice, nullptr };
    NoSequencer sequencer;
};

// Every cross-modulated parameter of the voice and of its four stages.
const std::array<juce::String, 26> modulatedIDs {
    ParameterIDs::VCO1PulseWidth, ParameterIDs::VCO1PulseWidthModDepth, ParameterIDs::PwmLfoDepth,
    ParameterIDs::PwmEnvDepth, ParameterIDs::VCO1FmEnvDepth, ParameterIDs::VCOEnvDepth,
    ParameterIDs::VCFFreq, ParameterIDs::VCFResonance, ParameterIDs::NoiseAmp, ParameterIDs::SawAmp,
    ParameterIDs::PulseAmp, ParameterIDs::SubOscAmp, ParameterIDs::VCFModDepth, ParameterIDs::VCFLfoModDepth,
    ParameterIDs::VCFEnvModDepth, ParameterIDs::VCAModAmount, ParameterIDs::VCAGain, ParameterIDs::ADSRAttack,
    ParameterIDs::ADSRDecay, ParameterIDs::ADSRSustain, ParameterIDs::ADSRRelease, ParameterIDs::LFOFreq,
    ParameterIDs::SineLfo, ParameterIDs::SquareLfo, ParameterIDs::Portamento, ParameterIDs::VCO1FmShDepth
};

void Voice_SustainedNoteAllModulatorsRunning (benchmark::State& state)
{
    Engine engine;
    engine.setPlain (ParameterIDs::SawAmp, 0.8f);
    engine.setPlain (ParameterIDs::PulseAmp, 0.5f);
    engine.setPlain (ParameterIDs::SubOscAmp, 0.4f);
    engine.setPlain (ParameterIDs::NoiseAmp, 0.1f);
    engine.setPlain (ParameterIDs::ADSRSustain, 0.7f);
    engine.setPlain (ParameterIDs::VCFFreq, 2000.0f);
    engine.setPlain (ParameterIDs::VCFResonance, 0.5f);
    engine.setPlain (ParameterIDs::VCFEnvModDepth, 0.2f);
    engine.setPlain (ParameterIDs::SineLfo, 0.05f);
    engine.setPlain (ParameterIDs::LFOFreq, 4.0f);

    for (size_t i = 0; i < modulatedIDs.size(); ++i)
    {
        engine.setPlain (modulatedIDs[i] + zandrel::XModParameterIDs::LfoDepth, 0.2f);
        engine.setPlain (modulatedIDs[i] + zandrel::XModParameterIDs::LfoRate, 0.25f + 0.125f * (float) (i % 8));
    }

    PelmontVoice voice (0, *engine.bank, engine.state(), engine.userState, engine.xmodUnit, engine.lfoUnit,
                        engine.lastAllocated, engine.sequencer);
    voice.setSampleRate (sampleRate);
    voice.subBlockSize = (int) state.range (0);

    std::vector<float> left (hostBlock), right (hostBlock);
    const zandrel::ScopedAudioThread audioThread;
    voice.noteOn (60, 1.0f);

    // Past the attack and decay, with every modulator started.
    for (int i = 0; i < 200; ++i)
        voice.processBlock (hostBlock, left.data(), right.data());

    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        voice.processBlock (hostBlock, left.data(), right.data());
        benchmark::DoNotOptimize (left[hostBlock - 1]);
    }

    const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    const auto samples = (double) state.iterations() * hostBlock;
    state.counters["ns_per_sample"] = 1.0e9 * elapsed / samples;
    state.counters["core_percent"] = 100.0 * elapsed / (samples / sampleRate);
}

BENCHMARK (Voice_SustainedNoteAllModulatorsRunning)->Arg (32)->Arg (64);
} // namespace
