// What the message thread spends on the patch library at 5,000 to 50,000 user patches, the
// host's whole interface while it runs: the end of a Refresh (a first one, one with nothing
// changed, one after a folder of as many patches was added), the write after a heart, a rank
// and a delete (another instance having stored the file since), taking in another instance's
// write, and an instance's start. Each case reports the message thread's time as its own and,
// for a Refresh, beside it the scan's time on its task thread ("scan_s") and the task thread's
// share of the end ("task_s"; for a write or a take-in, the library thread's time); "cpu_s" is
// the message thread's processor time, what it spent whatever else the machine runs. The target: at most 0.25 s at 20,000 patches and at most 2.3
// times more per doubling.
//
// The patch files are full-size copies of a factory patch, 50 to a folder; they are written
// once per size into a temporary folder, which is removed at the end.

#include "browser/LibraryFilterModel.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchLibraryPaths.h"
#include "patchlibrary/PerUserBrowserState.h"
#include "patchlibrary/VOReze_UPB_MDL_Manager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <utility>

namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** The calling thread's processor time: what it spent, whatever else the machine runs. */
double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

/** What the calling thread spends on the parts of one case that it adds up: wall time, and
    processor time. */
struct MessageThreadTime
{
    template <typename Work>
    void add (Work&& work)
    {
        const auto wallStart = Clock::now();
        const auto cpuStart = threadSeconds();
        work();
        wall += secondsSince (wallStart);
        cpu += threadSeconds() - cpuStart;
    }

    /** The case's time is the wall time; "cpu_s" the processor time. */
    void report (benchmark::State& state) const
    {
        state.SetIterationTime (wall);
        state.counters["cpu_s"] = cpu;
    }

    double wall = 0.0, cpu = 0.0;
};

/** Runs a job on a thread of its own, as the library's thread or a Refresh's task runs it;
    returns its wall time. */
double onItsOwnThread (std::function<void()> job)
{
    struct JobThread : juce::Thread
    {
        explicit JobThread (std::function<void()> j)
            : juce::Thread ("job")
            , job (std::move (j))
        {
        }

        void run() override { job(); }

        std::function<void()> job;
    } thread (std::move (job));

    const auto start = Clock::now();
    thread.startThread();
    thread.waitForThreadToExit (-1);
    return secondsSince (start);
}

constexpr int patchesPerFolder = 50;

/** The text of a factory patch, its name and collection made into placeholders. */
juce::String patchTemplate()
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

void writePatches (const juce::File& folder, const juce::String& prefix, int count)
{
    const auto text = patchTemplate();

    for (int i = 0; i < count; ++i)
    {
        const auto name = prefix + " " + juce::String (i).paddedLeft ('0', 5);
        const auto sub = folder.getChildFile (prefix + " " + juce::String (i / patchesPerFolder).paddedLeft ('0', 4));
        sub.createDirectory();
        sub.getChildFile (name + ".xml").replaceWithText (text.replace ("%NAME%", name).replace ("%COLL%", prefix + " " + juce::String (i % 40)));
    }
}

/** One library of `size` user patches, and a folder of as many more that a case puts into the
    User folder and takes out again. */
struct Library
{
    explicit Library (int size)
        : patches (size)
    {
        ::setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", root.getChildFile ("home/.local/share").getFullPathName().toRawUTF8(), 1);
        PatchLibraryPaths::getFactoryPatchFolder (root).createDirectory();
        writePatches (user, "User", size);
        writePatches (addedAway, "Added", size);

        // The stored library of all of them, as a Refresh leaves it.
        auto first = makeManager();
        first->populateVTFromFileAtStart();
        first->applyScan (scan (*first));
    }

    ~Library() { root.deleteRecursively(); }

    std::unique_ptr<VOReze_UPB_MDL_Manager> makeManager()
    {
        auto manager = std::make_unique<VOReze_UPB_MDL_Manager> (&undo, libraryFile.getFullPathName());
        manager->wildcard = "*.xml";
        manager->directories = &directories;
        // Every size is indexed whole in one walk: the growth is what is measured.
        manager->mostEntriesOfOneWalk = 10'000'000;
        return manager;
    }

