// What the interface's pictures cost an instance, with and without its editor: each case runs in a
// fresh process of its own (this program started again with --measure), since only the first
// opening of a process reads the pictures. The ways, measured side by side in one run:
//
//   today          the pictures as the framework's writer stores them (filtered rows), decoded
//                  on three threads from the instance's creation on whether an editor is ever
//                  opened or not, and kept while an instance exists
//   new            unfiltered pictures; nothing done at the creation; the first editor maps the
//                  pixels decoded by an earlier process from the extraction cache (those it
//                  lacks are decoded on three threads beside the one building it); the pictures
//                  are kept while an instance exists
//   new_decoding   the new way without decoded pixels in the cache: every process decodes the
//                  pictures the first editor shows, on three threads beside the one building it
//   new_first_run  the new way on an empty extraction cache, as the first run on a machine
//
//   Creation/<way>/idle:<ms>   one instance made without an editor, left idle (0: a host's scan,
//                              which destroys it at once; 3000: a session with its window closed),
//                              then destroyed. create, destroy: ms; cpu: ms of processor time of
//                              every thread of the process from before the creation to after the
//                              destruction (the time shown); threads: how many more the process
//                              had after the creation; rss, peakRss: MB before the destruction,
//                              the process's own start included.
//   Openings/<way>/gap:<ms>    one instance, then its editor opened and closed four times, each
//                              after the gap (the first after the creation); open1..open4: ms (the
//                              time shown is open1); cpu1: ms of processor time of the process in
//                              the first opening; rss: MB with the fourth editor open.
//
// Run under an X server for the openings (xvfb-run -a -s "-screen 0 2800x1800x24"
// bench/bench_editor_opening); without one they are skipped. The creation runs without a display,
// as in a headless host. The pictures are the build's; each way's extraction cache is filled by
// one opening before the first case (new_first_run empties it before each of its runs).

#include "editor/VellixAudioProcessorEditor.h"
#include "gui/ImageHandler.h"
#include "gui/InterfacePictures.h"
#include "plugin/VellixAudioProcessor.h"
#include "support/TolerantXErrors.h"
#include "tools/cptpack/CptArchiveWriter.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <map>
#include <memory>

namespace
{
double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

double processCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1.0e3 + (double) t.tv_nsec * 1.0e-6;
}

int numThreads()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

/** A figure of /proc/self/status in MB ("VmRSS", "VmHWM"). */
double statusMegabytes (const juce::String& name)
{
    for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/self/status").loadFileAsString()))
        if (line.startsWith (name + ":"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue() / 1024.0;

    return 0.0;
}

//==============================================================================
// The measured process.

void turnMessageLoop (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** The instance as today's way made it: the pictures decoded ahead from its creation on and
    kept while it exists. */
struct Instance
{
    explicit Instance (bool decodedFromCreation)
        : processor (std::make_unique<VellixAudioProcessor>())
    {
        if (decodedFromCreation)
        {
            decoding = InterfacePictures::decodeAhead (true);
            kept = InterfacePictures::keep();
        }
    }

    ~Instance()
    {
        decoding.reset();
        kept.reset();
        processor.reset();
    }

    std::unique_ptr<VellixAudioProcessor> processor;
    std::shared_ptr<void> decoding, kept;
};

int measureCreation (bool decodedFromCreation, int idleMs)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    ImageHandler::setKeepingDecodedPictures (! decodedFromCreation);
    const auto threadsBefore = numThreads();
    const auto cpu0 = processCpuMs();

    auto t0 = nowMs();
    auto instance = std::make_unique<Instance> (decodedFromCreation);
    std::cout << "create " << nowMs() - t0 << "\n"
              << "threads " << numThreads() - threadsBefore << std::endl;

    turnMessageLoop (idleMs);
    std::cout << "rss " << statusMegabytes ("VmRSS") << "\n"
              << "peakRss " << statusMegabytes ("VmHWM") << std::endl;

    t0 = nowMs();
    instance.reset();
    std::cout << "destroy " << nowMs() - t0 << "\n"
              << "cpu " << processCpuMs() - cpu0 << std::endl;
    return 0;
}

int measureOpenings (bool decodedFromCreation, bool decodedPicturesKept, int openings, int gapMs)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    ImageHandler::setKeepingDecodedPictures (decodedPicturesKept);
    vellix::test::installTolerantXErrorHandler();

    Instance instance (decodedFromCreation);

    for (int i = 0; i < openings; ++i)
    {
        // A musician opens the window a moment after making the instance, and again later.
        turnMessageLoop (gapMs);

        const auto cpu0 = processCpuMs();
        const auto t0 = nowMs();
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance.processor->createEditor());

        if (editor == nullptr)
            return 1;

        editor->addToDesktop (0);
        editor->setVisible (true);

        if (auto* peer = editor->getPeer())
            peer->performAnyPendingRepaintsNow();

        std::cout << "open" << i + 1 << " " << nowMs() - t0 << std::endl;

        if (i == 0)
            std::cout << "cpu1 " << processCpuMs() - cpu0 << std::endl;

        if (i == openings - 1)
            std::cout << "rss " << statusMegabytes ("VmRSS") << std::endl;

        // As a host does: its window stays a moment, and JUCE's embedding work runs out first.
        turnMessageLoop (200);
        editor.reset();
    }

    return 0;
}

