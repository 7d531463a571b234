// Cost of one 32-sample sub-block of a stage with 12 cross-modulated parameters at 48 kHz:
// every LFO and envelope running, and, for comparison, the same stage with its modulators off.
// One iteration is one sub-block, so the reported time is the cost per block; a block lasts
// 666.7 us of audio, so 1 us per block is 0.15 % of one core.

#include "parameters/TimeUnit.h"
#include "parameters/Kortan_XModParameter.h"
#include "parameters/Vellix_XModdedProcessor.h"
#include "parameters/Vellix_XModProcessorParameterGenerator.h"

#include "support/HostProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace
{
constexpr int numParameters = 12;
constexpr int subBlock = 32;

using Host = vellix::test::HostProcessor;

juce::String idOf (int index) { return "P" + juce::String (index); }

std::unique_ptr<Host> makeHost()
{
    zandrel::ohm::mppi::TimeUnit layoutTimeUnit;
    Vellix_XModProcessorParameterGenerator generator ({}, &layoutTimeUnit);
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int i = 0; i < numParameters; ++i)
        for (auto& parameter : generator.createFloat (idOf (i), idOf (i), juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f, "", {}, {}))
            layout.add (std::move (parameter));

    return std::make_unique<Host> (std::move (layout));
}

class Stage final : public Vellix_XModdedProcessor
{
public:
    Stage (juce::AudioProcessorValueTreeState& state, zandrel::ohm::mppi::TimeUnit& tu)
        : Vellix_XModdedProcessor (state, tu, 48000.0f)
    {
        for (int i = 0; i < numParameters; ++i)
        {
            const auto type = static_cast<zandrel::XModParameterType> (i % 3);
            parameters[(size_t) i] = std::make_unique<Kortan_XModParameter> (tu, i % 3 == 1 ? 4 : 1, 1, type);
            initialiseXModParameter (
                *parameters[(size_t) i], [this, i] (float v)
                { values[(size_t) i] = v; },
                idOf (i), 1);
        }
    }

    std::array<std::unique_ptr<Kortan_XModParameter>, numParameters> parameters;
    std::array<float, numParameters> values {};
};

void runStage (benchmark::State& state, bool modulated)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto host = makeHost();

    if (modulated)
    {
        for (int i = 0; i < numParameters; ++i)
        {
            const auto id = idOf (i);
            host->setPlain (id + "LfoDepth", 0.5f);
            host->setPlain (id + "LfoRate", 0.5f + 0.25f * (float) i);
            host->setPlain (id + "LfoSmooth", 0.1f);
            host->setPlain (id + "LfoFadeIn", 4.0f);
            host->setPlain (id + "EnvAmp", 0.6f);
            host->setPlain (id + "EnvAttack", 2.0f);
            host->setPlain (id + "EnvDecay", 2.0f);
            host->setPlain (id + "EnvSusTime", 8.0f);
            host->setPlain (id + "EnvRelease", 4.0f);
        }
    }

    zandrel::ohm::mppi::TimeUnit timeUnit;
    Stage stage (host->state, timeUnit);
    stage.processParameterChangeQueue (subBlock);
    stage.noteOn (60, 1.0f);

    long blocks = 0;

    for (auto _ : state)
    {
        stage.processParameterChangeQueue (subBlock);

        // Retrigger now and then, so the envelopes keep moving.
        if (++blocks % 8192 == 0)
            stage.noteOn (60, 1.0f);

        benchmark::DoNotOptimize (stage.values.data());
    }
}

void XModStage_AllModulatorsRunning (benchmark::State& state) { runStage (state, true); }
void XModStage_ModulatorsOff (benchmark::State& state) { runStage (state, false); }
} // namespace

BENCHMARK (XModStage_AllModulatorsRunning);
BENCHMARK (XModStage_ModulatorsOff);
