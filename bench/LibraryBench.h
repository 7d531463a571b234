#pragma once

#include "patchlibrary/PatchLibraryPaths.h"
#include "patchlibrary/VOReze_UPB_MDL_Manager.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vellix::bench
{
using Clock = std::chrono::steady_clock;

inline double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** The calling thread's processor time: what it spent, whatever else the machine runs. */
inline double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

/** The wall time and the processor time of the parts of a case the message thread adds up. */
struct TimedParts
{
    /** @returns the part's wall time */
    template <typename Work>
    double add (Work&& work)
    {
        const auto wallStart = Clock::now();
        const auto cpuStart = threadSeconds();
        work();
        const auto taken = secondsSince (wallStart);
        wall += taken;
        cpu += threadSeconds() - cpuStart;
        return taken;
    }

    double wall = 0.0, cpu = 0.0;
};

/** The processor time of every thread of the process. */
inline double processSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

/** What one turn of the message loop cost, when it did work. */
struct Turn
{
    bool busy = false;
    double wall = 0.0, cpu = 0.0;
};

/** One turn of the message loop: a mark posted behind whatever waits delivers all of it in one
    dispatch. A turn that delivered its mark alone, within a few microseconds, is the probe's
    own cost (the polling loop's, which a host's loop, asleep until a message comes, does not
    have) and no work of the message thread's: only a turn with something before or after its
    mark is busy. */
inline Turn turnMessageLoop()
{
    const auto marked = std::make_shared<Clock::time_point>();
    const auto wallStart = Clock::now();
    const auto cpuStart = threadSeconds();
    juce::MessageManager::callAsync ([marked]
                                     { *marked = Clock::now(); });
    juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    const auto end = Clock::now();
    constexpr auto probe = std::chrono::microseconds (50);

    if (*marked - wallStart <= probe && end - *marked <= probe)
        return {};

    return { true, std::chrono::duration<double> (end - wallStart).count(), threadSeconds() - cpuStart };
}

/** The patch files' layout: full-size copies of a factory patch, this many to a folder. */
constexpr int patchesPerFolder = 50;

/** The text of a factory patch, its name and collection made into placeholders. */
inline juce::String patchTemplate()
{
    static const auto text = []
    {
        const auto factory = juce::File (VELLIX_FACTORY_PATCH_FOLDER).getChildFile ("Acid Squelch.xml");
        return factory.loadFileAsString()
            .replace ("name=\"Acid Squelch\"", "name=\"%NAME%\"")
            .replace ("collection=\"Factory\"", "collection=\"%COLL%\"");
    }();

    return text;
}

inline juce::String patchName (const juce::String& prefix, int i)
{
    return prefix + " " + juce::String (i).paddedLeft ('0', 5);
}

/** Writes `count` patches named after `prefix` into folders of their own below `folder`, the
    i-th in collection `collectionOf (i)`. @returns the files written */
template <typename CollectionOf>
juce::Array<juce::File> writePatches (const juce::File& folder, const juce::String& prefix, int count, CollectionOf&& collectionOf)
{
    const auto text = patchTemplate();
    juce::Array<juce::File> written;

    for (int i = 0; i < count; ++i)
    {
        const auto name = patchName (prefix, i);
        const auto sub = folder.getChildFile (prefix + " " + juce::String (i / patchesPerFolder).paddedLeft ('0', 4));
        sub.createDirectory();
        const auto file = sub.getChildFile (name + ".xml");
        file.replaceWithText (text.replace ("%NAME%", name).replace ("%COLL%", collectionOf (i)));
        written.add (file);
    }

    return written;
}

/** Points the home and data folders into `root`, never the user's, and makes the library's
    empty Factory folder there. */
inline void useLibraryRoot (const juce::File& root)
{
    ::setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_DATA_HOME", root.getChildFile ("home/.local/share").getFullPathName().toRawUTF8(), 1);
    PatchLibraryPaths::getFactoryPatchFolder (root).createDirectory();
}

/** A library over the benchmark's own patch folders, as the library's benchmarks make one:
    every size is indexed whole in one walk, so that the growth is what is measured. */
inline std::unique_ptr<VOReze_UPB_MDL_Manager> makeLibraryManager (juce::UndoManager& undo,
                                                                   const juce::File& libraryFile,
                                                                   juce::Array<juce::File>& directories)
{
    auto manager = std::make_unique<VOReze_UPB_MDL_Manager> (&undo, libraryFile.getFullPathName());
    manager->wildcard = "*.xml";
    manager->directories = &directories;
    manager->mostEntriesOfOneWalk = 10'000'000;
    return manager;
}

/** Indexes the directories whole and stores the index: at every size in one walk, where a
    walk's moment would cut the scan short. */
inline void indexWhole (VOReze_UPB_MDL_Manager& manager, juce::Array<juce::File>& directories)
{
    manager.momentSeconds = 0.0;
    manager.populateVTFromFileAtStart();
    juce::Array<juce::File> working;
    std::function<bool (juce::File)> noLegacy;
    manager.applyScan (manager.scanPatchFiles (nullptr, directories, working, noLegacy, manager.getWalksToGoOn()));
}

/** A library of `size` patches in a temporary folder of its own, removed at the end: three
    quarters in the User folder, in the collections `userCollectionOf` gives them, and a quarter
    in an extra listed folder. Indexed whole and stored once; each case starts from that store. */
struct StoredLibrary
{
    template <typename UserCollectionOf>
    StoredLibrary (const juce::String& folderName, int size, UserCollectionOf&& userCollectionOf)
        : patches (size)
        , root (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (folderName, {}))
    {
        useLibraryRoot (root);
        const auto quarterOf = size / 4;
        writePatches (user, "User", size - quarterOf, userCollectionOf);
        writePatches (extra, "Extra", quarterOf, [] (int i)
                      { return "Extra " + juce::String (i % 40); });
        directories.add (extra);

        auto first = makeManager();
        indexWhole (*first, directories);
        stored.loadFileAsData (storedBytes);
    }

    ~StoredLibrary() { root.deleteRecursively(); }

    std::unique_ptr<VOReze_UPB_MDL_Manager> makeManager() { return makeLibraryManager (undo, stored, directories); }

    /** A manager started on the stored library, as the browser shows it. */
    std::unique_ptr<VOReze_UPB_MDL_Manager> start()
    {
        stored.replaceWithData (storedBytes.getData(), storedBytes.getSize());
        auto manager = makeManager();
        manager->populateVTFromFileAtStart();
        return manager;
    }

    const int patches;
    const juce::File root;
    juce::File user = PatchLibraryPaths::getUserPatchFolder (root);
    juce::File extra = root.getChildFile ("Extra");
    juce::File stored = PatchLibraryPaths::getLibraryFile (root);
    juce::MemoryBlock storedBytes;
    juce::Array<juce::File> directories = PatchLibraryPaths::getDefaultDirectories (root);
    juce::UndoManager undo;
};

/** The library sizes to run at: those VELLIX_BENCH_LIBRARY_SIZES lists ("5000,20000"), else
    the given ones. */
inline std::vector<int> librarySizesAsked (std::vector<int> unlessSet)
{
    const auto* only = std::getenv ("VELLIX_BENCH_LIBRARY_SIZES");

    if (only == nullptr)
        return unlessSet;

    std::vector<int> sizes;

    for (const auto& size : juce::StringArray::fromTokens (only, ",", {}))
        sizes.push_back (size.getIntValue());

    return sizes;
}

/** The one `Library` a benchmark keeps for its cases at a size, so that each size's files are
    written once; reset, the last size's files go. */
template <typename Library>
std::unique_ptr<Library>& heldLibrary()
{
    static std::unique_ptr<Library> library;
    return library;
}

/** The held `Library` (anything made from its `patches`), made afresh when the size changes. */
template <typename Library>
Library& libraryOfSize (int size)
{
    auto& library = heldLibrary<Library>();

    if (library == nullptr || library->patches != size)
    {
        library.reset();
        library = std::make_unique<Library> (size);
    }

    return *library;
}

/** How many times a repeated case runs: VELLIX_BENCH_REPETITIONS, else `unlessSet`. */
inline int repetitionsAsked (int unlessSet)
{
    const auto* asked = std::getenv ("VELLIX_BENCH_REPETITIONS");
    return asked != nullptr ? juce::jmax (1, juce::String (asked).getIntValue()) : unlessSet;
}

/** Registers a case at one library size, timed by hand, one iteration a run, run `repetitions`
    times with its aggregates reported when more than once. */
template <typename Function>
benchmark::internal::Benchmark* registerAtSize (const std::string& name, int size, int repetitions, Function&& function)
{
    auto* benchmark = benchmark::RegisterBenchmark (name.c_str(), std::forward<Function> (function))
                          ->Arg (size)
                          ->UseManualTime()
                          ->Iterations (1)
                          ->Unit (benchmark::kMillisecond);

    if (repetitions > 1)
        benchmark->Repetitions (repetitions)->ReportAggregatesOnly (true);

    return benchmark;
}
} // namespace vellix::bench
