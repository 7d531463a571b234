/*
 * Drives LibraryFilterModel through FilterHarness over a small ValueTree library and checks what
 * it builds: the patch list, the tag rows each filter column offers, the stored choices and the
 * neighbour lookup. Most tests start from makeLibrary's seven entries under sort id 1. They then
 * set column choices, AND/OR modes and search text, and compare harness.patches() or
 * harness.rows() with exact name lists. The model keeps its choices, modes, sort id and search in
 * the harness's guiProperties and perUserState trees. Several tests therefore build a second
 * harness over the same or copied trees to check what a new model restores. After the library
 * changes, setLibrary is called again so the model rebuilds.
 */
#include "BrowserModelSupport.h"

#include "browser/ListboxSorter.h"

#include <functional>

using namespace vellix::test;
using Column = LibraryFilterModel::Column;

namespace
{
// makeEntry takes name, collection, category, types and timbres, then a favourite flag and a rank.
// The flag reaches favID and the rank reaches alphaID; Zap, given no rank, carries no alphaID. my
// bass and Pad 2 are the favourites, and Lead and pad 10 are ranked 0 and 1. Pad 2 and pad 10
// differ in case and in number, and Init Patch leaves its category empty.
juce::ValueTree makeLibrary()
{
    juce::ValueTree library (MetadataLibraryID);
    library.appendChild (makeEntry ("Init Patch", "Init", ""), nullptr);
    library.appendChild (makeEntry ("Deep Bass", "Factory", "Basses", { "Mono", "Analog" }, { "Dark" }), nullptr);
    library.appendChild (makeEntry ("Pad 2", "Factory", "Pads", { "Poly" }, { "Warm", "Dark" }, true), nullptr);
    library.appendChild (makeEntry ("pad 10", "Factory", "Pads", { "Poly", "Analog" }, { "Bright" }, false, 1), nullptr);
    library.appendChild (makeEntry ("Lead", "Factory", "Leads", { "Mono" }, { "Bright" }, false, 0), nullptr);
    library.appendChild (makeEntry ("my bass", "User", "Basses", { "Mono" }, { "Warm" }, true), nullptr);
    library.appendChild (makeEntry ("Zap", "User", "FX"), nullptr);
    return library;
}

class FilterModelTest : public ::testing::Test
{
protected:
    // The expected lists in these tests are written in sort id 1's order: A to Z regardless of
    // case, with numbers by value, so Pad 2 comes before pad 10.
    void SetUp() override
    {
        harness.model.setSortId (1);
        harness.model.setLibrary (library);
    }

    juce::ValueTree library = makeLibrary();
    FilterHarness harness;
};
} // namespace

