// The editor's openings and the instance's creation, as a musician meets them: each case runs in
// a fresh process of its own (this program started again with --measure), since only the first
// opening of a process decodes the pictures. Every case is measured two ways in the same run:
// "today" decodes each picture on the message thread when an editor first asks for it and lets
// the store drop what went unused for a few seconds; "preloaded" decodes them on a background
// thread from the instance's creation on and keeps them while an instance exists.
//
//   Creation/<way>/display:0|1   making one instance, without and with an X server
//   Openings/<way>/<gap ms>      one instance, then its editor opened and closed four times, each
//                                after the gap (the first after the instance's creation); counters
//                                open1..open4 in ms, the first of them also as the time
//
// Run under an X server (xvfb-run -a -s "-screen 0 2800x1800x24" bench/bench_editor_opening);
// without one the cases that need it are skipped. The installed archive and loose pictures are
// the build's; the extraction cache is filled once before the first case, as on any machine
// after the first run.

#include "editor/VellixAudioProcessorEditor.h"
#include "gui/InterfacePictures.h"
#include "plugin/VellixAudioProcessor.h"
#include "support/TolerantXErrors.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>

namespace
{
double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

//==============================================================================
// The measured process.

void turnMessageLoop (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

int measure (bool preloaded, int openings, int gapMs)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    InterfacePictures::setPreloading (preloaded);

    const auto onDisplay = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr && std::getenv ("DISPLAY") != nullptr;

    if (onDisplay)
        vellix::test::installTolerantXErrorHandler();

    auto t0 = nowMs();
    auto processor = std::make_unique<VellixAudioProcessor>();
    std::cout << "create " << nowMs() - t0 << std::endl;

    for (int i = 0; i < openings; ++i)
    {
        // A musician opens the window a moment after making the instance, and again later.
        turnMessageLoop (gapMs);

        t0 = nowMs();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());

        if (editor == nullptr)
            return 1;

        editor->addToDesktop (0);
        editor->setVisible (true);

        if (auto* peer = editor->getPeer())
            peer->performAnyPendingRepaintsNow();

        std::cout << "open" << i + 1 << " " << nowMs() - t0 << std::endl;

        // As a host does: its window stays a moment, and JUCE's embedding work runs out first.
        turnMessageLoop (200);
        editor.reset();
    }

    processor.reset();
    return 0;
}

//==============================================================================
// The benchmark process.

struct Installation
{
    Installation()
    {
        root.createDirectory();
        const auto product = root.getChildFile ("data/Zandrel/Vellix");
        product.createDirectory();
        juce::File (VELLIX_IMAGE_ARCHIVE).copyFileTo (product.getChildFile ("data.cpt5"));

        const juce::File loose (VELLIX_LOOSE_IMAGES);

        for (const auto& entry : juce::RangedDirectoryIterator (loose, true, "*.png"))
        {
            const auto target = product.getChildFile ("Images").getChildFile (entry.getFile().getRelativePathFrom (loose));
            target.getParentDirectory().createDirectory();
            entry.getFile().copyFileTo (target);
        }

        for (const auto& [name, folder] : { std::pair { "XDG_CONFIG_HOME", "config" }, { "XDG_DATA_HOME", "data" }, { "XDG_CACHE_HOME", "cache" } })
            ::setenv (name, root.getChildFile (folder).getFullPathName().toRawUTF8(), 1);

        // One run extracts every picture, as the first run on a machine does.
        run (false, 1, 0, true);
    }

    ~Installation() { root.deleteRecursively(); }

    /** The figures a measured process printed, by name; empty when it failed. */
    std::map<juce::String, double> run (bool preloaded, int openings, int gapMs, bool withDisplay)
    {
        const juce::String display = std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "";

        if (! withDisplay)
            ::unsetenv ("DISPLAY");

        juce::ChildProcess child;
        const auto started = child.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                              "--measure", preloaded ? "preloaded" : "today", juce::String (openings), juce::String (gapMs) });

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

bool hasDisplay()
{
    return std::getenv ("DISPLAY") != nullptr;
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

void Creation (benchmark::State& state, bool preloaded)
{
    const auto withDisplay = state.range (0) != 0;

    if (withDisplay && ! hasDisplay())
    {
        state.SkipWithError ("no X server: run under xvfb-run");
        return;
    }

    for (auto _ : state)
        report (state, installation().run (preloaded, 0, 0, withDisplay), "create");
}

void Openings (benchmark::State& state, bool preloaded)
{
    if (! hasDisplay())
    {
        state.SkipWithError ("no X server: run under xvfb-run");
        return;
    }

    for (auto _ : state)
        report (state, installation().run (preloaded, 4, (int) state.range (0), true), "open1");
}
} // namespace

BENCHMARK_CAPTURE (Creation, today, false)->ArgName ("display")->Arg (0)->Arg (1)->Iterations (1)->Repetitions (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (Creation, preloaded, true)->ArgName ("display")->Arg (0)->Arg (1)->Iterations (1)->Repetitions (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (Openings, today, false)->ArgName ("gap")->Arg (1000)->Arg (7000)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (Openings, preloaded, true)->ArgName ("gap")->Arg (1000)->Arg (7000)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    if (argc == 5 && juce::String (argv[1]) == "--measure")
        return measure (juce::String (argv[2]) == "preloaded", juce::String (argv[3]).getIntValue(), juce::String (argv[4]).getIntValue());

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
