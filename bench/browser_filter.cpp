// The browser's filtering over a library of 5,000 patches: a keystroke in the search box, a
// click in the collection column (which relists every column to its right) and a types
// choice in AND mode. Each must finish well inside one 60 Hz frame (16.7 ms).
//
// The lists rebuilt from a library of 20,000 and 50,000 patches, as at the end of a Refresh:
// the first time, and again after a few patches were renamed. These run on the host's
// message thread and must grow linearly with the library.
//
// Also at 5,000-50,000 patches: the save panel's four tag lists rebuilt from the library (at
// the end of every Refresh, a delete, a save and on opening), and a choice in the sort menu.

#include "browser/LibraryFilterModel.h"
#include "browser/SaveFormModel.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PerUserBrowserState.h"
#include "support/FakeListSelection.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>

namespace
{
using Column = LibraryFilterModel::Column;

juce::ValueTree makeLibrary (int numPatches)
{
    juce::Random random (42);
    juce::ValueTree library (MetadataLibraryID);

    for (int i = 0; i < numPatches; ++i)
    {
        juce::ValueTree entry (MdlChildID);
        entry.setProperty (nameID, "Patch " + juce::String (i), nullptr);
        entry.setProperty (pathID, "/patches/Patch " + juce::String (i) + ".xml", nullptr);
        entry.setProperty (collectionID, "Collection " + juce::String (random.nextInt (20)), nullptr);
        entry.setProperty (categoryID, "Category " + juce::String (random.nextInt (30)), nullptr);
        entry.setProperty (favID, random.nextInt (5) == 0 ? "1" : "0", nullptr);

        for (int t = 0; t < 3; ++t)
            entry.setProperty ("types" + juce::String (t), "Type " + juce::String (random.nextInt (40)), nullptr);

        for (int t = 0; t < 2; ++t)
            entry.setProperty ("timbres" + juce::String (t), "Timbre " + juce::String (random.nextInt (30)), nullptr);

        if (random.nextInt (10) == 0)
            entry.setProperty (alphaID, random.nextInt (100), nullptr);

        library.appendChild (entry, nullptr);
    }

    return library;
}

/** Names in no particular order, as a user's library holds them: words, numbers, cases. */
juce::ValueTree makeVariedLibrary (int numPatches)
{
    static const char* const adjectives[] = { "warm", "Dark", "bright", "Soft", "hard", "Wide", "thin", "Big", "Glass", "acid", "Deep", "lush" };
    static const char* const nouns[] = { "Pad", "bass", "Lead", "pluck", "Keys", "brass", "Strings", "sweep", "Arp", "drone", "Bell", "Choir" };

    auto library = makeLibrary (numPatches);
    juce::Random random (7);

    for (auto entry : library)
    {
        const auto name = juce::String (adjectives[random.nextInt (12)]) + " " + nouns[random.nextInt (12)] + " " + juce::String (random.nextInt (numPatches));
        entry.setProperty (nameID, name, nullptr);
        entry.setProperty (pathID, "/patches/" + name + ".xml", nullptr);
    }

    return library;
}

struct Browser
{
    explicit Browser (juce::ValueTree libraryToUse = makeLibrary (5000))
        : library (std::move (libraryToUse))
    {
        for (int c = 0; c < LibraryFilterModel::numFilterColumns; ++c)
        {
            auto& column = model.getColumn ((Column) c);
            selections[(size_t) c] = std::make_unique<vellix::test::FakeListSelection> (
                [&column]
                { return column.getNumRows(); },
                [&column] (int row)
                { column.selectedRowsChanged (row); },
                true);
            column.setSelection (selections[(size_t) c].get());
        }

        model.setLibrary (library);
    }

    void click (Column c, const juce::String& name, bool command = false)
    {
        const auto row = model.getColumn (c).findRow (name);
        const auto mods = command ? juce::ModifierKeys (juce::ModifierKeys::commandModifier) : juce::ModifierKeys();
        selections[(size_t) c]->selectRowsBasedOnModifierKeys (row, mods, false);
        model.getColumn (c).rowClicked (row, mods);
    }