    /** The Refresh's task: its scan, then the index prepared and stored, on a thread of its own. */
    VOReze_UPB_MDL_Manager::Refreshed prepare (VOReze_UPB_MDL_Manager& manager, VOReze_UPB_MDL_Manager::RefreshStart start,
                                               double& scanSeconds, double& taskSeconds)
    {
        VOReze_UPB_MDL_Manager::Refreshed refreshed;
        auto scanned = scan (manager, &scanSeconds);
        taskSeconds = onItsOwnThread ([&]
                                      { refreshed = manager.prepareRefresh (std::move (start), std::move (scanned)); });
        return refreshed;
    }

    /** The Refresh's scan on a task thread of its own, as the browser runs it. */
    VOReze_UPB_MDL_Manager::ScanResult scan (VOReze_UPB_MDL_Manager& manager, double* seconds = nullptr)
    {
        VOReze_UPB_MDL_Manager::ScanResult result;
        const auto taken = onItsOwnThread ([&]
                                           {
                                               juce::Array<juce::File> working;
                                               std::function<bool (juce::File)> noLegacy;
                                               result = manager.scanPatchFiles (nullptr, directories, working, noLegacy, manager.getWalksToGoOn()); });

        if (seconds != nullptr)
            *seconds = taken;

        return result;
    }

    const int patches;
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vellix-bench-library", {});
    juce::File user = PatchLibraryPaths::getUserPatchFolder (root);
    juce::File addedAway = root.getChildFile ("Added away");
    juce::File addedIn = user.getChildFile ("Added");
    juce::File libraryFile = PatchLibraryPaths::getLibraryFile (root);
    juce::Array<juce::File> directories = PatchLibraryPaths::getDefaultDirectories (root);
    juce::UndoManager undo;
};

/** The library of this size, written once; one size is kept at a time. */
Library& libraryOf (int size)
{
    static std::unique_ptr<Library> library;

    if (library == nullptr || library->patches != size)
    {
        library.reset();
        library = std::make_unique<Library> (size);
    }

    return *library;
}

/** A saved copy of the library file, put back before each case. */
struct StoredCopy
{
    explicit StoredCopy (const juce::File& f)
        : file (f)
    {
        f.loadFileAsData (bytes);
    }

    void restore() const { file.replaceWithData (bytes.getData(), bytes.getSize()); }

    juce::File file;
    juce::MemoryBlock bytes;
};

/** The browser's lists, made as it opens on the index it shows; they are rebuilt from the
    index at the end of a Refresh, after a delete, and when an instance took something in. */
struct Lists
{
    explicit Lists (const juce::ValueTree& shown) { model.setLibrary (shown); }

    double rebuild (const juce::ValueTree& index)
    {
        const auto start = Clock::now();
        model.setLibrary (index);
        return secondsSince (start);
    }

    LibraryFilterModel model { std::make_shared<juce::ValueTree> (PerUserBrowserState::createDefaultGuiProperties()),
                               std::make_shared<juce::ValueTree> (PerUserBrowserState::createDefaults ({})),
                               { "Init" } };
};

enum class RefreshCase
{
    first,
    unchanged,
    folderAdded
};

void BM_RefreshEnd (benchmark::State& state, RefreshCase which)
{
    auto& lib = libraryOf ((int) state.range (0));
    const StoredCopy stored (lib.libraryFile);

    for (auto _ : state)
    {
        stored.restore();

        // A first Refresh over patches put into the User folder by hand: the stored library
        // holds none of them.
        if (which == RefreshCase::first)
        {
            lib.libraryFile.deleteFile();
            auto empty = lib.makeManager();
            empty->populateVTFromFileAtStart();
            empty->writeToFile();
        }

        if (which == RefreshCase::folderAdded)
            lib.addedAway.moveFileTo (lib.addedIn);

        auto manager = lib.makeManager();
        manager->populateVTFromFileAtStart();
        Lists lists (manager->libraryTree);

        // As the browser runs it: the message thread takes what the task needs as the Refresh
        // begins, the task thread scans and prepares the index, the message thread puts it in
        // place and rebuilds the lists.
        MessageThreadTime message;
        VOReze_UPB_MDL_Manager::RefreshStart start;
        message.add ([&]
                     { start = manager->beginRefresh(); });

        double scanSeconds = 0.0, taskSeconds = 0.0, listSeconds = 0.0;
        auto refreshed = lib.prepare (*manager, std::move (start), scanSeconds, taskSeconds);

        message.add ([&]
                     {
                         manager->finishRefresh (std::move (refreshed));
                         listSeconds = lists.rebuild (manager->libraryTree); });
        message.report (state);
        state.counters["scan_s"] = scanSeconds;
        state.counters["task_s"] = taskSeconds;
        state.counters["lists_s"] = listSeconds;
        state.counters["entries"] = manager->libraryTree.getNumChildren();

        if (which == RefreshCase::folderAdded)
            lib.addedIn.moveFileTo (lib.addedAway);
    }

    stored.restore();
}

