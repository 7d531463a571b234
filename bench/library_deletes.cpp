// What the message thread spends when a collection is deleted on the import/export page (the
// question, then the answer: the files to the trash, the entries out of the index, its store
// and reload, the lists rebuilt) and when a folder is removed from the Directories page (the
// question saying how many patches leave, then the answer: its patches taken out of the index
// and stored), at 5,000 to 50,000 user patches (VELLIX_BENCH_LIBRARY_SIZES lists others). The
// library's thread and the deletion's task run on threads of their own; their finishes run
// here, on the message thread, as the browser's loop runs them. A case's time is the message
// thread's processor time: what it was busy with, not what it waited for ("wall_s" beside it;
// "library_s" is what the other threads spent meanwhile). The target: at most 0.25 s at 20,000
// patches and at most 2.3 times more per doubling.
//
// The patch files are full-size copies of a factory patch, 50 to a folder, three quarters in
// the User folder and a quarter in an extra listed folder; the User folder holds a collection
// of 1,000 and one of a quarter of the patches. They are written once per size into a temporary
// folder, which is removed at the end. Trashed files go to the freedesktop trash inside it and
// are put back after each case.

#include "LibraryBench.h"
#include "browser/LibraryFilterModel.h"
#include "patchlibrary/FreedesktopTrash.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchLibraryPaths.h"
#include "patchlibrary/PerUserBrowserState.h"
#include "patchlibrary/VOReze_UPB_MDL_Manager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <utility>

namespace
{

/** The message thread's processor time over the parts of a case it adds up, and their wall time. */
struct MessageThreadTime : vellix::bench::TimedParts
{
    void report (benchmark::State& state) const
    {
        state.SetIterationTime (cpu);
        state.counters["wall_s"] = wall;
    }
};

/** The processor time the process's other threads (the library's thread) spent while the
    message thread worked, so that work moved off the message thread still shows. */
struct OtherThreadsTime
{
    /** Ends the span begun at construction (or the last reset), taking out the message thread's share. */
    void stop (const MessageThreadTime& message) { seconds = vellix::bench::processSeconds() - start - message.cpu; }

    void report (benchmark::State& state) const { state.counters["library_s"] = seconds; }

    double start = vellix::bench::processSeconds(), seconds = 0.0;
};

/** Runs a job on a thread of its own, as the deletion's task runs it. */
void onItsOwnThread (std::function<void()> job)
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

    thread.startThread();
    thread.waitForThreadToExit (-1);
}

const juce::String thousand { "Thousand" }, quarter { "Quarter" };

/** The User folder holds a collection of 1,000 and one of a quarter of the patches. */
struct Library : vellix::bench::StoredLibrary
{
    explicit Library (int size)
        : StoredLibrary ("vellix-bench-deletes", size, [quarterOf = size / 4] (int i)
                         { return i < 1000 ? thousand : i < 1000 + quarterOf ? quarter
                                                                             : "User " + juce::String (i % 40); })
    {
    }
};

Library& libraryOf (int size)
{
    return vellix::bench::libraryOfSize<Library> (size);
}

/** What the browser does when the index loses entries: stores and reloads it on the library's
    thread, and rebuilds its lists. */
struct Browser : VOReze_UPB_MDL_Manager::Listener
{
    explicit Browser (VOReze_UPB_MDL_Manager& m)
        : manager (m)
    {
        model.setLibrary (manager.libraryTree);
        manager.listeners.add (this);
    }

    ~Browser() override { manager.listeners.remove (this); }

    void nodeRemoved (juce::ValueTree&) override
    {
        manager.storeInBackground (true);
        model.setLibrary (manager.libraryTree);
    }

    VOReze_UPB_MDL_Manager& manager;
    LibraryFilterModel model { std::make_shared<juce::ValueTree> (PerUserBrowserState::createDefaultGuiProperties()),
                               std::make_shared<juce::ValueTree> (PerUserBrowserState::createDefaults ({})),
                               { "Init" } };
};

/** The trash, undone after the case. */
struct Trash
{
    bool move (const juce::File& file)
    {
        const auto result = FreedesktopTrash::moveToTrash (file);

        if (result.moved)
        {
            const juce::ScopedLock sl (lock);
            moved.push_back ({ file, result.trashedFile, result.infoFile });
        }

        return result.moved;
    }

    ~Trash()
    {
        for (const auto& [from, to, info] : moved)
        {
            to.moveFileTo (from);
            info.deleteFile();
        }
    }

