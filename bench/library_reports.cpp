// What the message thread spends on the files a library scan could not index, at 1,000 to 20,000
// such files over 50 to 5,000 folders, and on the first start's merge of its background scan:
//
// - The reports at the end of a Refresh, as the browser makes them: the files sorted (those the
//   scan read as damaged patches of ours looked up among them), then a report a kind, each
//   fitted to the alert of the default editor at its normal text size. The files are another
//   program's presets spread over the folders inside the User folder, and a tenth of them
//   damaged patches of ours in as many folders outside it.
//   The target: at most 0.25 s for 20,000 files over 5,000 folders.
// - The start's merge of its background scan, at 5,000 to 50,000 patches of ours beside as many
//   presets of another program over a quarter as many folders, in the User folder alone (up to
//   the 20,000 one background walk meets whole) or shared by it and two extra folders, each
//   merged as its scan ends: the message thread's processor time in the turns of its loop that
//   had work, until the scan is in and the library's store of it has landed ("cpu_s", the
//   case's time), the longest of those turns ("longest_s"), and the processor time of the
//   library's own thread, where the store may run ("library_s"). The target: at most 0.25 s at
//   20,000 patches and at most 2.3 times more per doubling.

#include "LibraryBench.h"
#include "browser/LibraryReports.h"
#include "gui/VOReze_UPB_LookAndFeel.h"
#include "parameters/TimeUnit.h"
#include "parameters/VellixParameterLayout.h"
#include "patchlibrary/Kortan_PatchManager.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "patchlibrary/PatchLibraryPaths.h"
#include "patchlibrary/ZD_GzipHandler.h"
#include "support/HostProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

const juce::String otherProgramsPreset = "<Preset version=\"3\"><param id=\"cutoff\" value=\"0.5\"/></Preset>";

/** `count` presets of another program spread evenly over `folders` folders of `within`, their
    paths as long as a user's sorted collection's. */
std::vector<juce::File> writePresets (const juce::File& within, int count, int folders)
{
    std::vector<juce::File> files;
    files.reserve ((size_t) count);

    for (int i = 0; i < count; ++i)
    {
        const auto folder = within.getChildFile ("Another Synth Presets/Bank " + juce::String (i % folders).paddedLeft ('0', 4));
        const auto file = folder.getChildFile ("Preset " + juce::String (i).paddedLeft ('0', 5) + ".xml");

        if (i < folders)
            folder.createDirectory();

        file.replaceWithText (otherProgramsPreset);
        files.push_back (file);
    }

    return files;
}

/** A refresh's invalid files as the scan lists them: presets of another program inside the User
    folder, and every tenth file a damaged patch of ours outside it. */
struct InvalidFiles
{
    InvalidFiles (int count, int folders)
        : files (count)
        , folderCount (folders)
    {
        auto presets = writePresets (user, count - count / 10, folders);
        const auto away = writePresets (root.getChildFile ("Away"), count / 10, juce::jmax (1, folders / 10));

        damaged = away;
        invalid = std::move (presets);
        invalid.insert (invalid.end(), away.begin(), away.end());
    }

    ~InvalidFiles() { root.deleteRecursively(); }

    const int files, folderCount;
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vellix-bench-reports", {});
    juce::File user = root.getChildFile ("User Patches");
    std::vector<juce::File> invalid, damaged;
};

/** The files of this size, written once; one size is kept at a time. */
InvalidFiles& invalidFilesOf (int count, int folders)
{
    static std::unique_ptr<InvalidFiles> kept;

    if (kept == nullptr || kept->files != count || kept->folderCount != folders)
    {
        kept.reset();
        kept = std::make_unique<InvalidFiles> (count, folders);
    }

    return *kept;
}

void BM_RefreshReports (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto& files = invalidFilesOf ((int) state.range (0), (int) state.range (1));

    VOReze_UPB_LookAndFeel look;
    const juce::Rectangle<int> alert { 0, 0, 2429, 991 }; // the default editor's library panel, which alerts cover
    const LibraryReports::Fits fits = [&look, alert] (const juce::String& message)
    { return look.alertMessageFitsWhole (alert, message); };

    for (auto _ : state)
    {
        const auto start = Clock::now();
        const auto sorted = LibraryReports::sortInvalidFiles (files.invalid, files.damaged, files.user);
        const auto sortedAt = Clock::now();
        const auto reports = LibraryReports::notOfferedMessages (sorted, fits);
        benchmark::DoNotOptimize (reports);

        // The sort looks at each file on disk; the reports only compose and fit text.
        state.counters["sort_s"] = std::chrono::duration<double> (sortedAt - start).count();
        state.counters["reports_s"] = std::chrono::duration<double> (Clock::now() - sortedAt).count();
        state.counters["reports"] = reports.size();
    }
}

using vellix::bench::threadSeconds;

/** The processor time so far of this process's threads of this name (0 when there is none):
    Linux names each thread's clock by the thread's id. */
double threadSecondsOf (const juce::String& name)
{
    double seconds = 0.0;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        if (task.getChildFile ("comm").loadFileAsString().trim() != name)
            continue;

        const auto id = (clockid_t) task.getFileName().getIntValue();
        timespec used {};

        if (clock_gettime ((~id << 3) | 6, &used) == 0)
            seconds += (double) used.tv_sec + (double) used.tv_nsec * 1.0e-9;
    }

    return seconds;
}

/** The message thread's processor time in the turns of its loop that had work: each turn
    delivers a mark posted behind whatever waits, and one where the mark came alone, within a
    few microseconds, is the polling loop's own cost, which a host's loop, asleep until a
    message comes, does not have. */