/** Two instances started on the stored library (put back first), the other having stored a
    change of one entry since. */
std::pair<std::unique_ptr<VOReze_UPB_MDL_Manager>, std::unique_ptr<VOReze_UPB_MDL_Manager>>
startTwoAndLetTheOtherStore (Library& lib, const StoredCopy& stored, int entry, const juce::Identifier& key, const juce::var& value)
{
    stored.restore();
    auto mine = lib.makeManager();
    auto other = lib.makeManager();
    mine->populateVTFromFileAtStart();
    other->populateVTFromFileAtStart();

    // This instance's browser is shown, as it looks for what others stored.
    mine->takeInInBackground();
    other->libraryTree.getChild (entry).setProperty (key, value, nullptr);
    other->writeToFile();
    return { std::move (mine), std::move (other) };
}

enum class WriteCase
{
    heart,
    rank,
    remove
};

/** A write of this instance's change after another instance stored one of its own, as the
    browser makes it: the message thread takes the index's stored form, the library's thread
    merges and writes, the message thread puts in what the file took from the other; after a
    delete, the library's thread reads the file back for entries whose files went, and the
    message thread looks at what it found. The lists are rebuilt where the browser rebuilds
    them: after the delete, and when the write took in the other's change ("lists_s", included).
    "task_s" is the library thread's time. */
void BM_WriteAfterChange (benchmark::State& state, WriteCase which)
{
    auto& lib = libraryOf ((int) state.range (0));
    const StoredCopy stored (lib.libraryFile);

    for (auto _ : state)
    {
        auto [mine, other] = startTwoAndLetTheOtherStore (lib, stored, 1, favID, "1");
        Lists lists (mine->libraryTree);
        auto entry = mine->libraryTree.getChild (lib.patches / 2);
        const auto name = entry[nameID].toString();
        const auto file = juce::File (entry[pathID].toString());
        juce::MemoryBlock fileBytes;
        file.loadFileAsData (fileBytes);

        MessageThreadTime message;
        VOReze_UPB_MDL_Manager::Store store;
        double listSeconds = 0.0;
        message.add ([&]
                     {
                         if (which == WriteCase::heart)
                         {
                             entry.setProperty (favID, "1", nullptr);
                         }
                         else if (which == WriteCase::rank)
                         {
                             entry.setProperty (alphaID, 7, nullptr);
                         }
                         else
                         {
                             // The patch column's delete: the file to the trash, the lists rebuilt.
                             mine->removePatches ({ name }, false, [] (const juce::File& f)
                                                  { return f.deleteFile(); });
                             listSeconds += lists.rebuild (mine->libraryTree);
                         }

                         store = mine->beginStore(); });

        auto taskSeconds = onItsOwnThread ([&]
                                           { mine->runStore (store); });
        VOReze_UPB_MDL_Manager::Reload reload;
        message.add ([&]
                     {
                         const auto tookTheirs = store.tookTheirs;
                         mine->finishStore (std::move (store));

                         // The browser shows what came in from the other instance.
                         if (tookTheirs)
                             listSeconds += lists.rebuild (mine->libraryTree);

                         if (which == WriteCase::remove)
                             reload = mine->beginReload(); });

        if (which == WriteCase::remove)
        {
            taskSeconds += onItsOwnThread ([&]
                                           { mine->runReload (reload); });
            message.add ([&]
                         { mine->finishReload (std::move (reload)); });
        }

        message.report (state);
        state.counters["task_s"] = taskSeconds;
        state.counters["lists_s"] = listSeconds;
        file.replaceWithData (fileBytes.getData(), fileBytes.getSize());
    }

    stored.restore();
}