    juce::CriticalSection lock;
    std::vector<std::tuple<juce::File, juce::File, juce::File>> moved;
};

/** The question the import/export page asks, and its answer, as the browser runs them. */
void BM_DeleteCollection (benchmark::State& state, const juce::String& collection, bool answer)
{
    auto& lib = libraryOf ((int) state.range (0));

    for (auto _ : state)
    {
        auto manager = lib.start();
        Browser browser (*manager);
        MessageThreadTime message;
        juce::StringArray names;
        juce::String question;

        // As the page asks: the members named on the message thread, their files read on the
        // library's thread, the question composed as that ends.
        message.add ([&]
                     {
                         for (const auto& entry : manager->libraryTree)
                             if (entry[collectionID].toString() == collection)
                                 names.add (entry[nameID].toString());

                         manager->countWithoutOwnFile (names, [&question, &state] (int gone)
                                                       {
                                                           state.counters["gone"] = gone;
                                                           question = "Move \"" + juce::String (gone) + "\"?"; });
                         manager->finishBackgroundWork(); });

        state.counters["members"] = names.size();

        if (answer)
        {
            // The files to the trash on the deletion's task; its end on the message thread, with
            // the store and the reload that follow and the lists rebuilt.
            message = {};
            Trash trash;
            VOReze_UPB_MDL_Manager::Removing removing;
            message.add ([&]
                         { removing = manager->beginRemoval (names); });
            onItsOwnThread ([&]
                            { VOReze_UPB_MDL_Manager::runRemoval (removing, [&trash] (const juce::File& f)
                                                                  { return trash.move (f); }); });
            VOReze_UPB_MDL_Manager::Removal removal;
            message.add ([&]
                         {
                             removal = manager->finishRemoval (removing, true);
                             manager->finishBackgroundWork(); });
            state.counters["trashed"] = removal.trashed.size();
            state.counters["entries"] = manager->libraryTree.getNumChildren();
        }

        message.report (state);
    }
}

/** A folder of a quarter of the patches removed from the Directories page: the question, which
    says how many patches leave (their files looked for in the folders that stay), or its
    answer, which takes them out of the index and stores it. */
void BM_RemoveFolder (benchmark::State& state, bool answer)
{
    auto& lib = libraryOf ((int) state.range (0));

    for (auto _ : state)
    {
        auto manager = lib.start();
        Browser browser (*manager);
        auto after = lib.directories;
        after.removeLast();

        MessageThreadTime message;
        OtherThreadsTime others;
        VOReze_UPB_MDL_Manager::Leaving leaving;
        // As the page asks: the entries' copy taken on the message thread, their files looked
        // for on the library's thread, the answer heard on the message thread as that ends.
        message.add ([&]
                     {
                         manager->entriesLeavingWith (lib.directories, after, [&leaving] (VOReze_UPB_MDL_Manager::Leaving heard)
                                                      { leaving = std::move (heard); });
                         manager->finishBackgroundWork(); });
        others.stop (message);
        state.counters["leaving"] = leaving.leave.size();

        if (answer)
        {
            message = {};
            others = {};
            int forgotten = 0;
            message.add ([&]
                         {
                             forgotten = manager->forgetPatches (leaving.leave);
                             manager->finishBackgroundWork(); });
            others.stop (message);
            state.counters["forgotten"] = forgotten;
        }

        message.report (state);
        others.report (state);
    }
}
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    const auto all = vellix::bench::librarySizesAsked ({ 5000, 20000, 50000 });

    for (const auto size : all)
    {
        const auto once = [size] (const std::string& name, auto&& function)
        { vellix::bench::registerAtSize (name + "/" + std::to_string (size), size, 1, function); };

        once ("DeleteThousand_Question", [] (benchmark::State& s)
              { BM_DeleteCollection (s, thousand, false); });
        once ("DeleteThousand_Answer", [] (benchmark::State& s)
              { BM_DeleteCollection (s, thousand, true); });
        once ("DeleteQuarter_Question", [] (benchmark::State& s)
              { BM_DeleteCollection (s, quarter, false); });
        once ("DeleteQuarter_Answer", [] (benchmark::State& s)
              { BM_DeleteCollection (s, quarter, true); });
        once ("RemoveFolder_Question", [] (benchmark::State& s)
              { BM_RemoveFolder (s, false); });
        once ("RemoveFolder_Answer", [] (benchmark::State& s)
              { BM_RemoveFolder (s, true); });
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vellix::bench::heldLibrary<Library>().reset(); // the last size's files go
    juce::MessageManager::deleteInstance();
    return 0;
}