//==============================================================================
// The benchmark process.

enum class Way
{
    today,
    newWay,
    newDecoding,
    newFirstRun
};

const std::map<Way, juce::String> wayNames { { Way::today, "today" }, { Way::newWay, "new" }, { Way::newDecoding, "new_decoding" }, { Way::newFirstRun, "new_first_run" } };

/** The pictures as the framework's writer stores them: filtered rows. */
bool writeFilteredArchive (const juce::File& target)
{
    std::vector<zandrel::cptpack::SourceEntry> entries;
    juce::String error;

    if (! zandrel::cptpack::collectEntries (juce::File (VELLIX_ARCHIVE_PICTURES), entries, error))
        return false;

    for (auto& entry : entries)
    {
        if (entry.isFolder)
            continue;

        const auto image = juce::ImageFileFormat::loadFrom (entry.data.getData(), entry.data.getSize());
        juce::MemoryOutputStream out;

        if (! image.isValid() || ! juce::PNGImageFormat().writeImageToStream (image, out))
            return false;

        entry.data = out.getMemoryBlock();
    }

    juce::MemoryBlock archive;
    return zandrel::cptpack::buildArchive (entries, "filtered pictures", archive, error)
        && target.replaceWithData (archive.getData(), archive.getSize());
}

struct Installation
{
    Installation()
    {
        for (const auto& [way, name] : wayNames)
        {
            const auto product = rootOf (way).getChildFile ("data/Zandrel/Vellix");
            product.createDirectory();
            const auto archive = product.getChildFile ("data.cpt5");

            if (way != Way::today)
                juce::File (VELLIX_IMAGE_ARCHIVE).copyFileTo (archive);
            else if (! writeFilteredArchive (archive))
                std::cerr << "could not write the filtered archive\n";

            const juce::File loose (VELLIX_LOOSE_IMAGES);

            for (const auto& entry : juce::RangedDirectoryIterator (loose, true, "*.png"))
            {
                const auto target = product.getChildFile ("Images").getChildFile (entry.getFile().getRelativePathFrom (loose));
                target.getParentDirectory().createDirectory();
                entry.getFile().copyFileTo (target);
            }

            // One opening extracts what an editor shows, as the first run on a machine does.
            if (hasDisplay() && way != Way::newFirstRun)
                run (way, { "openings", "1", "0" }, true);
        }
    }

    ~Installation() { root.deleteRecursively(); }

    static bool hasDisplay() { return std::getenv ("DISPLAY") != nullptr; }

    juce::File rootOf (Way way) const { return root.getChildFile (wayNames.at (way)); }