struct BusyTurns
{
    void turn()
    {
        if (const auto t = vellix::bench::turnMessageLoop(); t.busy)
        {
            cpu += t.cpu;
            longest = juce::jmax (longest, t.cpu);
        }
    }

    double cpu = 0.0, longest = 0.0;
};

juce::ValueTree makePatch (const juce::String& name)
{
    juce::ValueTree metadata { metaDataID };

    for (const auto& id : { nameID, authorID, collectionID, notesID, categoryID, typesID, timbresID })
        metadata.setProperty (id, juce::String(), nullptr);

    metadata.setProperty (nameID, name, nullptr);
    metadata.setProperty (collectionID, "User", nullptr);
    metadata.setProperty (favID, "0", nullptr);
    metadata.setProperty (instrumentID, "Vellix", nullptr);

    juce::ValueTree patch { PatchFile::patchID };
    patch.appendChild (metadata, nullptr);
    patch.appendChild (juce::ValueTree { paramDataID }, nullptr);
    return patch;
}

/** A first start: no library file, an empty Factory folder, and `count` patches of ours beside as
    many presets of another program over `folders` folders, shared evenly by `directoryCount`
    folders the background scan walks: the User folder and extra folders the user added. One
    background walk meets a folder of up to 20,000 patches and presets whole (see
    PatchFolderWalk::backgroundEntries). */
struct FirstStart
{
    FirstStart (int count, int folders, int directoryCount)
        : files (count)
        , folderCount (folders)
    {
        vellix::bench::useLibraryRoot (root);
        ::setenv ("XDG_CONFIG_HOME", root.getChildFile ("home/.config").getFullPathName().toRawUTF8(), 1);
        directories = defaults;

        for (int d = 0; d < directoryCount; ++d)
        {
            const auto first = count * d / directoryCount;
            const auto inFolder = count * (d + 1) / directoryCount - first;
            const auto folder = d == 0 ? user : root.getChildFile ("More Patches " + juce::String (d));

            if (d > 0)
                directories.add (folder);

            writePresets (folder, inFolder, juce::jmax (1, folders / directoryCount));

            for (int i = first; i < first + inFolder; ++i)
            {
                const auto name = "User " + juce::String (i).paddedLeft ('0', 5);
                const auto subfolder = folder.getChildFile ("Mine " + juce::String (i / 50).paddedLeft ('0', 4));
                subfolder.createDirectory();

                if (! PatchFile::writeFile (makePatch (name), subfolder.getChildFile (name + ".xml")))
                    throw std::runtime_error ("the patches could not be written");
            }
        }
    }

    ~FirstStart() { root.deleteRecursively(); }

    const int files, folderCount;
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vellix-bench-start", {});
    juce::File user = PatchLibraryPaths::getUserPatchFolder (root);
    juce::File libraryFile = PatchLibraryPaths::getLibraryFile (root);
    juce::File propertiesFile = root.getChildFile ("config/props.xml");
    juce::Array<juce::File> defaults = PatchLibraryPaths::getDefaultDirectories (root);
    juce::Array<juce::File> directories;
};

void BM_StartMergesBackgroundScan (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto count = (int) state.range (0);
    FirstStart start (count, count / 4, (int) state.range (1));

    zandrel::ohm::mppi::TimeUnit performanceUnit, lfoUnit, xmodUnit, delayUnit;
    juce::UndoManager undoManager;
    vellix::test::HostProcessor host (VellixParameterLayout::create ({ performanceUnit, lfoUnit, xmodUnit, delayUnit, {} }), &undoManager);

    for (auto _ : state)
    {
        start.libraryFile.deleteFile();
        start.propertiesFile.deleteFile();

        Kortan_PatchManager manager (host.state, start.directories, start.defaults, start.propertiesFile, start.libraryFile);
        auto& library = *manager.metadataLibrary;

        // The scan runs on its own thread; the loop turns idle until the message thread merges it.
        BusyTurns message;
        const auto end = juce::Time::getMillisecondCounter() + 600'000u;

        while ((library.libraryTree.getNumChildren() < count || library.invalidFiles.size() < (size_t) count)
               && juce::Time::getMillisecondCounter() < end)
        {
            message.turn();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        if (library.libraryTree.getNumChildren() < count)
        {
            state.SkipWithError ("the scan was not merged");
            break;
        }

        // The merge's store, wherever it runs, is part of the case: its finish comes back here.
        const auto cpuStart = threadSeconds();
        library.finishBackgroundWork();

        const auto cpu = message.cpu + threadSeconds() - cpuStart;
        state.SetIterationTime (cpu);
        state.counters["cpu_s"] = cpu;
        state.counters["longest_s"] = message.longest;
        state.counters["library_s"] = threadSecondsOf ("Library");
        state.counters["entries"] = library.libraryTree.getNumChildren();
        state.counters["invalid"] = (double) library.invalidFiles.size();
        state.counters["stored"] = ZD_GzipHandler::getValueTreeFromFile (start.libraryFile).getNumChildren();
    }
}
} // namespace

BENCHMARK (BM_RefreshReports)
    ->Args ({ 1000, 50 })
    ->Args ({ 1000, 1000 })
    ->Args ({ 5000, 1000 })
    ->Args ({ 20000, 1000 })
    ->Args ({ 20000, 5000 })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

BENCHMARK (BM_StartMergesBackgroundScan)
    ->ArgNames ({ "patches", "folders" })
    ->Args ({ 5000, 1 })
    ->Args ({ 10000, 1 })
    ->Args ({ 20000, 1 })
    ->Args ({ 5000, 3 })
    ->Args ({ 10000, 3 })
    ->Args ({ 20000, 3 })
    ->Args ({ 50000, 3 })
    ->UseManualTime()
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