    juce::ValueTree library;
    std::shared_ptr<juce::ValueTree> gui = std::make_shared<juce::ValueTree> (PerUserBrowserState::createDefaultGuiProperties());
    std::shared_ptr<juce::ValueTree> perUser = std::make_shared<juce::ValueTree> (PerUserBrowserState::createDefaults ({}));
    LibraryFilterModel model { gui, perUser, { "Init" } };
    std::array<std::unique_ptr<vellix::test::FakeListSelection>, LibraryFilterModel::numFilterColumns> selections;
};

void reportFrameShare (benchmark::State& state)
{
    // Seconds per iteration over a 60 Hz frame, in percent.
    state.counters["frame%"] = benchmark::Counter (1.0 / 6000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SearchKeystroke (benchmark::State& state)
{
    Browser browser;
    int i = 0;

    for (auto _ : state)
        browser.model.setSearchText ((i++ & 1) != 0 ? "patch 1" : "patch 12");

    benchmark::DoNotOptimize (browser.model.patchTree.getNumChildren());
    reportFrameShare (state);
}

void BM_CollectionClick (benchmark::State& state)
{
    Browser browser;
    int i = 0;

    for (auto _ : state)
        browser.click (Column::collectionColumn, (i++ & 1) != 0 ? "ALL" : "Collection 3");

    reportFrameShare (state);
}

void BM_TypesAndChoice (benchmark::State& state)
{
    Browser browser;
    browser.model.setAndMode (Column::typesColumn, true);
    int i = 0;

    for (auto _ : state)
    {
        browser.click (Column::typesColumn, "Type " + juce::String (i++ % 40));
        browser.click (Column::typesColumn, "Type 7", true);
    }

    reportFrameShare (state);
}

void BM_WholeLibraryRebuild (benchmark::State& state)
{
    Browser browser;

    for (auto _ : state)
        browser.model.setLibrary (browser.library);

    reportFrameShare (state);
}
using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

void BM_SetLibraryFirst (benchmark::State& state)
{
    const auto library = makeVariedLibrary ((int) state.range (0));

    for (auto _ : state)
    {
        Browser browser { juce::ValueTree (MetadataLibraryID) };
        const auto start = Clock::now();
        browser.model.setLibrary (library);
        state.SetIterationTime (secondsSince (start));
    }
}

void BM_SetLibraryFewRenamed (benchmark::State& state)
{
    Browser browser { makeVariedLibrary ((int) state.range (0)) };
    const auto numPatches = browser.library.getNumChildren();
    int round = 0;

    for (auto _ : state)
    {
        // Five patches renamed since the last call, spread over the library.
        ++round;

        for (int i = 0; i < 5; ++i)
        {
            auto entry = browser.library.getChild ((i * 7919 + round * 104729) % numPatches);
            entry.setProperty (nameID, "Renamed " + juce::String (round) + "-" + juce::String (i), nullptr);
        }

        const auto start = Clock::now();
        browser.model.setLibrary (browser.library);
        state.SetIterationTime (secondsSince (start));
    }
}
/** A library with as many collections as asked, 20 categories and a few types and timbres a
    patch, in mixed case, some slots blank. */
juce::ValueTree makeTaggedLibrary (int numPatches, int numCollections)
{
    auto library = makeVariedLibrary (numPatches);
    juce::Random random (11);

    for (auto entry : library)
    {
        const auto c = random.nextInt (numCollections);
        entry.setProperty (collectionID, ((c & 1) != 0 ? "collection " : "Collection ") + juce::String (c), nullptr);
        entry.setProperty (categoryID, "Category " + juce::String (random.nextInt (20)), nullptr);

        for (int t = 0; t < 4; ++t)
            entry.setProperty ("types" + juce::String (t), t == 2 ? juce::String() : "Type " + juce::String (random.nextInt (60)), nullptr);

        for (int t = 0; t < 3; ++t)
            entry.setProperty ("timbres" + juce::String (t), "Timbre " + juce::String (random.nextInt (40)), nullptr);
    }

    return library;
}

struct SaveForm
{
    SaveForm()
    {
        for (auto* list : { &form.collection, &form.category, &form.types, &form.timbres })
        {
            selections.push_back (std::make_unique<vellix::test::FakeListSelection> (
                [list]
                { return list->getNumRows(); },
                [list] (int row)
                { list->selectedRowsChanged (row); },
                list->limitSelections));
            list->setSelection (selections.back().get());
        }
    }

    SaveFormModel form { { "Collection 0", "Collection 1" } };
    std::vector<std::unique_ptr<vellix::test::FakeListSelection>> selections;
};

// Arguments: patches, collections.
void BM_SaveFormTagLists (benchmark::State& state)
{
    const auto library = makeTaggedLibrary ((int) state.range (0), (int) state.range (1));
    SaveForm save;
    save.form.setSaveMenuVTs (library);

    // A patch's tags are picked, as when the panel shows one: they are chosen again each time.
    save.form.patchSelected (library.getChild (1));

    for (auto _ : state)
    {
        const auto start = Clock::now();
        save.form.setSaveMenuVTs (library);
        state.SetIterationTime (secondsSince (start));
    }

    state.counters["collections"] = (double) save.form.collection.getNumRows();
}

// Arguments: patches, the sort id chosen (from the one before it in the menu).
void BM_SortChoice (benchmark::State& state)
{
    Browser browser { makeVariedLibrary ((int) state.range (0)) };
    const auto sortId = (int) state.range (1);

    // Favourites and ranks changed by clicks since the list was built.
    for (int row = 0; row < browser.model.patchTree.getNumChildren(); row += 13)
        browser.model.patchTree.getChild (row).setProperty (favID, (row & 1) != 0 ? 1 : 0, nullptr);

    for (auto _ : state)
    {
        browser.model.setSortId (sortId == 1 ? 4 : sortId - 1);
        const auto start = Clock::now();
        browser.model.setSortId (sortId);
        state.SetIterationTime (secondsSince (start));
    }
}
} // namespace

BENCHMARK (BM_SaveFormTagLists)
    ->ArgsProduct ({ { 5000, 20000, 50000 }, { 10, 1000 } })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SortChoice)
    ->ArgsProduct ({ { 5000, 20000, 50000 }, { 1, 2, 3, 4 } })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SetLibraryFirst)->Arg (20000)->Arg (50000)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SetLibraryFewRenamed)->Arg (20000)->Arg (50000)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SearchKeystroke)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CollectionClick)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TypesAndChoice)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WholeLibraryRebuild)->Unit (benchmark::kMillisecond);
