// What the message thread spends while the import/export page imports a collection file of
// 1,000 patches into the User folder and exports a collection of 1,000 into a collection file,
// at 5,000 to 50,000 user patches (VELLIX_BENCH_LIBRARY_SIZES lists others). The page is driven
// as a click drives it: its dialog answers at once with the file, and the message loop turns
// until the page has reported (the import's counts heard, the export's file in place and the
// page idle). Whatever runs on a thread of its own runs there meanwhile.
//
// A case's time is the message thread's busy processor time over its turns ("busy_s"); beside
// it "longest_s", the longest stretch the loop did not answer (one turn's wall time, the dialog's
// answer included), and "job_ms_per_patch", the processor time of every thread spent on the job
// (the message thread's busy turns and the other threads' time) per patch. The target at 20,000
// patches: never unanswered for more than 0.25 s, busy at most 0.5 s; the time per patch the
// same at every size.
//
// The patch files are full-size copies of a factory patch, 50 to a folder, three quarters in the
// User folder and a quarter in an extra listed folder; the User folder holds the collection of
// 1,000 that is exported. They are written once per size into a temporary folder, which is
// removed at the end; the imported files are removed after each case.

#include "LibraryBench.h"
#include "browser/VOReze_UPB_AlertManager.h"
#include "browser/VOReze_UPB_ImpExp_Collection.h"
#include "patchlibrary/CollectionFile.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchLibraryPaths.h"
#include "patchlibrary/VOReze_UPB_MDL_Manager.h"
#include "patchlibrary/ZD_GzipHandler.h"
#include "support/ScriptedFileServices.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>

namespace
{
using vellix::bench::patchTemplate;
using vellix::bench::processSeconds;

constexpr int transferred = 1000;
const juce::String thousand { "Thousand" }, imported { "Imported" };

/** The User folder holds the collection of 1,000 exported. */
struct Library : vellix::bench::StoredLibrary
{
    explicit Library (int size)
        : StoredLibrary ("vellix-bench-collections", size, [] (int i)
                         { return i < transferred ? thousand : "User " + juce::String (i % 40); })
    {
        // The file imported: 1,000 patches of a collection the library does not hold, named
        // as none of its patches is, so that every one is written.
        juce::ValueTree collection { VOReze_UPB_MDL_Manager::FileID };
        collection.setProperty (nameID, imported, nullptr);
        collection.setProperty (instrumentID, "Vellix", nullptr);
        const auto text = patchTemplate();

        for (int i = 0; i < transferred; ++i)
        {
            const auto name = "Import " + juce::String (i).paddedLeft ('0', 5);
            const auto xml = juce::parseXML (text.replace ("%NAME%", name).replace ("%COLL%", imported));
            collection.appendChild (juce::ValueTree::fromXml (*xml), nullptr);
        }

        const auto written = ZD_GzipHandler::writeValueTreeToFile (collection, importFile);
        jassertquiet (written);
    }

    /** The files an import wrote, and an export's file, go. */
    void undoTransfers()
    {
        for (const auto& file : user.findChildFiles (juce::File::findFiles, false, "Import *.xml"))
            file.deleteFile();

        exports.deleteRecursively();
        exports.createDirectory();
    }

    juce::File importFile = root.getChildFile ("Imported.VlZDCol");
    juce::File exports = root.getChildFile ("exports");
};

Library& libraryOf (int size)
{
    return vellix::bench::libraryOfSize<Library> (size);
}

/** The message thread's turns while a case runs: the longest, and the busy ones' processor time. */
struct Loop
{
    void add (double wall, double cpu)
    {
        longest = std::max (longest, wall);
        busy += cpu;
    }

    /** Turns the loop until `done`, then a little longer, so that what follows the end (the
        progress alert going, the report) is counted too. */
    template <typename Done>
    void turnUntil (Done&& done)
    {
        while (! done())
            take (vellix::bench::turnMessageLoop());

        const auto after = vellix::bench::Clock::now();

        while (vellix::bench::secondsSince (after) < 0.3)
            take (vellix::bench::turnMessageLoop());
    }

    void take (const vellix::bench::Turn& turn)
    {
        if (turn.busy)
            add (turn.wall, turn.cpu);
    }

    double longest = 0.0, busy = 0.0;
};

/** The import/export page on its own window, its dialogs answering at once. */
struct Page
{
    explicit Page (VOReze_UPB_MDL_Manager& manager)
        : panel (&manager, manager.libraryFile, *manager.directories, alerts, files)
    {
        window.setSize (800, 600);
        window.addAndMakeVisible (panel);
        panel.setBounds (0, 0, 400, 600);
        panel.populateList();
    }

    juce::Component window;
    VOReze_UPB_AlertManager alerts { window };
    vellix::test::ScriptedFiles files;
    VOReze_UPB_ImpExp_Collection panel;
};

void BM_Transfer (benchmark::State& state, bool importing)
{
    auto& lib = libraryOf ((int) state.range (0));

    for (auto _ : state)
    {
        auto manager = lib.start();
        auto page = std::make_unique<Page> (*manager);
        Loop loop;
        bool reported = false;
        const auto target = lib.exports.getChildFile (thousand + CollectionFile::getExtension());
        page->panel.onImportFinished = [&reported, &state] (int written, int invalid, int duplicates)
        {
            reported = true;
            state.counters["imported"] = written;
            state.counters["duplicates"] = duplicates + invalid;
        };

        const auto processStart = processSeconds();
        const auto messageStart = vellix::bench::threadSeconds();
        vellix::bench::TimedParts answer;

        // The click: the dialog answers within it, as the scripted one does.
        answer.add ([&]
                    {
                        if (importing)
                        {
                            page->files.nextChoice = lib.importFile;
                            page->panel.importCollection();
                        }
                        else
                        {
                            page->files.nextChoice = target;
                            page->panel.selectedCollection = thousand;
                            page->panel.exportCollection (true);
                        } });
        loop.add (answer.wall, answer.cpu);

        if (importing)
            loop.turnUntil ([&reported]
                            { return reported; });
        else
            loop.turnUntil ([&target]
                            { return target.existsAsFile(); });

        // The other threads' time, and the message thread's busy turns: what the job cost.
        const auto otherThreads = (processSeconds() - processStart) - (vellix::bench::threadSeconds() - messageStart);
        const auto job = otherThreads + loop.busy;

        page.reset();
        manager.reset();

        if (! importing)
            state.counters["exported"] = ZD_GzipHandler::getValueTreeFromFile (target).getNumChildren();

        lib.undoTransfers();

        state.SetIterationTime (loop.busy);
        state.counters["busy_s"] = loop.busy;
        state.counters["longest_s"] = loop.longest;
        state.counters["job_ms_per_patch"] = job * 1000.0 / transferred;
    }
}
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    juce::ScopedJuceInitialiser_GUI gui;

    const auto all = vellix::bench::librarySizesAsked ({ 5000, 10000, 20000, 50000 });

    for (const auto size : all)
    {
        const auto once = [size] (const std::string& name, auto&& function)
        { vellix::bench::registerAtSize (name + "/" + std::to_string (size), size, 1, function); };

        once ("ImportThousand", [] (benchmark::State& s)
              { BM_Transfer (s, true); });
        once ("ExportThousand", [] (benchmark::State& s)
              { BM_Transfer (s, false); });
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vellix::bench::heldLibrary<Library>().reset(); // the last size's files go
    return 0;
}
