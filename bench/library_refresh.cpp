// What the message thread spends on the patch library at 5,000 to 50,000 user patches, the
// host's whole interface while it runs, each path with what the browser rebuilds after it (the
// library panel's lists, the save panel's four tag lists, the collections offered for export):
// the end of a Refresh (a first one, one with nothing changed, one after a folder of as many
// patches was added, one after this instance stored a heart while it ran), a heart, a rank and
// a delete (another instance having stored the library since), taking in another instance's
// write, a save, the sort menu's choice, an instance's start, the browser's opening, and the
// rename of a collection holding a quarter of the patches.
//
// The cases run the message loop as the host does: the library's thread finishes its jobs there,
// and the browser rebuilds from there what the library told it, so every finish is the message
// thread's time. The case's time is that wall time; "cpu_s" the message thread's processor time
// (what it spent whatever else the machine runs); "task_s" the Refresh's task thread (its scan
// alone in "scan_s") or, for a write, a take-in or a save, the time the library's thread worked
// while the message thread waited for nothing; "lists_s", "tags_s" and "export_s" the share of
// the library panel's lists, the save panel's tag lists and the export list ("task_s" of a rename:
// its task and the library's thread; "syncs" the times it asked the system to push files to the
// disk). The target: at most 0.25 s at 20,000 patches and at most
// 2.3 times more per doubling.
//
// The patch files are full-size copies of a factory patch under names in no particular order, 50
// to a folder, spread over VELLIX_BENCH_LIBRARY_COLLECTIONS collections (1,000 unless set; 10 to
// 1,000 is what users have), with 30 categories, three of 60 types and two of 40 timbres each;
// the rename's library is written apart, every fourth patch in the collection it renames.
// They are written once per size into a temporary folder, which is removed at the end. Sizes:
// VELLIX_BENCH_LIBRARY_SIZES (5000,10000,20000,50000 unless set); repetitions of the cases that
// need no scan: VELLIX_BENCH_REPETITIONS (5 unless set).

