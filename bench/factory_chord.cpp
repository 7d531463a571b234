// The processor as a host runs it at 48 kHz in blocks of 256: a factory patch loaded as the
// patch manager loads it, a six-note chord held, and the same instance with no key down.
// "ns_per_block" is the mean processor time of one block on this thread (time the thread
// spent descheduled on a busy machine is not counted), "core%" the share of one core
// real-time playback needs.
//
// Chord/<patch>        every factory patch as stored.
// Chord64/<patch>      every factory patch in blocks of 64: per-block costs show against Chord.
// Chord96k/<patch>     every factory patch at 96 kHz: twice the samples per second.
//
// With VELLIX_BENCH_AUDIO_SECONDS set, each case renders exactly that much audio in its timed
// loop, once, and under callgrind only that loop is counted: bench/block_cost.py turns the
// counts into instructions per audio second for 256 against 64 and 48 against 96 kHz.
// DryVoice/<patch>     the same with distortion, delay and reverb off; "core%_per_voice" is the
//                      cost shared out over the voices sounding at the end of the run.
// SilentSources/Init   the chord on Init with every mixer level at 0: voices that hold notes
//                      but have nothing to sound.
// Idle/Init            Init with no key down, after anything it played has ended.
// TailsDied/<patch>    the chord played and released, then silence until voices, echoes and
//                      reverberation have died away; "Init, effects on" switches all three
//                      effects on with long tails, "Start-up" is a new instance's own sound.

#include "parameters/ParameterIDs.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "plugin/VellixAudioProcessor.h"

#include "BenchFolders.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#if __has_include(<valgrind/callgrind.h>)
    #include <valgrind/callgrind.h>
    #define VELLIX_TOGGLE_INSTRUCTION_COUNT() CALLGRIND_TOGGLE_COLLECT
#else
    #define VELLIX_TOGGLE_INSTRUCTION_COUNT()
#endif

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{
const juce::File patchFolder { VELLIX_FACTORY_PATCH_FOLDER };

enum class Load
{
    chord, // the patch as stored
    dryChord, // its effects off
    silentChord, // its mixer levels at 0
    idle, // no key down
    tailsDied, // the chord released long ago
    tailsDiedEffectsOn // the same with every effect on and long tails
};

struct Format
{
    double sampleRate = 48000.0;
    int blockSize = 256;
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

std::unique_ptr<VellixAudioProcessor> makeProcessor (const juce::File& patchFile, Load load, Format format)
{
    static vellix::bench::BenchFolders folders { "vellix-bench-factory" };
    auto processor = std::make_unique<VellixAudioProcessor>();
    auto& tree = processor->getParameterTree();

    // No file: the instance keeps the sound it starts with.
    if (patchFile != juce::File())
    {
        const auto patch = PatchFile::readFile (patchFile);

        if (! patch.isValid())
            return {};

        PatchFile::applyParameterData (tree, patch.getChildWithName (paramDataID));
    }

    if (load == Load::tailsDiedEffectsOn)
    {
        for (const auto& [id, plain] : { std::pair { ParameterIDs::DistortionState, 1.0f }, { ParameterIDs::DelayState, 1.0f },
                                         { ParameterIDs::ReverbState, 1.0f }, { ParameterIDs::DelayAmount, 0.7f },
                                         { ParameterIDs::DelayFeedback, 0.5f }, { ParameterIDs::ReverbMix, 0.5f },
                                         { ParameterIDs::ReverbDecay, 0.5f } })
            setPlain (tree, id, plain);
    }

    if (load == Load::dryChord)
        for (const auto& id : { ParameterIDs::DistortionState, ParameterIDs::DelayState, ParameterIDs::ReverbState })
            setPlain (tree, id, 0.0f);

    if (load == Load::silentChord)
        for (const auto& id : { ParameterIDs::SawAmp, ParameterIDs::PulseAmp, ParameterIDs::SubOscAmp, ParameterIDs::NoiseAmp })
            setPlain (tree, id, 0.0f);

    processor->setRateAndBufferSizeDetails (format.sampleRate, format.blockSize);
    processor->prepareToPlay (format.sampleRate, format.blockSize);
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

void run (benchmark::State& state, const juce::File& patchFile, Load load, Format format)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    auto processor = makeProcessor (patchFile, load, format);
    const auto sampleRate = format.sampleRate;
    const auto blockSize = format.blockSize;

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

    const auto play = [&] (double seconds)
    {
        for (int i = 0; i < (int) (sampleRate * seconds) / blockSize; ++i)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            midi.clear();
        }
    };

    // Two seconds: attacks and effect tails are under way, values have settled.
    play (2.0);

    if (load == Load::tailsDied || load == Load::tailsDiedEffectsOn)
    {
        for (auto note : { 48, 52, 55, 59, 62, 67 })
            midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);

        // Long enough for the releases, 0.5 feedback echoes and a 0.5 decay to die away.
        play (120.0);
    }

    const auto threadSeconds = []
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    };

    const auto start = threadSeconds();
    VELLIX_TOGGLE_INSTRUCTION_COUNT();

    for (auto _ : state)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    VELLIX_TOGGLE_INSTRUCTION_COUNT();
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

void registerCase (const std::string& name, const juce::File& patchFile, Load load, Format format = {})
{
    auto* benchmark = benchmark::RegisterBenchmark (name.c_str(), [patchFile, load, format] (benchmark::State& state)
                                                    { run (state, patchFile, load, format); });
    benchmark->Unit (benchmark::kMicrosecond);

    // A fixed length of audio, rendered once: counts that compare across block sizes and rates.
    if (const auto* seconds = std::getenv ("VELLIX_BENCH_AUDIO_SECONDS"))
        benchmark->Iterations (std::max<benchmark::IterationCount> (1, (benchmark::IterationCount) (std::atof (seconds) * format.sampleRate / format.blockSize)));
}

juce::File factoryPatch (const char* name)
{
    return patchFolder.getChildFile (juce::String (name) + PatchFile::fileExtension);
}

// One case per factory patch, found at start-up: a patch added to the factory set is measured
// without touching this file.
const bool registered = []
{
    auto files = patchFolder.findChildFiles (juce::File::findFiles, false, "*" + PatchFile::fileExtension);
    files.sort();

    for (const auto& file : files)
        registerCase ("Chord/" + file.getFileNameWithoutExtension().toStdString(), file, Load::chord);

    for (const auto& file : files)
        registerCase ("Chord64/" + file.getFileNameWithoutExtension().toStdString(), file, Load::chord, { 48000.0, 64 });

    for (const auto& file : files)
        registerCase ("Chord96k/" + file.getFileNameWithoutExtension().toStdString(), file, Load::chord, { 96000.0, 256 });

    for (const auto* name : { "Roduzaraded Ived", "Growl Unison Bass", "Dark Pulse Pad" })
        registerCase (std::string ("DryVoice/") + name, factoryPatch (name), Load::dryChord);

    const auto init = factoryPatch ("Init");
    registerCase ("SilentSources/Init", init, Load::silentChord);
    registerCase ("Idle/Init", init, Load::idle);
    registerCase ("TailsDied/Start-up", {}, Load::tailsDied);
    registerCase ("TailsDied/Init, effects on", init, Load::tailsDiedEffectsOn);
    registerCase ("TailsDied/Dark Pulse Pad", factoryPatch ("Dark Pulse Pad"), Load::tailsDied);
    return true;
}();
} // namespace