TEST_F (FilterModelTest, ColumnsNarrowThePatchesWithAndOrAndSearch)
{
    // One row per filter setup. An empty tag list leaves that column at ALL. The two flags are the
    // AND/OR switches of the types and timbres columns, and expected is in sort-1 order.
    struct Case
    {
        const char* what;
        juce::StringArray collections, categories;
        bool typesAnd;
        juce::StringArray types;
        bool timbresAnd;
        juce::StringArray timbres;
        const char* search;
        juce::StringArray expected;
    };

    // In "types AND", Mono and Analog together hold only for Deep Bass. OR also takes Lead and my
    // bass (Mono) and pad 10 (Analog). In the last three cases a leading ~ searches the whole
    // library past the User choice, and ~ alone matches every patch.
    const Case cases[] = {
        { "nothing chosen", {}, {}, false, {}, false, {}, "", { "Deep Bass", "Init Patch", "Lead", "my bass", "Pad 2", "pad 10", "Zap" } },
        { "one collection", { "Factory" }, {}, false, {}, false, {}, "", { "Deep Bass", "Lead", "Pad 2", "pad 10" } },
        { "two collections", { "Factory", "User" }, {}, false, {}, false, {}, "", { "Deep Bass", "Lead", "my bass", "Pad 2", "pad 10", "Zap" } },
        { "collection then category", { "Factory" }, { "Pads" }, false, {}, false, {}, "", { "Pad 2", "pad 10" } },
        { "types OR", {}, {}, false, { "Mono", "Analog" }, false, {}, "", { "Deep Bass", "Lead", "my bass", "pad 10" } },
        { "types AND", {}, {}, true, { "Mono", "Analog" }, false, {}, "", { "Deep Bass" } },
        { "timbres OR", {}, {}, false, {}, false, { "Warm", "Bright" }, "", { "Lead", "my bass", "Pad 2", "pad 10" } },
        { "timbres AND", {}, {}, false, {}, true, { "Warm", "Dark" }, "", { "Pad 2" } },
        { "AND with one tag", {}, {}, true, { "Poly" }, false, {}, "", { "Pad 2", "pad 10" } },
        { "types then timbres", {}, {}, false, { "Poly" }, false, { "Dark" }, "", { "Pad 2" } },
        { "search ignores case", {}, {}, false, {}, false, {}, "BASS", { "Deep Bass", "my bass" } },
        { "search within filter", { "User" }, {}, false, {}, false, {}, "pad", {} },
        { "~ searches whole library", { "User" }, {}, false, {}, false, {}, "~pad", { "Pad 2", "pad 10" } },
        { "~ alone lists the library", { "User" }, {}, false, {}, false, {}, "~", { "Deep Bass", "Init Patch", "Lead", "my bass", "Pad 2", "pad 10", "Zap" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new harness per case, so no choice, mode or stored state carries over from the case
        // before.
        FilterHarness h;
        h.model.setSortId (1);
        h.model.setLibrary (library);
        // AND/OR is set before any tag is chosen, so the choose calls below already filter under
        // that mode.
        h.model.setAndMode (Column::typesColumn, c.typesAnd);
        h.model.setAndMode (Column::timbresColumn, c.timbresAnd);

        // Columns are chosen left to right, because a choice narrows the tags the next column
        // offers. A collection chosen after a category could reset it, as the click in the next
        // test shows.
        if (! c.collections.isEmpty())
            h.choose (Column::collectionColumn, c.collections);
        if (! c.categories.isEmpty())
            h.choose (Column::categoryColumn, c.categories);
        if (! c.types.isEmpty())
            h.choose (Column::typesColumn, c.types);
        if (! c.timbres.isEmpty())
            h.choose (Column::timbresColumn, c.timbres);

        // Search is applied last, on top of the column filter unless the text starts with ~.
        h.model.setSearchText (c.search);
        EXPECT_EQ (h.patches(), c.expected);
    }
}

TEST_F (FilterModelTest, EachColumnListsTheTagsLeftByTheColumnsBeforeIt)
{
    // Before any choice, each column lists ALL and then every non-empty tag. Categories come out A
    // to Z, while Init sits right after ALL, ahead of Factory and User. Init Patch's empty
    // category adds no row.
    EXPECT_EQ (harness.rows (Column::collectionColumn), juce::StringArray ({ "ALL", "Init", "Factory", "User" }));
    EXPECT_EQ (harness.rows (Column::categoryColumn), juce::StringArray ({ "ALL", "Basses", "FX", "Leads", "Pads" }));

    harness.choose (Column::collectionColumn, { "Factory" });
    // With Factory chosen, FX disappears because only Zap, in User, has it.
    EXPECT_EQ (harness.rows (Column::categoryColumn), juce::StringArray ({ "ALL", "Basses", "Leads", "Pads" }));
    EXPECT_EQ (harness.rows (Column::collectionColumn), juce::StringArray ({ "ALL", "Init", "Factory", "User" }))
        << "the collection column keeps every collection";

    harness.choose (Column::categoryColumn, { "Pads" });
    // Types and timbres now come from Pad 2 and pad 10 alone, each tag listed once.
    EXPECT_EQ (harness.rows (Column::typesColumn), juce::StringArray ({ "ALL", "Analog", "Poly" }));
    EXPECT_EQ (harness.rows (Column::timbresColumn), juce::StringArray ({ "ALL", "Bright", "Dark", "Warm" }));

    harness.choose (Column::typesColumn, { "Analog" });
    // Types are OR by default, so Analog leaves only pad 10, whose one timbre is Bright.
    EXPECT_EQ (harness.rows (Column::timbresColumn), juce::StringArray ({ "ALL", "Bright" }));

    // A new collection resets the columns to its right to "ALL" and relists their tags.
    harness.click (Column::collectionColumn, "User");
    EXPECT_EQ (harness.column (Column::categoryColumn).getSelectedNames(), juce::StringArray ({ "ALL" }));
    EXPECT_EQ (harness.column (Column::typesColumn).getSelectedNames(), juce::StringArray ({ "ALL" }));
    EXPECT_EQ (harness.rows (Column::categoryColumn), juce::StringArray ({ "ALL", "Basses", "FX" }));
    // User holds my bass and Zap. With every column to its right back at ALL, both are listed.
    EXPECT_EQ (harness.patches(), juce::StringArray ({ "my bass", "Zap" }));
}

TEST_F (FilterModelTest, DeselectingOneOfSeveralTagsKeepsTheOthers)
{
    // Poly OR Mono takes every patch with either tag. Init Patch and Zap have no types and stay
    // out.
    harness.choose (Column::typesColumn, { "Poly", "Mono" });
    EXPECT_EQ (harness.patches(), juce::StringArray ({ "Deep Bass", "Lead", "my bass", "Pad 2", "pad 10" }));

    // The command modifier toggles one tag off instead of replacing the selection, which leaves
    // Mono's three patches.
    harness.click (Column::typesColumn, "Poly", juce::ModifierKeys::commandModifier);
    EXPECT_EQ (harness.patches(), juce::StringArray ({ "Deep Bass", "Lead", "my bass" }));

    // Command-clicking the last tag leaves nothing for a moment; "ALL" comes back.
    harness.click (Column::typesColumn, "Mono", juce::ModifierKeys::commandModifier);
    EXPECT_EQ (harness.column (Column::typesColumn).getSelectedNames(), juce::StringArray ({ "ALL" }));
    EXPECT_EQ (harness.patches().size(), 7);
    // The restored ALL is what guiProperties stores under typLBState, as a var array holding the
    // one name.
    EXPECT_EQ ((*harness.guiProperties)[PerUserBrowserState::IDs::typLBState], juce::var (juce::Array<juce::var> { "ALL" }));
}

TEST_F (FilterModelTest, SwitchingAndOrRefiltersTheChosenTagsAndIsStored)
{
    harness.choose (Column::typesColumn, { "Mono", "Analog" });
    EXPECT_EQ (harness.patches().size(), 4);

    // Switching to AND refilters the tags already chosen, with no new choice needed. The mode goes
    // into perUserState as the string "and".
    harness.model.setAndMode (Column::typesColumn, true);
    EXPECT_EQ (harness.patches(), juce::StringArray ({ "Deep Bass" }));
    EXPECT_EQ (harness.perUserState->getChildWithName ("AndOrStates")["typeAndFilterState"].toString(), "and");

    harness.model.setAndMode (Column::typesColumn, false);
    EXPECT_EQ (harness.patches().size(), 4);
    EXPECT_EQ (harness.perUserState->getChildWithName ("AndOrStates")["typeAndFilterState"].toString(), "or");
}

TEST_F (FilterModelTest, PatchSortsFollowTheirIds)
{
    struct Case
    {
        int sortId;
        juce::StringArray expected;
    };

    // Sort 2 is sort 1 reversed. Sort 3 puts the favourites my bass and Pad 2 first, then A to Z.
    // Sort 4 puts ranked patches first by rank (Lead 0, pad 10 1), then A to Z. Id 7 is unknown
    // and leaves the order the previous id, 4, produced.
    const Case cases[] = {
        { 1, { "Deep Bass", "Init Patch", "Lead", "my bass", "Pad 2", "pad 10", "Zap" } },
        { 2, { "Zap", "pad 10", "Pad 2", "my bass", "Lead", "Init Patch", "Deep Bass" } },
        { 3, { "my bass", "Pad 2", "Deep Bass", "Init Patch", "Lead", "pad 10", "Zap" } },
        { 4, { "Lead", "pad 10", "Deep Bass", "Init Patch", "my bass", "Pad 2", "Zap" } },
        { 7, { "Lead", "pad 10", "Deep Bass", "Init Patch", "my bass", "Pad 2", "Zap" } }, // unknown id keeps the order
    };

    for (const auto& c : cases)
    {
        // The one fixture harness is reused, so each id resorts the list left by the one before.
        // This is what makes id 7's expected list equal to 4's.
        harness.model.setSortId (c.sortId);
        EXPECT_EQ (harness.patches(), c.expected) << "sort " << c.sortId;
        // Each id is stored as PatchSortState's id, the unknown 7 included.
        EXPECT_EQ ((int) harness.perUserState->getChildWithName ("PatchSortState")["id"], c.sortId);
    }

    // A rebuild sorts as the tree sort does.
    harness.model.setSortId (3);
    // Every name contains "a", so this search keeps all seven but rebuilds the list. The rebuild
    // must still come out in sort 3's favourites-first order.
    harness.model.setSearchText ("a");
    EXPECT_EQ (harness.patches(), juce::StringArray ({ "my bass", "Pad 2", "Deep Bass", "Init Patch", "Lead", "pad 10", "Zap" }));
}

TEST_F (FilterModelTest, PatchRowsCarryPathFavouriteAndRankOnly)
{
    // Rows are children of patchTree whose type is the patch name, so getChildWithName finds a row
    // by name.
    const auto lead = harness.model.patchTree.getChildWithName ("Lead");
    EXPECT_EQ (lead[pathID].toString(), "/patches/Lead.xml");
    EXPECT_EQ ((int) lead[favID], 0);
    EXPECT_EQ ((int) lead[alphaID], 0);
    EXPECT_FALSE (harness.model.patchTree.getChildWithName ("Zap").hasProperty (alphaID));
    EXPECT_EQ ((int) harness.model.patchTree.getChildWithName ("Pad 2")[favID], 1);
}

TEST_F (FilterModelTest, PreviousAndNextStopAtTheEndsAndNeedAListedPatch)
{
    struct Case
    {
        const char* current;
        int delta;
        const char* expected;
    };

    // Neighbours follow the sort-1 order. Stepping back from the first or on from the last gives
    // an empty name, and so does a name that is not listed or is empty.
    const Case cases[] = {
        { "Deep Bass", -1, "" },
        { "Deep Bass", 1, "Init Patch" },
        { "Zap", 1, "" },
        { "Zap", -1, "pad 10" },
        { "Nowhere", 1, "" },
        { "", 1, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (harness.model.getNeighbour (c.current, c.delta), juce::String (c.expected)) << c.current << " " << c.delta;
}

TEST (FilterModel, EmptyNamesAndTagsNeverBecomeRows)
{
    juce::ValueTree library (MetadataLibraryID);
    // An entry that is empty everywhere gives no patch row and no tag row. Named is still listed
    // although its collection and category are empty, and of its two types only Soft becomes a
    // row.
    library.appendChild (makeEntry ("", "", "", { "" }, { "" }), nullptr);
    library.appendChild (makeEntry ("Named", "", "", { "", "Soft" }), nullptr);

    FilterHarness h;
    h.model.setLibrary (library);

    EXPECT_EQ (h.rows (Column::collectionColumn), juce::StringArray ({ "ALL" }));
    EXPECT_EQ (h.rows (Column::categoryColumn), juce::StringArray ({ "ALL" }));
    EXPECT_EQ (h.rows (Column::typesColumn), juce::StringArray ({ "ALL", "Soft" }));
    EXPECT_EQ (h.patches(), juce::StringArray ({ "Named" }));
}

TEST (FilterModel, ChoicesSurviveReopeningByTagNameNotRow)
{
    // Both harnesses below share these two trees, so what the first stores is what the second
    // restores.
    auto gui = std::make_shared<juce::ValueTree> (PerUserBrowserState::createDefaultGuiProperties());
    auto perUser = std::make_shared<juce::ValueTree> (PerUserBrowserState::createDefaults ({}));
    auto library = makeLibrary();

    juce::StringArray patchesLeft;

    {
        FilterHarness first (gui, perUser);
        // restoreState is called before setLibrary, in both harnesses, so the read-back choices
        // are present when the library builds the columns.
        first.model.restoreState();
        first.model.setLibrary (library);
        first.choose (Column::collectionColumn, { "Factory" });
        first.choose (Column::categoryColumn, { "Pads", "Basses" });
        first.model.setAndMode (Column::typesColumn, true);
        first.choose (Column::typesColumn, { "Analog", "Mono" });
        first.model.setSortId (2);
        // The search changes three times and only the last, "~a", must be stored. With plain "e"
        // the column filter still applies: of Factory's Basses and Pads with both Analog and Mono,
        // only Deep Bass remains.
        first.model.setSearchText ("~e");
        first.model.setSearchText ("e");
        patchesLeft = first.patches();
        EXPECT_EQ (patchesLeft, juce::StringArray ({ "Deep Bass" }));
        first.model.setSearchText ("~a");
        patchesLeft = first.patches();
    }

    // A collection and a category that sort before the chosen ones arrive meanwhile.
    library.addChild (makeEntry ("Aardvark", "Aa", "Aa", { "Analog" }), 0, nullptr);

    FilterHarness reopened (gui, perUser);
    reopened.model.restoreState();
    reopened.model.setLibrary (library);

    EXPECT_EQ (reopened.column (Column::collectionColumn).getSelectedNames(), juce::StringArray ({ "Factory" }));
    // Choices come back by tag name, so Aardvark's Aa rows, now ahead of Factory and of Basses, do
    // not shift them. The categories return in row order, not in the order they were chosen.
    EXPECT_EQ (reopened.column (Column::categoryColumn).getSelectedNames(), juce::StringArray ({ "Basses", "Pads" }));
    EXPECT_EQ (reopened.column (Column::typesColumn).getSelectedNames(), juce::StringArray ({ "Analog", "Mono" }));
    EXPECT_TRUE (reopened.model.isAndMode (Column::typesColumn));
    EXPECT_FALSE (reopened.model.isAndMode (Column::timbresColumn));
    EXPECT_EQ (reopened.model.getSortId(), 2);
    EXPECT_EQ (reopened.model.getSearchText(), "~a");
    // Under sort 2 with "~a", every name contains an a, so the whole library appears in Z to A
    // order, Aardvark included.
    EXPECT_EQ (reopened.patches(), juce::StringArray ({ "Zap", "pad 10", "Pad 2", "my bass", "Lead", "Init Patch", "Deep Bass", "Aardvark" }));

    reopened.model.setSearchText ("");
    // Without the ~ search, the restored column filter and AND mode leave Deep Bass again, and
    // Aardvark fails the Factory choice.
    EXPECT_EQ (reopened.patches(), juce::StringArray ({ "Deep Bass" }));
}

TEST (FilterModel, StoredChoicesThatNoLongerExistFallBackToAll)
{
    auto gui = std::make_shared<juce::ValueTree> (PerUserBrowserState::createDefaultGuiProperties());
    // One collection that is not in the library and one category stored as a number instead of a
    // name; neither matches a row.
    gui->setProperty (PerUserBrowserState::IDs::colLBState, juce::Array<juce::var> { "Gone" }, nullptr);
    gui->setProperty (PerUserBrowserState::IDs::catLBState, juce::Array<juce::var> { 3 }, nullptr);

    FilterHarness h (gui);
    h.model.setLibrary (makeLibrary());

    EXPECT_EQ (h.column (Column::collectionColumn).getSelectedNames(), juce::StringArray ({ "ALL" }));
    EXPECT_EQ (h.column (Column::categoryColumn).getSelectedNames(), juce::StringArray ({ "ALL" }));
    EXPECT_EQ (h.patches().size(), 7);
}

TEST (FilterModel, ARenamedCollectionIsChosenUnderItsNewNameWithTheOtherChoices)
{
    const struct
    {
        const char* what;
        juce::StringArray chosen;
        juce::StringArray after;
    } cases[] = {
        { "the renamed collection alone", { "User" }, { "Users" } },
        { "beside another one", { "Factory", "User" }, { "Factory", "Users" } },
        { "not chosen before (ALL)", {}, { "Users" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FilterHarness h;
        auto library = makeLibrary();
        h.model.setLibrary (library);
        h.choose (Column::collectionColumn, c.chosen);
        h.choose (Column::categoryColumn, { "Basses" });

        // The library entries are renamed first. Then the model is told the old and new names, and
        // only then does it rebuild.
        for (auto entry : library)
            if (entry[collectionID].toString() == "User")
                entry.setProperty (collectionID, "Users", nullptr);

        // The model learns of the rename before setLibrary rebuilds the columns. In the third case
        // a collection left at ALL also ends with Users chosen.
        h.model.renameChosenCollection ("User", "Users");
        h.model.setLibrary (library);

        EXPECT_EQ (h.column (Column::collectionColumn).getSelectedNames(), c.after);
        // The category choice to the right is kept, not reset to ALL.
        EXPECT_EQ (h.column (Column::categoryColumn).getSelectedNames(), juce::StringArray ({ "Basses" }));
    }
}

TEST (FilterModel, ARebuildAfterNamesChangedListsWhatAFreshModelLists)
{
    // Names the sorter treats alike ("pad 2", "PAD 2"), numbers, and names without a byte key.
    const auto makeBase = []
    {
        // Indexes 0 to 6 are makeLibrary's Init Patch, Deep Bass, Pad 2, pad 10, Lead, my bass and
        // Zap. Five more are appended at 7 to 11, and the index-based changes below refer to them.
        auto library = makeLibrary();
        library.appendChild (makeEntry ("PAD 2", "User", "Pads", { "Poly" }, {}, false, 1), nullptr);
        library.appendChild (makeEntry ("Pad 9", "User", "Pads"), nullptr);
        library.appendChild (makeEntry (juce::String (juce::CharPointer_UTF8 ("\xc3\x89t\xc3\xa9")), "User", "Leads", { "Mono" }), nullptr);
        library.appendChild (makeEntry ("Lead", "User", "Leads", {}, {}, true), nullptr); // a repeated name
        library.appendChild (makeEntry ("", "User", "FX"), nullptr);
        return library;
    };

    const auto renameAt = [] (juce::ValueTree& library, int index, const juce::String& name)
    { library.getChild (index).setProperty (nameID, name, nullptr); };

    // Index 1 renames Deep Bass, and index 6 renames Zap so it sorts alike with Pad 9. Removing 2
    // drops Pad 2. Removing 4 drops the first Lead, so the later favourite Lead becomes the listed
    // one. Moving 7 to 0 puts PAD 2 ahead of Pad 2. The copy case gives the kept model a different
    // tree with equal content.
    const struct
    {
        const char* what;
        std::function<void (juce::ValueTree&)> change;
    } cases[] = {
        { "nothing changed", [] (juce::ValueTree&) {} },
        { "one renamed", [&] (juce::ValueTree& l)
          { renameAt (l, 1, "Pad 3"); } },
        { "renamed to sort alike another", [&] (juce::ValueTree& l)
          { renameAt (l, 6, "pad 9"); } },
        { "one removed", [] (juce::ValueTree& l)
          { l.removeChild (2, nullptr); } },
        { "the first of a repeated name removed", [] (juce::ValueTree& l)
          { l.removeChild (4, nullptr); } },
        { "added in the middle", [] (juce::ValueTree& l)
          { l.addChild (makeEntry ("Mid 5", "Factory", "Keys", { "Poly" }), 3, nullptr); } },
        { "an existing name added before it", [] (juce::ValueTree& l)
          { l.addChild (makeEntry ("Zap", "Factory", "Keys", {}, {}, true, 4), 0, nullptr); } },
        { "names alike in another order", [] (juce::ValueTree& l)
          { l.moveChild (7, 0, nullptr); } },
        { "names without a key added", [] (juce::ValueTree& l)
          {
              l.appendChild (makeEntry (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9 2")), "User", "Pads"), nullptr);
              l.appendChild (makeEntry (juce::String (juce::CharPointer_UTF8 ("Z\xc3\xbcrich")), "User", "Pads"), nullptr);
          } },
        { "every name renamed", [&] (juce::ValueTree& l)
          {
              // Each non-empty name gets a distinct "Renamed n" with n counting down, so the
              // sorted order runs opposite to the library order.
              for (int i = 0; i < l.getNumChildren(); ++i)
                  if (l.getChild (i)[nameID].toString().isNotEmpty())
                      renameAt (l, i, "Renamed " + juce::String (20 - i));
          } },
        { "a copy of the library", [] (juce::ValueTree& l)
          { l = l.createCopy(); } },
        { "emptied", [] (juce::ValueTree& l)
          { l.removeAllChildren (nullptr); } },
        { "a tag changed", [] (juce::ValueTree& l)
          { l.getChild (2).setProperty (categoryID, "Keys", nullptr); } },
    };

    // Flattens everything a model shows into strings: each patch row's name, path, favourite and
    // rank ("-" when absent), then each column's rows and selected names. Two models can then be
    // compared with one EXPECT_EQ.
    const auto rowsOf = [] (FilterHarness& h)
    {
        juce::StringArray rows;

        for (const auto& row : h.model.patchTree)
            rows.add (row.getType().toString() + " | " + row[pathID].toString() + " | " + row[favID].toString() + " | "
                      + (row.hasProperty (alphaID) ? row[alphaID].toString() : "-"));

        for (int c = 0; c < LibraryFilterModel::numFilterColumns; ++c)
            rows.add (h.rows ((Column) c).joinIntoString (",") + " / " + h.column ((Column) c).getSelectedNames().joinIntoString (","));

        return rows;
    };

    for (const auto& c : cases)
    {
        // Each change is tried once with every column at ALL and once with two categories chosen,
        // so a rebuild must also carry choices through.
        for (const auto chosen : { false, true })
        {
            SCOPED_TRACE (juce::String (c.what) + (chosen ? ", a category chosen" : ""));
            auto library = makeBase();
            // kept builds from the base and then rebuilds after the change. fresh builds only from
            // the changed library, so any state left over in kept shows as a difference.
            FilterHarness kept;
            kept.model.setLibrary (library);

            if (chosen)
                kept.choose (Column::categoryColumn, { "Pads", "Leads" });

            // The change takes the library by reference; in the copy case this rebinds library
            // itself to the copy.
            c.change (library);
            kept.model.setLibrary (library);

            // A fresh model over the changed library, with the choices the kept one stored.
            FilterHarness fresh (std::make_shared<juce::ValueTree> (kept.guiProperties->createCopy()),
                                 std::make_shared<juce::ValueTree> (kept.perUserState->createCopy()));
            // fresh starts from copies of kept's stored trees: the same choices, without sharing
            // them.
            fresh.model.setLibrary (library);

            // Both models run through the same sequence of ids, so at 7 both keep the order 4
            // left. refreshPatchList rebuilds after each id.
            for (const auto sortId : { 1, 2, 3, 4, 7 })
            {
                for (auto* h : { &kept, &fresh })
                {
                    h->model.setSortId (sortId);
                    h->model.refreshPatchList();
                }

                EXPECT_EQ (rowsOf (kept), rowsOf (fresh)) << "sort " << sortId;
            }

            // Each row hands the library's entry of its name, the first one, without a walk.
            for (int row = 0; row < kept.model.patchTree.getNumChildren(); ++row)
            {
                // getPatchEntry must return the first library entry with that name, as
                // getChildWithProperty does. For the repeated Lead, that is whichever entry now
                // comes first.
                const auto name = kept.model.getPatchName (row);
                EXPECT_EQ (kept.model.getPatchEntry (row), library.getChildWithProperty (nameID, name)) << name;
            }

            // One past the last row gives an invalid tree.
            EXPECT_FALSE (kept.model.getPatchEntry (kept.model.patchTree.getNumChildren()).isValid());
        }
    }
}

TEST (FilterModel, ARepeatedNameListsItsFirstEntryAndNamesAlikeKeepTheLibrarysOrder)
{
    juce::ValueTree library (MetadataLibraryID);
    // pad 2 and PAD 2 sort alike under id 1. Bass appears twice, and only the second one is a
    // favourite.
    library.appendChild (makeEntry ("pad 2", "A", "Pads"), nullptr);
    library.appendChild (makeEntry ("Bass", "A", "Basses"), nullptr);
    library.appendChild (makeEntry ("PAD 2", "A", "Pads"), nullptr);
    library.appendChild (makeEntry ("Bass", "B", "Basses", {}, {}, true), nullptr);

    FilterHarness h;
    h.model.setSortId (1);
    h.model.setLibrary (library);
    // There is one Bass row, and the names that sort alike keep library order. The row's favourite
    // comes from the first Bass, which is not one.
    EXPECT_EQ (h.patches(), juce::StringArray ({ "Bass", "pad 2", "PAD 2" }));
    EXPECT_EQ ((int) h.model.patchTree.getChildWithName ("Bass")[favID], 0);

    // The same model, after the entries changed places.
    library.moveChild (2, 0, nullptr);
    // After both moves the order is PAD 2, Bass (B, favourite), pad 2, Bass (A). The same model
    // must now list PAD 2 first and take Bass's favourite from B.
    library.moveChild (3, 1, nullptr);
    h.model.setLibrary (library);
    EXPECT_EQ (h.patches(), juce::StringArray ({ "Bass", "PAD 2", "pad 2" }));
    EXPECT_EQ ((int) h.model.patchTree.getChildWithName ("Bass")[favID], 1);
}

TEST (FilterModel, AFewPatchesFoundBySearchKeepTheWholeListsOrder)
{
    juce::ValueTree library (MetadataLibraryID);
    library.appendChild (makeEntry ("zed 12", "A", "Keys", {}, {}, true), nullptr);

    // Because 17 and 60 share no factor, (i * 17) % 60 visits each of 0 to 59 once: 60 distinct
    // names, out of order in the library. Every fourth entry is a favourite, and every fifth is
    // ranked i % 3 while the rest pass -1.
    for (int i = 0; i < 60; ++i)
        library.appendChild (makeEntry ("Keys " + juce::String ((i * 17) % 60), "A", "Keys", {}, {}, i % 4 == 0, i % 5 == 0 ? i % 3 : -1), nullptr);

    // Three zed names, two of them sorting alike and some carrying a favourite or a rank, so each
    // sort id places them differently.
    library.appendChild (makeEntry ("Zed 5", "A", "Keys", {}, {}, false, 2), nullptr);
    library.appendChild (makeEntry ("ZED 5", "A", "Keys"), nullptr);

    for (const auto sortId : { 1, 2, 3, 4 })
    {
        FilterHarness h;
        h.model.setSortId (sortId);
        h.model.setLibrary (library);

        // The expected list is the full list filtered in place, so a search must keep the full
        // list's order rather than sort its few matches separately.
        juce::StringArray expected;

        for (const auto& name : h.patches())
            if (name.containsIgnoreCase ("zed"))
                expected.add (name);

        h.model.setSearchText ("zed");
        EXPECT_EQ (h.patches(), expected) << "sort " << sortId;
    }
}
