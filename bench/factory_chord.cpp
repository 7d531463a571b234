// The processor as a host runs it at 48 kHz in blocks of 256: a factory patch loaded as the
// patch manager loads it, a six-note chord held, and the same instance with no key down.
// "ns_per_block" is the mean processor time of one block on this thread (time the thread
// spent descheduled on a busy machine is not counted), "core%" the share of one core
// real-time playback needs.
//
// Chord/<patch>        every factory patch as stored.
// DryVoice/<patch>     the same with distortion, delay and reverb off; "core%_per_voice" is the
//                      cost shared out over the voices sounding at the end of the run.
// SilentSources/Init   the chord on Init with every mixer level at 0: voices that hold notes
//                      but have nothing to sound.
// Idle/Init            Init with no key down, after anything it played has ended.

#include "parameters/ParameterIDs.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "plugin/VellixAudioProcessor.h"

#include "BenchFolders.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

const juce::File patchFolder { VELLIX_FACTORY_PATCH_FOLDER };

enum class Load
{
    chord, // the patch as stored
    dryChord, // its effects off
    silentChord, // its mixer levels at 0
    idle // no key down
};

void setPlain (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float plain)
{
    if (auto* parameter = tree.getParameter (id))
    {
        const auto normalised = parameter->convertTo0to1 (plain);
        parameter->setValue (normalised);
        parameter->sendValueChangedMessageToListeners (normalised);
    }
}

std::unique_ptr<VellixAudioProcessor> makeProcessor (const juce::File& patchFile, Load load)
{
    static vellix::bench::BenchFolders folders { "vellix-bench-factory" };
    auto processor = std::make_unique<VellixAudioProcessor>();

    const auto patch = PatchFile::readFile (patchFile);

    if (! patch.isValid())
        return {};

    auto& tree = processor->getParameterTree();
    PatchFile::applyParameterData (tree, patch.getChildWithName (paramDataID));

    if (load == Load::dryChord)
        for (const auto& id : { ParameterIDs::DistortionState, ParameterIDs::DelayState, ParameterIDs::ReverbState })
            setPlain (tree, id, 0.0f);

    if (load == Load::silentChord)
        for (const auto& id : { ParameterIDs::SawAmp, ParameterIDs::PulseAmp, ParameterIDs::SubOscAmp, ParameterIDs::NoiseAmp })
            setPlain (tree, id, 0.0f);

    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

int soundingVoices (VellixAudioProcessor& processor)
{
    auto& synthesiser = processor.getSynthesiser();
    auto count = 0;

    for (int i = 0; i < synthesiser.getNumVoices(); ++i)
        if (synthesiser.getVoice (i)->isVoiceActive())
            ++count;

    return count;
}

void run (benchmark::State& state, const juce::File& patchFile, Load load)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    auto processor = makeProcessor (patchFile, load);

    if (processor == nullptr)
    {
        state.SkipWithError ("patch not found");
        return;
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    if (load != Load::idle)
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
    const auto corePercent = 100.0 * busySeconds / (blocks * blockSize / sampleRate);
    state.counters["ns_per_block"] = 1.0e9 * busySeconds / blocks;
    state.counters["core%"] = corePercent;

    if (load == Load::dryChord)
    {
        const auto voices = soundingVoices (*processor);
        state.counters["voices"] = voices;
        state.counters["core%_per_voice"] = voices > 0 ? corePercent / voices : 0.0;
    }

    processor->releaseResources();
}

void registerCase (const std::string& name, const juce::File& patchFile, Load load)
{
    benchmark::RegisterBenchmark (name.c_str(), [patchFile, load] (benchmark::State& state)
                                  { run (state, patchFile, load); })
        ->Unit (benchmark::kMicrosecond);
}

// One case per factory patch, found at start-up: a patch added to the factory set is measured
// without touching this file.
const bool registered = []
{
    auto files = patchFolder.findChildFiles (juce::File::findFiles, false, "*" + PatchFile::fileExtension);
    files.sort();

    for (const auto& file : files)
        registerCase ("Chord/" + file.getFileNameWithoutExtension().toStdString(), file, Load::chord);

    for (const auto* name : { "Roduzaraded Ived", "Growl Unison Bass", "Dark Pulse Pad" })
        registerCase (std::string ("DryVoice/") + name, patchFolder.getChildFile (juce::String (name) + PatchFile::fileExtension), Load::dryChord);

    const auto init = patchFolder.getChildFile ("Init" + PatchFile::fileExtension);
    registerCase ("SilentSources/Init", init, Load::silentChord);
    registerCase ("Idle/Init", init, Load::idle);
    return true;
}();
} // namespace
