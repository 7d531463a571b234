// What the message thread spends on one press of Next or Previous in the patch column when a
// quarter of the library lies in an extra patch folder that is out of reach (its drive not
// mounted: its patches stay listed) and sorts right after the current patch, so that the press
// steps past all of them to the first patch that loads: the column's own step, as the Next and
// Previous buttons call it, and what the message loop then runs of it. At 5,000 to 50,000 patches
// (VELLIX_BENCH_LIBRARY_SIZES lists others). A case's time is the message thread's processor
// time ("wall_s" beside it). The target: at most 0.25 s at 20,000 patches and at most 2.3 times
// more per doubling.
//
// The patch files are full-size copies of a factory patch, 50 to a folder: "A" and "C" patches
// in the User folder, the "B" quarter in the extra folder, which is moved away once the library
// has indexed it. The current patch is the last "A" one; Next lands on the first "C" one and
// Previous back on it. Written once per size into a temporary folder, removed at the end. Each
// case runs VELLIX_BENCH_REPETITIONS times (3 unless set), its median reported.

#include "BenchFolders.h"
#include "LibraryBench.h"
#include "browser/BrowserFileServices.h"
#include "browser/LibraryFilterModel.h"
#include "browser/VOReze_UPB_AlertManager.h"
#include "browser/VOReze_UPB_PatchList.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchLibraryPaths.h"
#include "patchlibrary/PerUserBrowserState.h"
#include "patchlibrary/VOReze_UPB_MDL_Manager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace
{
using vellix::bench::patchName;

/** Patches in the factory patch's own collection. */
void writePatches (const juce::File& folder, const juce::String& prefix, int count)
{
    vellix::bench::writePatches (folder, prefix, count, [] (int)
                                 { return juce::String ("Factory"); });
}

struct Library
{
    explicit Library (int size)
        : patches (size)
        , away (size / 4)
        , before ((size - away) / 2)
    {
        PatchLibraryPaths::getFactoryPatchFolder (root).createDirectory();
        writePatches (user, "A", before);
        writePatches (user, "C", size - away - before);
        writePatches (extra, "B", away);
        directories.add (extra);

        auto first = makeManager();
        vellix::bench::indexWhole (*first, directories);
        first->finishBackgroundWork();
        first.reset();

        // The drive goes; the folder stays listed.
        extra.getParentDirectory().moveFileTo (root.getChildFile ("Drive (not mounted)"));
    }

    std::unique_ptr<VOReze_UPB_MDL_Manager> makeManager() { return vellix::bench::makeLibraryManager (undo, stored, directories); }

    const int patches, away, before;
    vellix::bench::BenchFolders folders { "vellix-bench-steps" };
    juce::File root = folders.folder;
    juce::File user = PatchLibraryPaths::getUserPatchFolder (root);
    juce::File extra = root.getChildFile ("Drive/Extra Patches");
    juce::File stored = PatchLibraryPaths::getLibraryFile (root);
    juce::Array<juce::File> directories = PatchLibraryPaths::getDefaultDirectories (root);
    juce::UndoManager undo;
};

Library& libraryOf (int size)
{
    return vellix::bench::libraryOfSize<Library> (size);
}

void settle()
{
    while (vellix::bench::turnMessageLoop().busy)
    {
    }
}

/** An instance started on the stored library with the patch column over it, its current patch
    the last one before the away ones. */
struct Column
{
    explicit Column (Library& lib)
        : manager (lib.makeManager())
    {
        manager->populateVTFromFileAtStart();
        model.setLibrary (manager->libraryTree);
        list = std::make_unique<VOReze_UPB_PatchList> (model, *manager, alerts, files);
        window.addAndMakeVisible (*list);
        window.setBounds (0, 0, 600, 900);
        list->setBounds (window.getLocalBounds());
        manager->selectPatch (patchName ("A", lib.before - 1), true);
        settle();
    }

    ~Column()
    {
        list.reset();
        manager->finishBackgroundWork();
    }

    juce::String current() const { return list->currentEntry[nameID].toString(); }

    std::unique_ptr<VOReze_UPB_MDL_Manager> manager;
    juce::Component window;
    VOReze_UPB_AlertManager alerts { window };
    BrowserFileServices files;
    LibraryFilterModel model { std::make_shared<juce::ValueTree> (PerUserBrowserState::createDefaultGuiProperties()),
                               std::make_shared<juce::ValueTree> (PerUserBrowserState::createDefaults ({})),
                               { "Init" } };
    std::unique_ptr<VOReze_UPB_PatchList> list;
};

/** One press past the away quarter: Next from the last "A" patch, or Previous from the first "C" one. */
void BM_Step (benchmark::State& state, bool next)
{
    auto& lib = libraryOf ((int) state.range (0));
    Column column (lib);
    const auto from = next ? patchName ("A", lib.before - 1) : patchName ("C", 0);
    const auto to = next ? patchName ("C", 0) : patchName ("A", lib.before - 1);

    for (auto _ : state)
    {
        column.manager->selectPatch (from, true);
        settle();

        vellix::bench::TimedParts message;
        message.add ([&]
                     {
                         next ? column.list->selectNext() : column.list->selectPrev();
                         settle(); });

        if (column.current() != to)
        {
            state.SkipWithError (("landed on \"" + column.current() + "\", not \"" + to + "\"").toRawUTF8());
            break;
        }

        state.SetIterationTime (message.cpu);
        state.counters["wall_s"] = message.wall;
    }

    state.counters["passed"] = lib.away;
}
} // namespace

// One size after the other, every case at each, so that each size's files are written once.
int main (int argc, char** argv)
{
    // The message loop the column's work finishes on: this thread's, as the host's.
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    const auto all = vellix::bench::librarySizesAsked ({ 5000, 10000, 20000, 50000 });

    const auto repetitions = vellix::bench::repetitionsAsked (3);

    for (const auto size : all)
    {
        const auto add = [size, repetitions] (const std::string& name, auto&& function)
        { vellix::bench::registerAtSize (name, size, repetitions, function); };

        add ("NextPastAwayQuarter", [] (benchmark::State& s)
             { BM_Step (s, true); });
        add ("PreviousPastAwayQuarter", [] (benchmark::State& s)
             { BM_Step (s, false); });
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vellix::bench::heldLibrary<Library>().reset(); // the last size's files go
    return 0;
}
