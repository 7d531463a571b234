// The processor as a host runs it at 48 kHz in blocks of 256: a factory patch loaded as the
// patch manager loads it, a six-note chord held ("Chord"), and the same instance with no key
// down ("Idle", the Init patch, after anything it played has ended). "ns_per_block" is the
// mean processor time of one block on this thread (time the thread spent descheduled on a
// busy machine is not counted), "core%" the share of one core real-time playback needs.

#include "parameters/ParameterIDs.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "plugin/VellixAudioProcessor.h"

#include "BenchFolders.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

std::unique_ptr<VellixAudioProcessor> makeProcessor (const juce::String& patchName)
{
    static vellix::bench::BenchFolders folders { "vellix-bench-factory" };
    auto processor = std::make_unique<VellixAudioProcessor>();

    const auto patch = PatchFile::readFile (juce::File (VELLIX_FACTORY_PATCH_FOLDER).getChildFile (patchName + PatchFile::fileExtension));

    if (! patch.isValid())
        return {};

    PatchFile::applyParameterData (processor->getParameterTree(), patch.getChildWithName (paramDataID));
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

void run (benchmark::State& state, const juce::String& patchName, bool chord)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    auto processor = makeProcessor (patchName);

    if (processor == nullptr)
    {
        state.SkipWithError ("patch not found");
        return;
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    if (chord)
        for (auto note : { 48, 52, 55, 59, 62, 67 })
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

    // Two seconds: attacks and effect tails are under way, values have settled.
    for (int i = 0; i < (int) (sampleRate * 2.0) / blockSize; ++i)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        midi.clear();
    }

    const auto threadSeconds = []
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    };

    const auto start = threadSeconds();

    for (auto _ : state)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto busySeconds = threadSeconds() - start;

    const auto blocks = (double) state.iterations();
    state.counters["ns_per_block"] = 1.0e9 * busySeconds / blocks;
    state.counters["core%"] = 100.0 * busySeconds / (blocks * blockSize / sampleRate);
    processor->releaseResources();
}

void Chord_RoduzaradedIved (benchmark::State& state) { run (state, "Roduzaraded Ived", true); }
void Chord_GrowlUnisonBass (benchmark::State& state) { run (state, "Growl Unison Bass", true); }
void Chord_DarkPulsePad (benchmark::State& state) { run (state, "Dark Pulse Pad", true); }
void Idle_Init (benchmark::State& state) { run (state, "Init", false); }
} // namespace

BENCHMARK (Chord_RoduzaradedIved)->Unit (benchmark::kMicrosecond);
BENCHMARK (Chord_GrowlUnisonBass)->Unit (benchmark::kMicrosecond);
BENCHMARK (Chord_DarkPulsePad)->Unit (benchmark::kMicrosecond);
BENCHMARK (Idle_Init)->Unit (benchmark::kMicrosecond);
