// The whole processor at 48 kHz: six voices in Poly holding a chord, the modulation LFO of
// every modulatable parameter running, the sequencer stepping, with the effects off ("Dry")
// and with distortion, delay and reverb on ("Effects"). The "core%" counter is the share
// of one core that real-time playback needs.

#include "parameters/ParameterIDs.h"
#include "parameters/StateNodes.h"
#include "plugin/VellixAudioProcessor.h"

#include "BenchFolders.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <memory>

namespace
{
namespace ids = ParameterIDs;

constexpr double sampleRate = 48000.0;

void setPlain (VellixAudioProcessor& processor, const juce::String& id, float value)
{
    if (auto* parameter = processor.getParameterTree().getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

std::unique_ptr<VellixAudioProcessor> makeProcessor (int blockSize, bool effects)
{
    static vellix::bench::BenchFolders folders { "vellix-bench-processor" };
    auto processor = std::make_unique<VellixAudioProcessor>();
    auto& p = *processor;

    setPlain (p, ids::KeyboardMode, 3.0f);
    setPlain (p, ids::Polyphony, 6.0f);
    setPlain (p, ids::SawAmp, 0.8f);
    setPlain (p, ids::PulseAmp, 0.5f);
    setPlain (p, ids::SubOscAmp, 0.3f);
    setPlain (p, ids::NoiseAmp, 0.1f);
    setPlain (p, ids::ADSRSustain, 0.8f);
    setPlain (p, ids::VCFFreq, 3000.0f);
    setPlain (p, ids::VCFResonance, 0.3f);

    // Every modulatable parameter's own LFO moves it.
    for (auto* parameter : p.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();

        if (id.endsWith ("LfoDepth"))
            parameter->setValueNotifyingHost (0.2f);
        else if (id.endsWith ("LfoRate"))
            parameter->setValueNotifyingHost (0.6f);
    }

    // The sequencer steps through sixteen notes.
    setPlain (p, ids::SeqArpMode, 0.0f);
    setPlain (p, ids::SequencerRate, 9.0f);

    for (int step = 0; step < 16; ++step)
        setPlain (p, ids::StepVelocities[(size_t) step], 100.0f);

    setPlain (p, ids::DistortionState, effects ? 1.0f : 0.0f);
    setPlain (p, ids::DelayState, effects ? 1.0f : 0.0f);
    setPlain (p, ids::ReverbState, effects ? 1.0f : 0.0f);

    if (effects)
    {
        setPlain (p, ids::DistortionGain, 0.5f);
        setPlain (p, ids::DelayAmount, 0.5f);
        setPlain (p, ids::DelayFeedback, 0.6f);
        setPlain (p, ids::DelayTimeL, 0.5f);
        setPlain (p, ids::DelayTimeR, 0.75f);
        setPlain (p, ids::ReverbMix, 0.4f);
        setPlain (p, ids::ReverbDecay, 0.7f);
    }

    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
    return processor;
}

void runProcessor (benchmark::State& state, bool effects)
{
    const auto blockSize = (int) state.range (0);
    const juce::ScopedJuceInitialiser_GUI juce;
    auto processor = makeProcessor (blockSize, effects);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (auto note : { 48, 55, 60, 63, 67, 70 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

    // Warm-up: the chord, the first steps and the effect tails are under way.
    for (int i = 0; i < (int) (sampleRate * 2.0) / blockSize; ++i)
    {
        processor->processBlock (buffer, midi);
        midi.clear();
    }

    const auto start = juce::Time::getHighResolutionTicks();

    for (auto _ : state)
    {
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto elapsed = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
    const auto audio = (double) state.iterations() * blockSize / sampleRate;
    state.counters["core%"] = 100.0 * elapsed / audio;
}

void Dry (benchmark::State& state) { runProcessor (state, false); }
void Effects (benchmark::State& state) { runProcessor (state, true); }
} // namespace

BENCHMARK (Dry)->Arg (64)->Arg (256)->Unit (benchmark::kMicrosecond);
BENCHMARK (Effects)->Arg (64)->Arg (256)->Unit (benchmark::kMicrosecond);
