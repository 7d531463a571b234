// What the host's message thread goes through when a Refresh finds 1,000 damaged patch files of
// this instrument in the User folder: the Refresh up to its question whether to move them to the
// trash ("Question": the scan's end, the lists rebuilt, the files sorted for the question and the
// reports), and the question's Yes up to its end ("Yes": each file checked again and moved to the
// trash). At 5,000 to 50,000 patches beside the damaged files (VELLIX_BENCH_LIBRARY_SIZES lists
// others), with the library panel of the browser over the instance's patch manager and the
// message loop turning as a host turns it. A case's time is the longest the loop went without
// answering ("longest_s" beside it, the same); "busy_s" the message thread's processor time in
// the turns that did work and "busy_wall_s" their wall time; "wall_s" the whole case. The Question
// holds the Refresh's own end too (the lists rebuilt at the library's size), which the damaged
// files do not change. The target: never more than 0.25 s unanswered, and the Yes busy for
// next to nothing whatever the library's size.
//
// The patch files are full-size copies of a factory patch, 50 to a folder, in the User folder;
// the damaged ones lack their collection. Written once per size into a temporary folder, removed
// at the end; trashed files go to the freedesktop trash inside it and are written again after
// each Yes.

#include "BenchFolders.h"
#include "LibraryBench.h"
#include "browser/VOReze_UPB_AlertManager.h"
#include "browser/VOReze_UPB_PatchLibrary.h"
#include "gui/VOReze_UPB_LookAndFeel.h"
#include "patchlibrary/PatchLibraryPaths.h"
#include "patchlibrary/PerUserBrowserState.h"
#include "plugin/VellixAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace
{
constexpr int damagedCount = 1000;

/** Patches all in one collection; the damaged ones in none. */
juce::Array<juce::File> writePatches (const juce::File& folder, const juce::String& prefix, int count, const juce::String& collection)
{
    return vellix::bench::writePatches (folder, prefix, count, [&collection] (int)
                                        { return collection; });
}

/** The loop turned until the condition holds: the longest turn, and what the busy ones cost. */
struct Turns
{
    template <typename Condition>
    bool until (Condition&& condition, double boundSeconds = 1200.0)
    {
        const auto start = vellix::bench::Clock::now();

        while (! condition())
        {
            if (vellix::bench::secondsSince (start) > boundSeconds)
                return false;

            const auto turn = vellix::bench::turnMessageLoop();
            longest = std::max (longest, turn.wall);

            if (turn.busy)
            {
                busyWall += turn.wall;
                busyCpu += turn.cpu;
            }
        }

        wall += vellix::bench::secondsSince (start);
        return true;
    }

    void report (benchmark::State& state) const
    {
        state.SetIterationTime (longest);
        state.counters["longest_s"] = longest;
        state.counters["busy_s"] = busyCpu;
        state.counters["busy_wall_s"] = busyWall;
        state.counters["wall_s"] = wall;
    }

    double longest = 0.0, busyWall = 0.0, busyCpu = 0.0, wall = 0.0;
};

/** One instance over the size's files with the library panel shown, indexed whole once. */
struct Instance
{
    explicit Instance (int size)
        : patches (size)
    {
        PatchLibraryPaths::getFactoryPatchFolder (root).createDirectory();
        writePatches (user, "User", size, "User");
        damaged = writePatches (user, "Damaged", damagedCount, "");

        processor = std::make_unique<VellixAudioProcessor>();
        auto& manager = processor->getPatchManager();
        auto& library = *manager.metadataLibrary;

        // Every size in one walk, as the library's benchmarks index it.
        library.mostEntriesOfOneWalk = 10'000'000;
        library.momentSeconds = 0.0;
        Turns start;
        start.until ([&library]
                     { return ! library.hasBackgroundWork(); });

        if (manager.guiProperties == nullptr)
            manager.guiProperties = std::make_shared<juce::ValueTree> (PerUserBrowserState::createDefaultGuiProperties());

        window.setLookAndFeel (&lookAndFeel);
        window.setSize (2429, 991);
        alerts = std::make_unique<VOReze_UPB_AlertManager> (window);
        alerts->lookAndFeel = &lookAndFeel;
        panel = std::make_unique<VOReze_UPB_PatchLibrary> (manager.currentDirectories, manager, manager.guiProperties, *alerts);
        window.addAndMakeVisible (*panel);
        panel->setBounds (window.getLocalBounds());

        // A first Refresh indexes the size whole; its question is answered No.
        refreshUntilAsked();
        answerAll();
    }

    ~Instance()
    {
        panel.reset();
        alerts.reset();
        window.setLookAndFeel (nullptr);
        processor.reset();
    }

    bool asked() const
    {
        auto* alert = alerts->getNewestAlert();
        return alert != nullptr && alert->isVisible()
            && alert->getMessage().startsWith (juce::String (damagedCount) + " invalid patch(es) detected.");
    }

    bool refreshUntilAsked (Turns* turns = nullptr)
    {
        Turns unused;
        auto& measured = turns != nullptr ? *turns : unused;
        // Clicked as the button is: its handler runs in a turn of the loop.
        panel->refreshButton.triggerClick();
        return measured.until ([this]
                               { return asked(); });
    }

    /** Presses the last button of every alert, newest first, until none is left. */
    void answerAll()
    {
        Turns unused;
        unused.until ([this]
                      {
                          auto* alert = alerts->getNewestAlert();

                          if (alert == nullptr)
                              return true;

                          auto& button = alert->button2.isVisible() ? alert->button2 : alert->button1;

                          if (button.isVisible())
                              button.triggerClick();

                          return false; });
    }

    bool damagedGone() const
    {
        return std::none_of (damaged.begin(), damaged.end(), [] (const juce::File& f)
                             { return f.exists(); });
    }

    void writeDamagedAgain()
    {
        damaged = writePatches (user, "Damaged", damagedCount, "");
        root.getChildFile ("data/Trash").deleteRecursively();
    }

    const int patches;
    vellix::bench::BenchFolders folders { "vellix-bench-invalid" };
    juce::File root = PatchLibraryPaths::getDefaultRoot();
    juce::File user = PatchLibraryPaths::getUserPatchFolder (root);
    juce::Array<juce::File> damaged;
    std::unique_ptr<VellixAudioProcessor> processor;
    VOReze_UPB_LookAndFeel lookAndFeel;
    juce::Component window;
    std::unique_ptr<VOReze_UPB_AlertManager> alerts;
    std::unique_ptr<VOReze_UPB_PatchLibrary> panel;
};

Instance& instanceOf (int size)
{
    return vellix::bench::libraryOfSize<Instance> (size);
}

/** A Refresh up to its question; with `yes`, then the question's Yes up to its end. */
void BM_InvalidOffer (benchmark::State& state, bool yes)
{
    auto& instance = instanceOf ((int) state.range (0));

    for (auto _ : state)
    {
        instance.answerAll();
        Turns question;

        if (! instance.refreshUntilAsked (&question))
        {
            state.SkipWithError ("the Refresh never asked");
            break;
        }

        if (! yes)
        {
            question.report (state);
            instance.answerAll();
            continue;
        }

        Turns answer;
        auto* alert = instance.alerts->getNewestAlert();
        alert->button1.triggerClick();
        // Until every file is gone and the loop has nothing more to do of it (no progress alert).
        const auto ended = answer.until ([&instance]
                                         {
                                             if (! instance.damagedGone())
                                                 return false;

                                             auto* newest = instance.alerts->getNewestAlert();
                                             return newest == nullptr || ! newest->getTitle().endsWith ("..."); });
        answer.report (state);
        state.counters["left"] = (double) std::count_if (instance.damaged.begin(), instance.damaged.end(), [] (const juce::File& f)
                                                         { return f.exists(); });
        instance.answerAll();
        instance.writeDamagedAgain();

        if (! ended)
        {
            state.SkipWithError ("the Yes never ended");
            break;
        }
    }

    state.counters["patches"] = instance.patches;
}
} // namespace

// One size after the other, every case at each, so that each size's files are written once.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    const auto all = vellix::bench::librarySizesAsked ({ 5000, 10000, 20000, 50000 });
    const auto repetitions = vellix::bench::repetitionsAsked (3);

    for (const auto size : all)
    {
        const auto add = [size, repetitions] (const std::string& name, auto&& function)
        { vellix::bench::registerAtSize (name, size, repetitions, function); };

        add ("InvalidOffer_Question", [] (benchmark::State& s)
             { BM_InvalidOffer (s, false); });
        add ("InvalidOffer_Yes", [] (benchmark::State& s)
             { BM_InvalidOffer (s, true); });
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vellix::bench::heldLibrary<Instance>().reset(); // the last size's files go
    return 0;
}