    /** The figures a measured process printed, by name; empty when it failed. */
    std::map<juce::String, double> run (Way way, const juce::StringArray& what, bool withDisplay)
    {
        const juce::String display = hasDisplay() ? std::getenv ("DISPLAY") : "";

        if (! withDisplay)
            ::unsetenv ("DISPLAY");

        for (const auto& [name, folder] : { std::pair { "XDG_CONFIG_HOME", "config" }, { "XDG_DATA_HOME", "data" }, { "XDG_CACHE_HOME", "cache" } })
            ::setenv (name, rootOf (way).getChildFile (folder).getFullPathName().toRawUTF8(), 1);

        if (way == Way::newFirstRun)
            rootOf (way).getChildFile ("cache").deleteRecursively();

        juce::StringArray command { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                    "--measure",
                                    way == Way::today ? "from-creation" : "on-request",
                                    way == Way::today || way == Way::newDecoding ? "decoding" : "decoded" };
        command.addArray (what);

        juce::ChildProcess child;
        const auto started = child.start (command);

        if (display.isNotEmpty())
            ::setenv ("DISPLAY", display.toRawUTF8(), 1);

        std::map<juce::String, double> figures;

        if (! started)
            return figures;

        const auto output = child.readAllProcessOutput();

        if (child.getExitCode() != 0)
            return {};

        for (const auto& line : juce::StringArray::fromLines (output))
        {
            const auto tokens = juce::StringArray::fromTokens (line, false);

            if (tokens.size() == 2)
                figures[tokens[0]] = tokens[1].getDoubleValue();
        }

        return figures;
    }

    const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vellix-bench-opening", "", false);
};

Installation& installation()
{
    static Installation i;
    return i;
}

void report (benchmark::State& state, const std::map<juce::String, double>& figures, const juce::String& timed)
{
    if (figures.count (timed) == 0)
    {
        state.SkipWithError ("the measured process failed");
        return;
    }

    state.SetIterationTime (figures.at (timed) * 1.0e-3);

    for (const auto& [name, value] : figures)
        state.counters[name.toStdString()] = value;
}

void Creation (benchmark::State& state, Way way)
{
    for (auto _ : state)
        report (state, installation().run (way, { "creation", juce::String (state.range (0)) }, false), "cpu");
}

void Openings (benchmark::State& state, Way way)
{
    if (! Installation::hasDisplay())
    {
        state.SkipWithError ("no X server: run under xvfb-run");
        return;
    }

    for (auto _ : state)
        report (state, installation().run (way, { "openings", "4", juce::String (state.range (0)) }, true), "open1");
}
} // namespace

BENCHMARK_CAPTURE (Creation, today, Way::today)->ArgName ("idle")->Arg (0)->Arg (3000)->Iterations (1)->Repetitions (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (Creation, new, Way::newWay)->ArgName ("idle")->Arg (0)->Arg (3000)->Iterations (1)->Repetitions (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (Openings, today, Way::today)->ArgName ("gap")->Arg (1000)->Arg (7000)->Iterations (1)->Repetitions (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (Openings, new, Way::newWay)->ArgName ("gap")->Arg (1000)->Arg (7000)->Iterations (1)->Repetitions (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (Openings, new_decoding, Way::newDecoding)->ArgName ("gap")->Arg (1000)->Iterations (1)->Repetitions (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (Openings, new_first_run, Way::newFirstRun)->ArgName ("gap")->Arg (1000)->Iterations (1)->Repetitions (3)->UseManualTime()->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    if (argc >= 5 && juce::String (argv[1]) == "--measure")
    {
        const auto fromCreation = juce::String (argv[2]) == "from-creation";
        const auto decodedKept = juce::String (argv[3]) == "decoded";

        if (juce::String (argv[4]) == "creation" && argc == 6)
            return measureCreation (fromCreation, juce::String (argv[5]).getIntValue());

        if (juce::String (argv[4]) == "openings" && argc == 7)
            return measureOpenings (fromCreation, decodedKept, juce::String (argv[5]).getIntValue(), juce::String (argv[6]).getIntValue());

        return 2;
    }

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