#include "LibraryBench.h"
#include "browser/LibraryFilterModel.h"
#include "browser/PatchMetadataActions.h"
#include "browser/SaveFormModel.h"
#include "browser/VOReze_UPB_AlertManager.h"
#include "browser/VOReze_UPB_ImpExp_Collection.h"
#include "patchlibrary/AtomicFileWrite.h"
#include "patchlibrary/CollectionRename.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "patchlibrary/PatchFileReader.h"
#include "patchlibrary/PatchLibraryPaths.h"
#include "patchlibrary/PerUserBrowserState.h"
#include "patchlibrary/VOReze_UPB_MDL_Manager.h"
#include "support/FakeListSelection.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace
{
using vellix::bench::Clock;
using vellix::bench::secondsSince;
using vellix::bench::threadSeconds;

/** What the message thread spends on the parts of one case that it adds up, wall time and
    processor time, and the message loop turned as the host turns it. */
struct MessageThreadTime : vellix::bench::TimedParts
{
    /** One turn of the loop; only a busy one counts (see turnMessageLoop). */
    void turn()
    {
        if (const auto t = vellix::bench::turnMessageLoop(); t.busy)
        {
            wall += t.wall;
            cpu += t.cpu;
        }
    }

    /** Turns the loop until the condition holds, waiting off the clock between turns as an
        idle message thread waits; the time the message thread waited for nothing but the
        library's thread is `waited`. */
    void pumpUntil (const std::function<bool()>& done)
    {
        const auto start = Clock::now();
        const auto busyBefore = wall;

        while (! done())
        {
            turn();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        waited += secondsSince (start) - (wall - busyBefore);
    }

    /** Turns the loop while the job runs on a thread of its own, as a Refresh's task runs
        while the host's interface goes on (a JUCE thread, as the task's: the library's walks
        know by it that no one waits for them); returns the job's wall time. */
    double whileOnItsOwnThread (std::function<void()> job)
    {
        struct JobThread : juce::Thread
        {
            explicit JobThread (std::function<void()> j)
                : juce::Thread ("job")
                , job (std::move (j))
            {
            }

            void run() override
            {
                const auto start = Clock::now();
                job();
                taken = secondsSince (start);
                done = true;
            }

            std::function<void()> job;
            double taken = 0.0;
            std::atomic<bool> done { false };
        } thread (std::move (job));

        thread.startThread();
        pumpUntil ([&thread]
                   { return thread.done.load(); });
        thread.waitForThreadToExit (-1);
        return thread.taken;
    }

    /** The library's jobs still posted (a view let go of, a reload) are finished: the loop
        turns until none delivered more than a trifle (a timer's tick) for a while, half as long
        as the library's thread has worked in this case, so a reload it began comes in, though
        never more than half a second; whatever is left then is finished at once, its processor
        time counted (waiting for the library's thread is no work of the message thread's). */
    void settle (VOReze_UPB_MDL_Manager& manager)
    {
        const auto start = Clock::now();
        const auto busyBefore = wall;
        const auto quietFor = juce::jlimit (0.05, 0.5, waited * 0.5);
        auto lastBusy = start;
        auto busyUntilLast = wall;

        while (secondsSince (lastBusy) < quietFor)
        {
            const auto before = wall;
            turn();

            if (wall - before > 1.0e-3)
            {
                lastBusy = Clock::now();
                busyUntilLast = wall;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        waited += std::chrono::duration<double> (lastBusy - start).count() - (busyUntilLast - busyBefore);

        const auto cpuStart = threadSeconds();
        manager.finishBackgroundWork();
        const auto left = threadSeconds() - cpuStart;
        wall += left;
        cpu += left;
    }

    /** The case's time is the wall time; "cpu_s" the processor time. */
    void report (benchmark::State& state) const
    {
        state.SetIterationTime (wall);
        state.counters["cpu_s"] = cpu;
    }

    double waited = 0.0;
};

/** Runs a job on a thread of its own, the loop turning meanwhile, where no case is timed (the
    library written once); returns the job's wall time. */
double onItsOwnThread (std::function<void()> job)
{
    MessageThreadTime unused;
    return unused.whileOnItsOwnThread (std::move (job));
}

using vellix::bench::patchesPerFolder;

/** The text of a factory patch, its name, collection and tags made into placeholders. */
juce::String patchTemplate()
{
    static const auto text = []
    {
        return vellix::bench::patchTemplate()
            .replace ("category=\"Basses\"", "category=\"%CAT%\"")
            .replace ("types=\"Mono,Legato,Glide,Dynamic,\"", "types=\"%TYPES%\"")
            .replace ("timbres=\"Resonant,Aggressive,Dirty,\"", "timbres=\"%TIMBRES%\"")
            .replace ("favourite=\"0\"", "favourite=\"%FAV%\"")
            .replace ("alpha=\"3\"", "%ALPHA%");
    }();

    return text;
}

/** A patch name as users give them: words and a number, in no order the folders have. */
juce::String patchName (const juce::String& prefix, int i, int count)
{
    static const char* const adjectives[] = { "warm", "Dark", "bright", "Soft", "hard", "Wide", "thin", "Big", "Glass", "acid", "Deep", "lush" };
    static const char* const nouns[] = { "Pad", "bass", "Lead", "pluck", "Keys", "brass", "Strings", "sweep", "Arp", "drone", "Bell", "Choir" };

    // 7919 is prime and divides no size, so every number comes once.
    const auto n = (int) (((juce::int64) i * 7919) % count);
    return prefix + " " + adjectives[n % 12] + " " + nouns[(n / 12) % 12] + " " + juce::String (n);
}

int collectionsAsked()
{
    const auto* asked = std::getenv ("VELLIX_BENCH_LIBRARY_COLLECTIONS");
    return asked != nullptr ? juce::jmax (1, juce::String (asked).getIntValue()) : 1000;
}

/** With `quarter`, every fourth patch is in that collection instead (the draws stay the same). */
void writePatches (const juce::File& folder, const juce::String& prefix, int count, int collections, const juce::String& quarter = {})
{
    const auto text = patchTemplate();
    juce::Random random (count + collections);

    const auto collectionOf = [&quarter] (int i, int drawn)
    { return quarter.isNotEmpty() && i % 4 == 0 ? quarter : "Collection " + juce::String (drawn); };

    for (int i = 0; i < count; ++i)
    {
        const auto name = patchName (prefix, i, count);
        const auto sub = folder.getChildFile (prefix + " " + juce::String (i / patchesPerFolder).paddedLeft ('0', 4));
        sub.createDirectory();

        juce::StringArray types, timbres;

        for (int t = 0; t < 3; ++t)
            types.addIfNotAlreadyThere ("Type " + juce::String (random.nextInt (60)));

        for (int t = 0; t < 2; ++t)
            timbres.addIfNotAlreadyThere ("Timbre " + juce::String (random.nextInt (40)));

        sub.getChildFile (name + ".xml")
            .replaceWithText (text.replace ("%NAME%", name)
                                  .replace ("%COLL%", collectionOf (i, random.nextInt (collections)))
                                  .replace ("%CAT%", "Category " + juce::String (random.nextInt (30)))
                                  .replace ("%TYPES%", types.joinIntoString (",") + ",")
                                  .replace ("%TIMBRES%", timbres.joinIntoString (",") + ",")
                                  .replace ("%FAV%", random.nextInt (5) == 0 ? "1" : "0")
                                  .replace ("%ALPHA%", random.nextInt (10) == 0 ? "alpha=\"" + juce::String (random.nextInt (10)) + "\"" : juce::String()));
    }
}

/** One library of `size` user patches, and a folder of as many more that a case puts into the
    User folder and takes out again. */
struct Library
{
    /** With `quarterCollection`, every fourth User patch is in that collection, and no folder
        is written to be added. */
    Library (int size, int collectionCount, const juce::String& quarterCollection = {})
        : patches (size)
        , collections (collectionCount)
        , quarter (quarterCollection)
    {
        vellix::bench::useLibraryRoot (root);
        writePatches (user, "User", size, collections, quarter);

        if (quarter.isEmpty())
            writePatches (addedAway, "Added", size, collections);

        // The stored library of all of them, as a Refresh leaves it.
        auto first = makeManager();
        first->populateVTFromFileAtStart();
        first->applyScan (scan (*first));
    }

    ~Library() { root.deleteRecursively(); }

    std::unique_ptr<VOReze_UPB_MDL_Manager> makeManager() { return vellix::bench::makeLibraryManager (undo, libraryFile, directories); }

    /** The Refresh's scan, as the browser's task runs it. */
    VOReze_UPB_MDL_Manager::ScanResult scanOnTask (VOReze_UPB_MDL_Manager& manager)
    {
        juce::Array<juce::File> working;
        std::function<bool (juce::File)> noLegacy;
        return manager.scanPatchFiles (nullptr, directories, working, noLegacy, manager.getWalksToGoOn());
    }

    /** The Refresh's scan on a task thread of its own. */
    VOReze_UPB_MDL_Manager::ScanResult scan (VOReze_UPB_MDL_Manager& manager)
    {
        VOReze_UPB_MDL_Manager::ScanResult result;
        onItsOwnThread ([&]
                        { result = scanOnTask (manager); });
        return result;
    }

    const int patches, collections;
    const juce::String quarter;
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vellix-bench-library", {});
    juce::File user = PatchLibraryPaths::getUserPatchFolder (root);
    juce::File addedAway = root.getChildFile ("Added away");
    juce::File addedIn = user.getChildFile ("Added");
    juce::File libraryFile = PatchLibraryPaths::getLibraryFile (root);
    juce::Array<juce::File> directories = PatchLibraryPaths::getDefaultDirectories (root);
    juce::UndoManager undo;
};

/** The library written last: one size is kept at a time. */
std::unique_ptr<Library>& heldLibrary()
{
    static std::unique_ptr<Library> library;
    return library;
}

/** The library of this size, written once. */
Library& libraryOf (int size, int collections, const juce::String& quarter = {})
{
    auto& library = heldLibrary();

    if (library == nullptr || library->patches != size || library->collections != collections || library->quarter != quarter)
    {
        library.reset();
        library = std::make_unique<Library> (size, collections, quarter);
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

/** The browser without its display, on one instance's library: what it shows of the index
    (the library panel's lists, the save panel's form and four tag lists, the collections
    offered for export), rebuilt where the browser rebuilds them, and what it does as the
    library tells it something. Message thread. */
struct Browser : private VOReze_UPB_MDL_Manager::Listener, private juce::AsyncUpdater
{
    /** As the browser opens: the panels built on the index, and, shown, it takes in what
        other instances stored. */
    explicit Browser (VOReze_UPB_MDL_Manager& m)
        : manager (m)
    {
        for (int c = 0; c < LibraryFilterModel::numFilterColumns; ++c)
        {
            auto& column = model.getColumn ((LibraryFilterModel::Column) c);
            selections[(size_t) c] = std::make_unique<vellix::test::FakeListSelection> ([&column]
                                                                                         { return column.getNumRows(); },
                                                                                         [&column] (int row)
                                                                                         { column.selectedRowsChanged (row); },
                                                                                         true);
            column.setSelection (selections[(size_t) c].get());
        }

        const std::array<TagEditListModel*, 4> tagLists { &form.collection, &form.category, &form.types, &form.timbres };

        for (size_t i = 0; i < tagLists.size(); ++i)
        {
            auto& list = *tagLists[i];
            tagSelections[i] = std::make_unique<vellix::test::FakeListSelection> ([&list]
                                                                                  { return list.getNumRows(); },
                                                                                  [&list] (int row)
                                                                                  { list.selectedRowsChanged (row); },
                                                                                  i >= 2);
            list.setSelection (tagSelections[i].get());
        }

        model.restoreState();
        updatePatches();
        rebuildTags();
        form.restore (guiProperties->getChildWithName (PerUserBrowserState::IDs::IVT_State));
        rebuildExportList();
        manager.listeners.add (this);
        manager.takeInInBackground();
    }

    ~Browser() override
    {
        cancelPendingUpdate();
        manager.listeners.remove (this);
    }

    /** The library panel's lists from the index. */
    void updatePatches()
    {
        lists += timed ([this]
                        { model.setLibrary (manager.libraryTree); });
    }

    void rebuildTags (bool keepFormTags = false)
    {
        tags += timed ([this, keepFormTags]
                       { form.setSaveMenuVTs (manager.libraryTree, keepFormTags); });
    }

    void rebuildExportList()
    {
        exports += timed ([this]
                          { exportPanel.populateList(); });
    }

    /** What the end of a Refresh, or what another instance stored taken in, rebuilds. */
    void rebuildAll()
    {
        updatePatches();
        lists += timed ([this]
                        { model.getColumn (LibraryFilterModel::collectionColumn).setToValue (0, true); });
        rebuildTags();
        rebuildExportList();
    }

    /** The patch column's delete: the entry's file to the trash (here: deleted). */
    void deletePatch (const juce::String& name)
    {
        manager.removePatches ({ name }, true, [] (const juce::File& f)
                               { return f.deleteFile(); });
    }

    /** A heart or a rank clicked in the patch column: the patch's own file rewritten, the index
        and the list following, the library stored on the library's thread. */
    void changeMetadata (const juce::String& name, const juce::Identifier& key, const juce::var& value)
    {
        const auto file = manager.locatePatchFile (name);
        jassert (file != juce::File());
        const auto written = PatchMetadataActions::rewritePatchFile (file.getFullPathName(), key, value);
        jassert (written == name);
        PatchMetadataActions::updateFirstNamed (manager.libraryTree, written, key, value);
        model.refreshPatchList();
        manager.storeInBackground();
    }

    static double timed (const std::function<void()>& work)
    {
        const auto start = Clock::now();
        work();
        return secondsSince (start);
    }

    void report (benchmark::State& state) const
    {
        state.counters["lists_s"] = lists;
        state.counters["tags_s"] = tags;
        state.counters["export_s"] = exports;
    }

    VOReze_UPB_MDL_Manager& manager;
    std::shared_ptr<juce::ValueTree> guiProperties = std::make_shared<juce::ValueTree> (PerUserBrowserState::createDefaultGuiProperties());
    LibraryFilterModel model { guiProperties, std::make_shared<juce::ValueTree> (PerUserBrowserState::createDefaults ({})), { "Init" } };
    SaveFormModel form;
    juce::Component window;
    VOReze_UPB_AlertManager alerts { window };
    VOReze_UPB_ImpExp_Collection exportPanel { &manager, manager.libraryFile, *manager.directories, alerts };
    std::array<std::unique_ptr<vellix::test::FakeListSelection>, LibraryFilterModel::numFilterColumns> selections;
    std::array<std::unique_ptr<vellix::test::FakeListSelection>, 4> tagSelections;
    double lists = 0.0, tags = 0.0, exports = 0.0;
    int storesEnded = 0, changesTakenIn = 0;
    bool refreshEnding = false;

private:
    // The library panel and the save panel as the browser has them listen.
    void nodeRemoved (juce::ValueTree&) override
    {
        manager.storeInBackground (true);
        updatePatches();
        // The form keeps its tags: it still shows the patch that plays.
        rebuildTags (true);
    }

    void nodeSelected (juce::ValueTree& entry) override
    {
        if ((bool) entry[selectedID])
            form.patchSelected (entry);
    }

    void entriesChangedElsewhere() override
    {
        changedElsewhere = true;
        triggerAsyncUpdate();
    }

    void storeEnded (bool) override { ++storesEnded; }

    void handleAsyncUpdate() override
    {
        // A Refresh's end rebuilds once, when the library holds all it found.
        if (! std::exchange (changedElsewhere, false) || refreshEnding)
            return;

        rebuildAll();
        ++changesTakenIn;
    }

    bool changedElsewhere = false;
};

/** An instance started on the stored library with its browser open: what the opening did is
    finished and left out of what the case adds up. */
struct Opened
{
    explicit Opened (Library& lib)
        : manager (lib.makeManager())
    {
        manager->populateVTFromFileAtStart();
        browser = std::make_unique<Browser> (*manager);
        MessageThreadTime opening;
        opening.settle (*manager);
        browser->lists = browser->tags = browser->exports = 0.0;
    }

    std::unique_ptr<VOReze_UPB_MDL_Manager> manager;
    std::unique_ptr<Browser> browser;
};

enum class RefreshCase
{
    first,
    unchanged,
    folderAdded,
    afterOwnStore
};

void BM_RefreshEnd (benchmark::State& state, RefreshCase which)
{
    auto& lib = libraryOf ((int) state.range (0), (int) state.range (1));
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

        Opened opened (lib);
        auto& manager = opened.manager;
        auto& browser = *opened.browser;

        // As the browser runs it: the message thread takes what the task needs as the Refresh
        // begins, the task thread scans and prepares the index while the loop turns, the
        // message thread puts it in place and rebuilds what shows it.
        MessageThreadTime message;
        VOReze_UPB_MDL_Manager::RefreshStart start;
        message.add ([&]
                     { start = manager->beginRefresh(); });

        VOReze_UPB_MDL_Manager::ScanResult scanned;
        const auto scanSeconds = message.whileOnItsOwnThread ([&]
                                                              { scanned = lib.scanOnTask (*manager); });

        // A heart clicked while the Refresh runs, stored before its task stores: the Refresh's
        // end takes in what it stored over this instance's store.
        MessageThreadTime heart;
        const auto entry = manager->libraryTree.getChild (lib.patches / 3);
        const auto heartFile = juce::File (entry[pathID].toString());
        juce::MemoryBlock heartBytes;

        if (which == RefreshCase::afterOwnStore)
        {
            heartFile.loadFileAsData (heartBytes);
            heart.add ([&]
                       { browser.changeMetadata (entry[nameID].toString(), favID, 1); });
            heart.pumpUntil ([&browser]
                             { return browser.storesEnded > 0; });
        }

        VOReze_UPB_MDL_Manager::Refreshed refreshed;
        const auto taskSeconds = scanSeconds + message.whileOnItsOwnThread ([&]
                                                                            { refreshed = manager->prepareRefresh (std::move (start), std::move (scanned)); });

        // As the browser ends it: its lists wait for what the library's thread still puts in.
        message.add ([&]
                     {
                         manager->finishRefresh (std::move (refreshed));
                         browser.refreshEnding = true;
                         manager->whenBackgroundWorkDone ([&browser]
                                                          {
                                                              browser.refreshEnding = false;
                                                              browser.rebuildAll(); }); });
        message.settle (*manager);
        message.report (state);
        browser.report (state);
        state.counters["scan_s"] = scanSeconds;
        state.counters["task_s"] = taskSeconds;
        state.counters["entries"] = manager->libraryTree.getNumChildren();

        if (which == RefreshCase::afterOwnStore)
        {
            state.counters["heart_s"] = heart.wall;
            heartFile.replaceWithData (heartBytes.getData(), heartBytes.getSize());
        }

        if (which == RefreshCase::folderAdded)
            lib.addedIn.moveFileTo (lib.addedAway);
    }

    stored.restore();
}

/** An instance started on the stored library (put back first), its browser open, and another
    instance having stored a change of one entry since. */
struct StartedPair
{
    StartedPair (Library& lib, const StoredCopy& stored, int entry, const juce::Identifier& key, const juce::var& value)
    {
        stored.restore();
        mine = lib.makeManager();
        mine->populateVTFromFileAtStart();
        browser = std::make_unique<Browser> (*mine);
        MessageThreadTime opening;
        opening.settle (*mine);
        browser->lists = browser->tags = browser->exports = 0.0;

        auto other = lib.makeManager();
        other->populateVTFromFileAtStart();
        other->libraryTree.getChild (entry).setProperty (key, value, nullptr);
        other->writeToFile();
    }

    std::unique_ptr<VOReze_UPB_MDL_Manager> mine;
    std::unique_ptr<Browser> browser;
};

enum class WriteCase
{
    heart,
    rank,
    remove
};

/** This instance's change after another instance stored one of its own, as the browser makes
    it: the patch file and the list at the click, the library stored (merged with the other's
    write) on the library's thread and finished on the message thread, which takes in what the
    file took from the other and rebuilds what shows the index; after a delete, the lists and
    tag lists rebuilt at once and the library read back on the library's thread. */
void BM_WriteAfterChange (benchmark::State& state, WriteCase which)
{
    auto& lib = libraryOf ((int) state.range (0), (int) state.range (1));
    const StoredCopy stored (lib.libraryFile);

    for (auto _ : state)
    {
        StartedPair pair (lib, stored, 1, alphaID, 11);
        auto& browser = *pair.browser;
        const auto entry = pair.mine->libraryTree.getChild (lib.patches / 2);
        const auto name = entry[nameID].toString();
        const auto file = juce::File (entry[pathID].toString());
        juce::MemoryBlock fileBytes;
        file.loadFileAsData (fileBytes);

        MessageThreadTime message;
        message.add ([&]
                     {
                         if (which == WriteCase::heart)
                             browser.changeMetadata (name, favID, 1);
                         else if (which == WriteCase::rank)
                             browser.changeMetadata (name, alphaID, 7);
                         else
                             browser.deletePatch (name); });
        message.pumpUntil ([&browser]
                           { return browser.storesEnded > 0; });
        message.settle (*pair.mine);
        message.report (state);
        browser.report (state);
        state.counters["task_s"] = message.waited;
        state.counters["took_in"] = browser.changesTakenIn;
        file.replaceWithData (fileBytes.getData(), fileBytes.getSize());
    }

    stored.restore();
}

/** As the browser takes in another instance's write when it is shown: read and merged on the
    library's thread, put in place on the message thread, and what shows the index rebuilt. */
void BM_TakeInOthersWrite (benchmark::State& state)
{
    auto& lib = libraryOf ((int) state.range (0), (int) state.range (1));
    const StoredCopy stored (lib.libraryFile);

    for (auto _ : state)
    {
        StartedPair pair (lib, stored, 3, alphaID, 12);
        auto& browser = *pair.browser;

        MessageThreadTime message;
        message.add ([&]
                     { pair.mine->takeInInBackground(); });
        message.pumpUntil ([&browser]
                           { return browser.changesTakenIn > 0; });
        message.settle (*pair.mine);
        message.report (state);
        browser.report (state);
        state.counters["task_s"] = message.waited;
    }

    stored.restore();
}

/** A new patch saved into the User folder, as the browser's save writes it: the file written
    and read back, its entry put in, the library stored and reloaded on the library's thread,
    the patch selected, and the lists and tag lists rebuilt. */
void BM_Save (benchmark::State& state)
{
    auto& lib = libraryOf ((int) state.range (0), (int) state.range (1));
    const StoredCopy stored (lib.libraryFile);
    const auto name = juce::String ("Saved Patch");
    const auto target = lib.user.getChildFile (name + ".xml");
    const auto patch = juce::ValueTree::fromXml (patchTemplate()
                                                     .replace ("%NAME%", name)
                                                     .replace ("%COLL%", "User")
                                                     .replace ("%CAT%", "Category 1")
                                                     .replace ("%TYPES%", "Type 1,")
                                                     .replace ("%TIMBRES%", "Timbre 1,")
                                                     .replace ("%FAV%", "0")
                                                     .replace ("%ALPHA%", {}));

    for (auto _ : state)
    {
        stored.restore();
        Opened opened (lib);
        auto& manager = opened.manager;
        auto& browser = *opened.browser;

        MessageThreadTime message;
        double storeSeconds = 0.0;
        message.add ([&]
                     {
                         if (! PatchFile::writeFile (patch, target))
                             return;

                         const auto entry = VOReze_UPB_MDL_Manager::parsePatchMetadata (PatchFile::readFile (target), target.getFullPathName());
                         lib.undo.clearUndoHistory();
                         manager->putSavedEntry (entry);
                         storeSeconds = Browser::timed ([&]
                                                        { manager->storeInBackground (true); });
                         manager->selectPatch (name, true);
                         browser.updatePatches();
                         browser.rebuildTags(); });
        message.pumpUntil ([&browser]
                           { return browser.storesEnded > 0; });
        message.settle (*manager);
        message.report (state);
        browser.report (state);
        state.counters["store_s"] = storeSeconds;
        state.counters["entries"] = manager->libraryTree.getNumChildren();
        target.deleteFile();
    }

    stored.restore();
}

/** The sort menu's choices in turn, each re-sorting the listed patches from the order before
    it: the case's time is the slowest. */
void BM_SortChoice (benchmark::State& state)
{
    auto& lib = libraryOf ((int) state.range (0), (int) state.range (1));

    for (auto _ : state)
    {
        Opened opened (lib);
        auto& browser = *opened.browser;

        double slowest = 0.0;

        for (const auto& [id, counter] : { std::pair { 1, "atoz_s" }, std::pair { 2, "ztoa_s" }, std::pair { 3, "fav_s" }, std::pair { 4, "alpha_s" } })
        {
            MessageThreadTime choice;
            const auto taken = choice.add ([&browser, id = id]
                                           { browser.model.setSortId (id); });
            state.counters[counter] = taken;
            slowest = juce::jmax (slowest, taken);
        }

        state.SetIterationTime (slowest);
    }
}

/** A collection holding a quarter of the patches renamed, as the browser renames the one it
    shows chosen: the rename's start, its task rewriting the patch files while the loop turns, the
    library taking the new name and storing it, and, as the browser hears of the end, the lists
    rebuilt with the collection chosen under its new name and the save panel's tag lists. */
void BM_RenameQuarter (benchmark::State& state)
{
    const juce::String oldName ("Quarter"), newName ("Renamed");
    auto& lib = libraryOf ((int) state.range (0), (int) state.range (1), oldName);
    const StoredCopy stored (lib.libraryFile);

    // What the browser does as it hears that the rename ended.
    struct Follower : CollectionRename::Listener
    {
        explicit Follower (Browser& b)
            : browser (b)
        {
        }

        void collectionRenamed (const CollectionRename& rename) override
        {
            const auto& outcome = rename.getOutcome();

            if (browser.manager.libraryTree.getChildWithProperty (collectionID, outcome.newName).isValid())
                browser.model.renameChosenCollection (outcome.oldName, outcome.newName);

            browser.updatePatches();
            browser.rebuildTags();
            ++heard;
        }

        Browser& browser;
        int heard = 0;
    };

    for (auto _ : state)
    {
        // Each run renames the collection of the stored library again: a patch file is rewritten
        // whatever collection it holds.
        stored.restore();
        Opened opened (lib);
        auto& manager = opened.manager;
        auto& browser = *opened.browser;
        auto& collections = browser.model.getColumn (LibraryFilterModel::collectionColumn);
        collections.setToValue (collections.findRow (oldName), true);
        browser.lists = 0.0;

        CollectionRename rename (*manager, browser.guiProperties);
        Follower follower (browser);
        rename.listeners.add (&follower);

        MessageThreadTime message;
        const auto syncsBefore = AtomicFileWrite::syncCalls();
        message.add ([&]
                     { rename.start (newName, oldName); });
        message.pumpUntil ([&rename]
                           { return ! rename.isRunning(); });
        message.settle (*manager);
        message.report (state);
        browser.report (state);
        state.counters["task_s"] = message.waited;
        state.counters["renamed"] = (double) rename.getResult().renamedPaths.size();
        state.counters["syncs"] = (double) (AtomicFileWrite::syncCalls() - syncsBefore);
        state.counters["heard"] = follower.heard;
        rename.listeners.remove (&follower);
    }

    stored.restore();
}

void BM_Start (benchmark::State& state)
{
    auto& lib = libraryOf ((int) state.range (0), (int) state.range (1));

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

/** The browser opened on a started instance: its panels built from the index, and what it
    takes in as it is shown (nothing: no one stored since). */
void BM_OpenBrowser (benchmark::State& state)
{
    auto& lib = libraryOf ((int) state.range (0), (int) state.range (1));

    for (auto _ : state)
    {
        auto manager = lib.makeManager();
        manager->populateVTFromFileAtStart();
        MessageThreadTime message;
        std::unique_ptr<Browser> browser;
        message.add ([&]
                     { browser = std::make_unique<Browser> (*manager); });
        message.settle (*manager);
        message.report (state);
        browser->report (state);
    }
}

} // namespace

// One size after the other, every case at each, so that each size's files are written once.
int main (int argc, char** argv)
{
    // The message loop the browser's work finishes on: this thread's, as the host's.
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    const auto all = vellix::bench::librarySizesAsked ({ 5000, 10000, 20000, 50000 });

    const auto collections = collectionsAsked();

    // A case whose run costs a scan of the library runs once; the others as many times as
    // asked (VELLIX_BENCH_REPETITIONS, 5 unless set), their median reported, since one run on a
    // machine shared with others varies by half.
    const auto repetitions = vellix::bench::repetitionsAsked (5);

    for (const auto size : all)
    {
        const auto once = [size, collections] (const std::string& name, auto&& function)
        {
            return benchmark::RegisterBenchmark (name.c_str(), function)
                ->Args ({ size, collections })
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
        once ("RefreshEnd_AfterOwnStore", [] (benchmark::State& s)
              { BM_RefreshEnd (s, RefreshCase::afterOwnStore); });
        add ("WriteAfterHeart", [] (benchmark::State& s)
             { BM_WriteAfterChange (s, WriteCase::heart); });
        add ("WriteAfterRank", [] (benchmark::State& s)
             { BM_WriteAfterChange (s, WriteCase::rank); });
        add ("WriteAfterDelete", [] (benchmark::State& s)
             { BM_WriteAfterChange (s, WriteCase::remove); });
        add ("TakeInOthersWrite", BM_TakeInOthersWrite);
        add ("Save", BM_Save);
        add ("SortChoice", BM_SortChoice);
        add ("Start", BM_Start);
        add ("OpenBrowser", BM_OpenBrowser);
        // Last: its library is written for it.
        add ("RenameQuarter", BM_RenameQuarter);
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    heldLibrary().reset();
    return 0;
}