/** As the browser takes in another instance's write when it is shown: read and merged on the
    library's thread, put in place on the message thread. */
void BM_TakeInOthersWrite (benchmark::State& state)
{
    auto& lib = libraryOf ((int) state.range (0));
    const StoredCopy stored (lib.libraryFile);

    for (auto _ : state)
    {
        auto [mine, other] = startTwoAndLetTheOtherStore (lib, stored, 3, alphaID, 2);
        Lists lists (mine->libraryTree);

        MessageThreadTime message;
        VOReze_UPB_MDL_Manager::TakeIn takeIn;
        message.add ([&]
                     { takeIn = mine->beginTakeIn(); });
        state.counters["task_s"] = onItsOwnThread ([&]
                                                   { VOReze_UPB_MDL_Manager::runTakeIn (takeIn); });
        double listSeconds = 0.0;
        message.add ([&]
                     {
                         if (mine->finishTakeIn (std::move (takeIn)))
                             listSeconds = lists.rebuild (mine->libraryTree); });
        message.report (state);
        state.counters["lists_s"] = listSeconds;
    }

    stored.restore();
}

void BM_Start (benchmark::State& state)
{
    auto& lib = libraryOf ((int) state.range (0));

    for (auto _ : state)
    {
        auto manager = lib.makeManager();
        MessageThreadTime message;
        message.add ([&]
                     { manager->populateVTFromFileAtStart(); });
        message.report (state);
        state.counters["entries"] = manager->libraryTree.getNumChildren();
    }
}

} // namespace

// One size after the other, every case at each, so that each size's files are written once.
int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    std::vector<int> all;

    if (const auto* only = std::getenv ("VELLIX_BENCH_LIBRARY_SIZES"))
        for (const auto& size : juce::StringArray::fromTokens (only, ",", {}))
            all.push_back (size.getIntValue());
    else
        all = { 5000, 10000, 20000, 50000 };

    // A case whose run costs a scan of the library runs once; the others as many times as
    // asked (VELLIX_BENCH_REPETITIONS, 5 unless set), their median reported, since one run on a
    // machine shared with others varies by half.
    const auto* asked = std::getenv ("VELLIX_BENCH_REPETITIONS");
    const auto repetitions = asked != nullptr ? juce::jmax (1, juce::String (asked).getIntValue()) : 5;

    for (const auto size : all)
    {
        const auto once = [size] (const std::string& name, auto&& function)
        {
            return benchmark::RegisterBenchmark ((name + "/" + std::to_string (size)).c_str(), function)
                ->Arg (size)
                ->UseManualTime()
                ->Iterations (1)
                ->Unit (benchmark::kMillisecond);
        };
        const auto add = [&once, repetitions] (const std::string& name, auto&& function)
        {
            auto* benchmark = once (name, function);

            if (repetitions > 1)
                benchmark->Repetitions (repetitions)->ReportAggregatesOnly (true);
        };

        once ("RefreshEnd_First", [] (benchmark::State& s)
              { BM_RefreshEnd (s, RefreshCase::first); });
        once ("RefreshEnd_NothingChanged", [] (benchmark::State& s)
              { BM_RefreshEnd (s, RefreshCase::unchanged); });
        once ("RefreshEnd_FolderAdded", [] (benchmark::State& s)
              { BM_RefreshEnd (s, RefreshCase::folderAdded); });
        add ("WriteAfterHeart", [] (benchmark::State& s)
             { BM_WriteAfterChange (s, WriteCase::heart); });
        add ("WriteAfterRank", [] (benchmark::State& s)
             { BM_WriteAfterChange (s, WriteCase::rank); });
        add ("WriteAfterDelete", [] (benchmark::State& s)
             { BM_WriteAfterChange (s, WriteCase::remove); });
        add ("TakeInOthersWrite", BM_TakeInOthersWrite);
        add ("Start", BM_Start);
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
