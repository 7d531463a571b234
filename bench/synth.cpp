// Cost of the synthesiser with all six voices sounding in Poly while the sequencer runs: host
// blocks at 48 kHz as the processor runs them (the sequencer's parameters, the synthesiser's
// render, then the sequencer clock for every sample). The step notes have a long release, so
// every voice stays busy and the later steps steal. "core_%" is the share of one core the
// blocks took against the time they last; "fewest_active_voices" confirms all six stayed busy.
#include "engine/Kortan_Sequencer.h"
#include "engine/Synthesiser.h"
#include "engine/SynthSound.h"
#include "engine/SynthVoice.h"
#include "parameters/ParameterIDs.h"
#include "parameters/ScopedAudioThread.h"
#include "parameters/StateNodes.h"
#include "parameters/TimeUnit.h"
#include "parameters/VoiceBufferBank.h"
#include "parameters/VellixParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "support/LayoutHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace
{
constexpr double hostRate = 48000.0;

/** The engine as the processor builds it, with a patch that keeps six voices busy. */
struct Engine : vellix::test::LayoutHost
{
    Engine()
    {
        userState->setProperty (Constants::StateNodes::GlobalTuning, 440, nullptr);
        processorState.setProperty (Constants::StateNodes::GlobalTempo, 120.0, nullptr);

        for (int i = 0; i < 6; ++i)
            synthesiser->addVoice (new SynthVoice (i, *bank, host->state, userState, xmodUnit, lfoUnit,
                                                   synthesiser->lastAllocatedVoice, *sequencer));

        synthesiser->addSound (new SynthSound());

        set (ParameterIDs::KeyboardMode, 3.0f);
        set (ParameterIDs::SawAmp, 0.7f);
        set (ParameterIDs::PulseAmp, 0.5f);
        set (ParameterIDs::SubOscAmp, 0.5f);
        set (ParameterIDs::NoiseAmp, 0.1f);
        set (ParameterIDs::VCFFreq, 2000.0f);
        set (ParameterIDs::VCFResonance, 0.4f);
        set (ParameterIDs::VCFEnvModDepth, 0.5f);
        set (ParameterIDs::SineLfo, 0.1f);
        set (ParameterIDs::ADSRAttack, 0.01f);
        set (ParameterIDs::ADSRDecay, 0.3f);
        set (ParameterIDs::ADSRSustain, 0.8f);
        set (ParameterIDs::ADSRRelease, 2.0f);
        set (ParameterIDs::PanMode, 1.0f);
        set (ParameterIDs::PanSpread, 0.8f);
        set (ParameterIDs::SeqArpMode, 0.0f);
        set (ParameterIDs::SequencerRate, 9.0f); // 1/16

        const int notes[] { 48, 55, 60, 63, 67, 70, 72, 75 };

        for (int step = 1; step <= 16; ++step)
        {
            set ("Step" + juce::String (step) + "Note", (float) notes[(step - 1) % 8]);
            set ("Step" + juce::String (step) + "Velocity", 100.0f);
        }

        synthesiser->fillVoiceList();
        sequencer->setNoteTarget (synthesiser.get());

        for (int i = 0; i < synthesiser->getNumVoicesInList(); ++i)
            synthesiser->getVoiceFromList (i)->voice.setSampleRate ((float) hostRate);

        sequencer->setSampleRate ((float) hostRate);
        synthesiser->setCurrentPlaybackSampleRate (hostRate);
        synthesiser->modWheel = 0.02f;
    }

    ~Engine()
    {
        synthesiser.reset();
        sequencer.reset();
    }

    void set (const juce::String& id, float plainValue) { setPlain (id, plainValue); }

    void process (juce::AudioBuffer<float>& buffer)
    {
        const zandrel::ScopedAudioThread audioThread;
        const auto n = buffer.getNumSamples();

        buffer.clear();
        sequencer->updateParameters (n);
        synthesiser->renderNextBlock (buffer, noMidi, 0, n);

        for (int i = 0; i < n; ++i)
            sequencer->clockSample (position++);
    }

    int countActiveVoices() const
    {
        int active = 0;

        for (int i = 0; i < synthesiser->getNumVoicesInList(); ++i)
            active += synthesiser->getVoiceFromList (i)->isVoiceActive() ? 1 : 0;

        return active;
    }

    juce::ValueTree processorState { Constants::StateNodes::ProcessorStateNode };
    std::shared_ptr<juce::ValueTree> userState = std::make_shared<juce::ValueTree> (Constants::StateNodes::UserStateNode);
    std::unique_ptr<VoiceBufferBank> bank = std::make_unique<VoiceBufferBank>();
    zandrel::Value<int> keyboardHold { "Keyboard Hold Value", 0 };
    std::unique_ptr<Kortan_Sequencer> sequencer = std::make_unique<Kortan_Sequencer> (host->state, processorState, performanceUnit);
    std::unique_ptr<Synthesiser> synthesiser = std::make_unique<Synthesiser> (host->state, keyboardHold, performanceUnit, *sequencer);
    juce::MidiBuffer noMidi;
    juce::int64 position = 0;
};

void SixVoicesPolyWithSequencer (benchmark::State& state)
{
    // Per run, not static: torn down at exit after JUCE's own singletons, it crashed.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto blockSize = (int) state.range (0);
    Engine engine;
    juce::AudioBuffer<float> buffer (2, blockSize);

    // One second to let the steps reach every voice.
    for (int done = 0; done < (int) hostRate; done += blockSize)
        engine.process (buffer);

    int fewestActive = 6;
    double busySeconds = 0.0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        engine.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

        busySeconds += took.count();
        state.SetIterationTime (took.count());
        fewestActive = std::min (fewestActive, engine.countActiveVoices());
    }

    const auto audioSeconds = (double) state.iterations() * blockSize / hostRate;
    state.counters["core_%"] = 100.0 * busySeconds / audioSeconds;
    state.counters["fewest_active_voices"] = fewestActive;
}

BENCHMARK (SixVoicesPolyWithSequencer)->Arg (64)->Arg (256)->Arg (1024)->UseManualTime()->Unit (benchmark::kMicrosecond);
} // namespace
