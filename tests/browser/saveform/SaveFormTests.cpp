/*
 * Tests a save form whose four tag lists (collection, category, types and timbres) are built from
 * a metadata library tree, and whose selections are written into a form tree. FormFixture connects
 * each list to a scripted FakeListSelection, so a test can click rows and then read back the rows,
 * the selected rows and the ten numbered slots of the form tree. Every test calls setSaveMenuVTs
 * first to build the rows. After that it clicks, shows a patch, stores and restores, or types
 * tags. One test checks the built rows against a reference made by linear search and JUCE's tree
 * sort. The static helpers checkNewTag, authorSuggestions and focusStep are tested with tables of
 * cases.
 */
#include "browser/ListboxSorter.h"
#include "support/TreeSortReference.h"
#include "browser/SaveFormModel.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PerUserBrowserState.h"
#include "support/FakeListSelection.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <tuple>

namespace vellix::test
{
namespace
{
// Builds one library entry of type MdlChildID. Its name goes in nameID and each map key becomes a
// property Identifier with a string value. Entries that need a numeric property set it afterwards,
// as the odd library does.
juce::ValueTree entry (const juce::String& name, const std::map<juce::String, juce::String>& properties)
{
    juce::ValueTree e (MdlChildID);
    e.setProperty (nameID, name, nullptr);

    for (const auto& [key, value] : properties)
        e.setProperty (juce::Identifier (key), value, nullptr);

    return e;
}

/** A save form whose four lists run on scripted selections, over a small library. */
struct FormFixture
{
    // The default factory order holds only "Init". The lambdas keep the addresses of lists inside
    // this fixture, so the fixture has to stay where it was built.
    explicit FormFixture (juce::StringArray factoryOrder = { "Init" })
        : form (factoryOrder)
    {
        // The order of this list fixes the indices 0 to 3 that selectionOf maps back to.
        for (auto* list : { &form.collection, &form.category, &form.types, &form.timbres })
        {
            // A list with limitSelections is treated as multi-select: click toggles its rows, and
            // the same flag is passed to the fake selection.
            const auto multiple = list->limitSelections;
            selections.push_back (std::make_unique<FakeListSelection> ([list]
                                                                       { return list->getNumRows(); },
                                                                       [list] (int lastRow)
                                                                       { list->selectedRowsChanged (lastRow); },
                                                                       multiple));
            list->setSelection (selections.back().get());
        }
    }

    FakeListSelection& selectionOf (TagEditListModel& list)
    {
        // Finds a list by address in the constructor's order. Any list other than the first three
        // falls through to index 3, the timbres list.
        const auto index = &list == &form.collection ? 0 : &list == &form.category ? 1
            : &list == &form.types                                                 ? 2
                                                                                   : 3;
        return *selections[(size_t) index];
    }

    /** A click on a row: the single lists select it, Types and Timbres toggle it. */
    void click (TagEditListModel& list, const juce::String& name)
    {
        // ASSERT_GE returns only from click. The test goes on but is marked failed when the name
        // is not a row.
        const auto row = list.findRow (name);
        ASSERT_GE (row, 0) << name;

        // Types and Timbres toggle the clicked row. Collection and Category use selectRow with
        // true instead.
        if (list.limitSelections)
            selectionOf (list).flipRowSelection (row);
        else
            selectionOf (list).selectRow (row, true);
    }

    // Lists the rows in display order, including the "NO TAG" row at row 0.
    juce::StringArray rows (const TagEditListModel& list) const
    {
        juce::StringArray names;

        for (int i = 0; i < list.getNumRows(); ++i)
            names.add (list.getRowName (i));

        return names;
    }

    // Collects the selected names in row order, not click order. Clicking Wide, Arp, Mono gives
    // "Arp,Mono,Wide".
    juce::StringArray selected (TagEditListModel& list)
    {
        juce::StringArray names;
        auto& s = selectionOf (list);

        for (int i = 0; i < list.getNumRows(); ++i)
            if (s.isRowSelected (i))
                names.add (list.getRowName (i));

        return names;
    }

    // Reads slots key0 to key9 of the form tree and joins them with "|". Empty slots stay as empty
    // strings, so three tags give "Arp|Mono|Wide|||||||".
    juce::String formTags (const char* key) const
    {
        juce::StringArray tags;

        for (int i = 0; i < 10; ++i)
            tags.add (form.formTree[juce::Identifier (key + juce::String (i))].toString());

        return tags.joinIntoString ("|");
    }

    SaveFormModel form;
    std::vector<std::unique_ptr<FakeListSelection>> selections;
};

// Chosen to test ordering: "Pad 2", "Pad 10" and "Pads" must sort with the number compared as a
// number. C has a blank types0 before "Wide", and D has no category or types.
juce::ValueTree smallLibrary()
{
    juce::ValueTree library (MetadataLibraryID);
    library.appendChild (entry ("Init", { { "collection", "Init" } }), nullptr);
    library.appendChild (entry ("A", { { "collection", "Pads" }, { "category", "Lead" }, { "types0", "Poly" }, { "types1", "Mono" } }), nullptr);
    library.appendChild (entry ("B", { { "collection", "Pad 10" }, { "category", "Lead" }, { "types0", "Arp" }, { "timbres0", "Dark" } }), nullptr);
    library.appendChild (entry ("C", { { "collection", "Pad 2" }, { "category", "Bass" }, { "types0", "" }, { "types1", "Wide" } }), nullptr);
    library.appendChild (entry ("D", { { "collection", "Zed" }, { "author", "Ann" } }), nullptr);
    return library;
}

TEST (TagEditLists, RowsAreTheLibrarysTagsOnceEachInTheirOrder)
{
    // Factory order {"Zed"} must put Zed straight after NO TAG, although it sorts last
    // alphabetically. The Init collection never becomes a row.
    FormFixture f ({ "Zed" });
    f.form.setSaveMenuVTs (smallLibrary());

    EXPECT_EQ (f.rows (f.form.collection).joinIntoString (","), "NO TAG,Zed,Pad 2,Pad 10,Pads") << "factory order first, no Init";
    EXPECT_EQ (f.rows (f.form.category).joinIntoString (","), "NO TAG,Bass,Lead");
    EXPECT_EQ (f.rows (f.form.types).joinIntoString (","), "NO TAG,Arp,Mono,Poly,Wide") << "a blank slot skipped";
    EXPECT_EQ (f.rows (f.form.timbres).joinIntoString (","), "NO TAG,Dark");

    // An empty library still gives a single NO TAG row, and ensureSelection picks it.
    FormFixture empty;
    empty.form.setSaveMenuVTs (juce::ValueTree (MetadataLibraryID));
    EXPECT_EQ (empty.rows (empty.form.types).joinIntoString (","), "NO TAG");
    empty.form.types.ensureSelection();
    EXPECT_EQ (empty.selected (empty.form.types).joinIntoString (","), "NO TAG");
}

/** A list's rows as a search of the rows made so far for every tag of every entry, then JUCE's
    tree sort, list them: the order the lists showed before they were built from a set. */
juce::StringArray rowsByLinearSearch (const juce::ValueTree& library, const juce::String& key, bool multiKey,
                                      const juce::StringArray& factoryOrder)
{
    // Only the single-key collection list uses the "Edit_Col_VT" tree and the factory order. Every
    // other list is a plain "Tags" tree sorted A to Z.
    const auto isCollection = ! multiKey && key == collectionID.toString();
    juce::ValueTree rows (isCollection ? "Edit_Col_VT" : "Tags");
    // NO TAG is added first so that a tag of the same name is skipped by add. It is moved back to
    // row 0 after the sort.
    rows.appendChild (juce::ValueTree (TagEditListModel::noTagID), nullptr);

    const auto add = [&rows] (const juce::String& tag)
    {
        // Skips empty tags, Init, and any tag that is already a row. The check compares
        // Identifiers, which is case-sensitive, so "Mid" and "mid" both become rows.
        if (tag.isNotEmpty() && tag != InitID.toString() && ! rows.getChildWithName (tag).isValid())
            rows.appendChild (juce::ValueTree (juce::Identifier (tag)), nullptr);
    };

    for (const auto& e : library)
    {
        // A multi-key list reads only slots 0 to maxSelections - 1, so a "types10" property never
        // becomes a row here.
        if (multiKey)
            for (int i = 0; i < TagEditListModel::maxSelections; ++i)
                add (e[juce::Identifier (key + juce::String (i))].toString());
        else
            add (e[juce::Identifier (key)].toString());
    }

    if (isCollection)
    {
        // Rows named in the factory order get their index in colOrderID for the Collection
        // comparator to use. In this test "pad 3" is lower case on purpose.
        for (auto row : rows)
            if (const auto index = factoryOrder.indexOf (row.getType().toString()); index >= 0)
                row.setProperty (colOrderID, index, nullptr);

        vellix::test::Collection comparator;
        // The last argument false does not keep equivalent rows in their original order. The lists
        // under test must reproduce exactly where this sort leaves tags that compare equal.
        rows.sort (comparator, nullptr, false);
    }
    else
    {
        vellix::test::AtoZ comparator;
        rows.sort (comparator, nullptr, false);
    }

    // The sort may have moved NO TAG, so it is put back at row 0.
    rows.moveChild (rows.indexOf (rows.getChildWithName (TagEditListModel::noTagID)), 0, nullptr);
    juce::StringArray names;

    for (const auto& row : rows)
        names.add (row.getType().toString());

    return names;
}

TEST (TagEditLists, RowsAreWhatASearchPerTagListed)
{
    const juce::StringArray factoryOrder { "Init", "Factory", "pad 3" };

    // Many tags that sort alike (case, whitespace, leading zeros) in a shuffled library, so
    // that the sort partitions and the order of equal tags shows.
    const auto alike = []
    {
        juce::ValueTree library (MetadataLibraryID);
        // The fixed seed 5 makes the shuffled library the same on every run.
        juce::Random random (5);
        const char* const stems[] = { "Pad ", "pad ", "PAD ", "pad  ", " Pad ", "Pad 0", "bass ", "\xc3\x89t\xc3\xa9 ", "\xc3\xa9t\xc3\xa9 " };

        // Each of the 600 entries gets a collection and a category. It also gets 0 to 10 types in
        // slots 0 to 10, so slot 10 past the tenth can appear, and 0 to 3 timbres. A repeated slot
        // overwrites the earlier tag. Each tag is a stem plus a number from 0 to 39.
        for (int i = 0; i < 600; ++i)
        {
            const auto tag = [&]
            { return juce::String (juce::CharPointer_UTF8 (stems[random.nextInt (9)])) + juce::String (random.nextInt (40)); };

            std::map<juce::String, juce::String> tags { { "collection", tag() }, { "category", tag() } };

            for (int t = random.nextInt (11); --t >= 0;)
                tags["types" + juce::String (random.nextInt (11))] = tag();

            for (int t = random.nextInt (4); --t >= 0;)
                tags["timbres" + juce::String (random.nextInt (10))] = tag();

            library.appendChild (entry ("P" + juce::String (i), tags), nullptr);
        }

        return library;
    };

    // Names the lists reserve or skip, blank slots and gaps, keys past the tenth, a number.
    const auto odd = []
    {
        juce::ValueTree library (MetadataLibraryID);
        // Reserved names are put in the places where lists could show them: "NO TAG" as a
        // collection and a type, "Init" as a category and a type.
        library.appendChild (entry ("A", { { "collection", "NO TAG" }, { "category", "Init" }, { "types1", "Init" }, { "types3", "NO TAG" } }), nullptr);
        // A whitespace collection, blank category and slot, types9 and types10.
        library.appendChild (entry ("B", { { "collection", " " }, { "category", "" }, { "types0", "" }, { "types9", "Last" }, { "types10", "Eleventh" } }), nullptr);
        // "Mid" and "mid" differ only in case and sit in reversed slot order.
        library.appendChild (entry ("C", { { "collection", "ALL" }, { "category", "ALL" }, { "timbres5", "Mid" }, { "timbres0", "mid" } }), nullptr);
        auto numbered = entry ("D", { { "collection", "Factory" }, { "types0", "07" } });
        // Numeric properties: types1 is the int 7 beside the string "07", and category is the int
        // 12. The reference reads them with toString, as "7" and "12".
        numbered.setProperty ("types1", 7, nullptr);
        numbered.setProperty ("category", 12, nullptr);
        library.appendChild (numbered, nullptr);
        return library;
    };

    const struct
    {
        const char* what;
        juce::ValueTree library;
    } cases[] = {
        { "the small library", smallLibrary() },
        { "tags alike", alike() },
        { "odd tags", odd() },
        { "empty", juce::ValueTree (MetadataLibraryID) },
    };

    for (const auto& c : cases)
    {
        FormFixture f (factoryOrder);
        f.form.setSaveMenuVTs (c.library);

        const std::tuple<TagEditListModel*, const char*, bool> lists[] = {
            { &f.form.collection, "collection", false },
            { &f.form.category, "category", false },
            { &f.form.types, "types", true },
            { &f.form.timbres, "timbres", true },
        };

        // Every library is compared list by list, joined with "|" so that a blank or whitespace
        // row shows up.
        for (const auto& [list, key, multiKey] : lists)
            EXPECT_EQ (f.rows (*list).joinIntoString ("|"), rowsByLinearSearch (c.library, key, multiKey, factoryOrder).joinIntoString ("|"))
                << c.what << ", " << key;
    }
}

TEST (TagEditLists, TheFormFollowsTheListsInRowOrder)
{
    FormFixture f;
    f.form.setSaveMenuVTs (smallLibrary());

    f.click (f.form.collection, "Pads");
    EXPECT_EQ (f.form.formTree[collectionID].toString(), "Pads");
    // Choosing NO TAG in the collection list writes "Init", but in the category list (below) it
    // writes an empty string.
    f.click (f.form.collection, "NO TAG");
    EXPECT_EQ (f.form.formTree[collectionID].toString(), "Init") << "no tag is the Init collection";

    f.click (f.form.category, "Lead");
    f.click (f.form.category, "NO TAG");
    EXPECT_EQ (f.form.formTree[categoryID].toString(), "");

    // Starts Types from NO TAG, so the first clicked tag has to take its place.
    f.form.types.setToNoTag();
    f.click (f.form.types, "Wide");
    f.click (f.form.types, "Arp");
    f.click (f.form.types, "Mono");
    EXPECT_EQ (f.selected (f.form.types).joinIntoString (","), "Arp,Mono,Wide") << "a tag replaces NO TAG";
    EXPECT_EQ (f.formTags ("types"), "Arp|Mono|Wide|||||||");

    // Clicking NO TAG in a multi-select list deselects every tag and empties all ten slots.
    f.click (f.form.types, "NO TAG");
    EXPECT_EQ (f.selected (f.form.types).joinIntoString (","), "NO TAG");
    EXPECT_EQ (f.formTags ("types"), "|||||||||");
}

TEST (TagEditLists, AnEleventhTagIsRefused)
{
    FormFixture f;
    juce::ValueTree library (MetadataLibraryID);

    // Eleven entries give eleven type rows, T0 to T10, besides NO TAG.
    for (int i = 0; i < 11; ++i)
        library.appendChild (entry ("P" + juce::String (i), { { "types0", "T" + juce::String (i) } }), nullptr);

    f.form.setSaveMenuVTs (library);

    for (int i = 0; i < 10; ++i)
        f.click (f.form.types, "T" + juce::String (i));

    const auto tenTags = f.formTags ("types");
    // The eleventh click must leave both the selection and the ten slots exactly as they were.
    f.click (f.form.types, "T10");

    EXPECT_EQ (f.selected (f.form.types).size(), 10);
    EXPECT_FALSE (f.selected (f.form.types).contains ("T10"));
    EXPECT_EQ (f.formTags ("types"), tenTags);
}

// Ten types picked, by clicks or shown from a patch; every way of adding one more is refused
// as a whole, and the form holds exactly the rows the list shows picked. Then one deselected
// makes room for a typed tag.
TEST (TagEditLists, WithTenTagsPickedNoWayAddsAnotherAndTheFormHoldsThePickedRows)
{
    // Ten tags fill every slot. "Ll" and "Mm" from a second entry give rows to try beyond them.
    const juce::StringArray ten { "Bb", "Cc", "Dd", "Ee", "Ff", "Gg", "Hh", "Ii", "Jj", "Kk" };

    const struct
    {
        const char* way;
        std::function<void (FormFixture&)> add;
    } ways[] = {
        { "a click on an eleventh row", [] (FormFixture& f)
          { f.click (f.form.types, "Ll"); } },
        { "a typed tag sorting first", [] (FormFixture& f)
          { EXPECT_FALSE (f.form.types.addTag ("Aa")); } },
        { "a typed tag sorting last", [] (FormFixture& f)
          { EXPECT_FALSE (f.form.types.addTag ("Zz")); } },
        { "select all", [] (FormFixture& f)
          { f.selectionOf (f.form.types).selectRangeOfRows (0, std::numeric_limits<int>::max()); } },
        { "a range to the last row", [] (FormFixture& f)
          { f.selectionOf (f.form.types).selectRangeOfRows (f.form.types.findRow ("Kk"), f.form.types.getNumRows() - 1); } },
    };

    // The ten are reached either by clicking each one or by showing the "Ten" entry through
    // patchSelected.
    for (const auto shownFromAPatch : { false, true })
    {
        for (const auto& way : ways)
        {
            SCOPED_TRACE (juce::String (way.way) + (shownFromAPatch ? ", the ten shown from a patch" : ", the ten clicked"));

            FormFixture f;
            juce::ValueTree library (MetadataLibraryID);
            std::map<juce::String, juce::String> tags;

            for (int i = 0; i < 10; ++i)
                tags["types" + juce::String (i)] = ten[i];

            library.appendChild (entry ("Ten", tags), nullptr);
            library.appendChild (entry ("More", { { "types0", "Ll" }, { "types1", "Mm" } }), nullptr);
            f.form.setSaveMenuVTs (library);

            if (shownFromAPatch)
                f.form.patchSelected (library.getChild (0));
            else
                for (const auto& tag : ten)
                    f.click (f.form.types, tag);

            // Gives the expected slots from the list itself: the selected rows in row order
            // without NO TAG, padded with empty strings to ten.
            const auto pickedInForm = [&f]
            {
                auto picked = f.selected (f.form.types);
                picked.removeString ("NO TAG");

                while (picked.size() < 10)
                    picked.add ({});

                return picked.joinIntoString ("|");
            };

            // Fatal, because the refusal checks mean nothing unless all ten are picked first.
            ASSERT_EQ (f.selected (f.form.types).joinIntoString (","), ten.joinIntoString (","));

            way.add (f);

            EXPECT_EQ (f.selected (f.form.types).joinIntoString (","), ten.joinIntoString (",")) << "the picked tags changed";
            EXPECT_EQ (f.formTags ("types"), ten.joinIntoString ("|"));
            EXPECT_LT (f.form.types.findRow ("Aa"), 0) << "a refused tag became a row";
            EXPECT_LT (f.form.types.findRow ("Zz"), 0) << "a refused tag became a row";

            // Toggling Ee frees one slot. Aa is then accepted and, sorting first, leads the
            // selection: the slots must read "Aa|Bb|Cc|Dd|Ff|Gg|Hh|Ii|Jj|Kk".
            f.click (f.form.types, "Ee");
            EXPECT_TRUE (f.form.types.addTag ("Aa"));
            EXPECT_EQ (f.selected (f.form.types).joinIntoString (","), "Aa,Bb,Cc,Dd,Ff,Gg,Hh,Ii,Jj,Kk");
            EXPECT_EQ (f.formTags ("types"), pickedInForm());
        }
    }
}

TEST (TagEditLists, ARebuildChoosesTheSameTagsAgainAndLeavesTheFormAlone)
{
    FormFixture f;
    auto library = smallLibrary();
    f.form.setSaveMenuVTs (library);
    f.click (f.form.types, "Poly");
    f.click (f.form.collection, "Pads");
    // A deep copy, so that the rebuild below cannot change the snapshot.
    const auto before = f.form.formTree.createCopy();

    // A new tag sorting first moves every row down by one.
    library.appendChild (entry ("E", { { "collection", "Aaa" }, { "types0", "Aaa" } }), nullptr);
    // The rebuild moves Poly and Pads down a row. The selections must follow the names, and the
    // form tree must come through unchanged.
    f.form.setSaveMenuVTs (library);

    EXPECT_EQ (f.selected (f.form.types).joinIntoString (","), "Poly");
    EXPECT_EQ (f.selected (f.form.collection).joinIntoString (","), "Pads");
    EXPECT_TRUE (f.form.formTree.isEquivalentTo (before));

    // A tag that is gone is not chosen again; with nothing left, "NO TAG".
    library.removeChild (1, nullptr);
    f.form.setSaveMenuVTs (library);
    f.form.types.ensureSelection();
    EXPECT_EQ (f.selected (f.form.types).joinIntoString (","), "NO TAG");
}

TEST (SaveForm, AFreshStateShowsUntitledWithoutTags)
{
    FormFixture f;
    f.form.setSaveMenuVTs (smallLibrary());
    // The defaults are the per-user default GUI properties that a fresh state starts from.
    const auto defaults = PerUserBrowserState::createDefaultGuiProperties().getChildWithName (PerUserBrowserState::IDs::IVT_State);
    ASSERT_TRUE (defaults.isValid());
    f.form.restore (defaults);

    EXPECT_EQ (f.form.boxTexts[SaveFormModel::nameBox], "Untitled");
    EXPECT_EQ (f.form.formTree[collectionID].toString(), "Init");

    for (auto* list : { &f.form.collection, &f.form.category, &f.form.types, &f.form.timbres })
        EXPECT_EQ (f.selected (*list).joinIntoString (","), "NO TAG");
}

TEST (SaveForm, AHalfTypedFormComesBackAfterStoreAndRestore)
{
    // Filled by store in the inner scope, so the first form is destroyed before a second one
    // restores from the tree.
    juce::ValueTree state ("IVT_State");

    {
        FormFixture f;
        f.form.setSaveMenuVTs (smallLibrary());
        f.form.boxTextChanged (SaveFormModel::nameBox, "Half Ty");
        f.form.boxTextChanged (SaveFormModel::notesBox, "warm");
        f.click (f.form.collection, "Pad 2");
        f.click (f.form.types, "Wide");
        f.click (f.form.types, "Arp");
        f.form.store (state);
    }

    FormFixture again;
    again.form.setSaveMenuVTs (smallLibrary());
    std::map<int, juce::String> shown;
    // Set before restore, so that the texts restore puts into the boxes are recorded.
    again.form.onBoxTextSet = [&] (int box, const juce::String& text)
    { shown[box] = text; };
    again.form.restore (state);

    EXPECT_EQ (shown[SaveFormModel::nameBox], "Half Ty");
    EXPECT_EQ (shown[SaveFormModel::notesBox], "warm");
    EXPECT_EQ (again.selected (again.form.collection).joinIntoString (","), "Pad 2");
    // Types clicked as Wide then Arp come back in row order, both in the list and in the slots.
    EXPECT_EQ (again.selected (again.form.types).joinIntoString (","), "Arp,Wide");
    EXPECT_EQ (again.formTags ("types"), "Arp|Wide||||||||");
    EXPECT_EQ (again.form.formTree[collectionID].toString(), "Pad 2");
}

TEST (SaveForm, ALibraryEntryFillsTheFormAndInitEmptiesIt)
{
    FormFixture f;
    f.form.setSaveMenuVTs (smallLibrary());

    auto b = entry ("B", { { "collection", "Pad 10" }, { "category", "Lead" }, { "types0", "Arp" }, { "timbres0", "Dark" }, { "author", "Bo" }, { "path", "/p/B.xml" }, { "favourite", "1" }, { "alpha", "-1" }, { "macro_label2", "Drive" } });
    // A rank of 4 set beforehand shows that the entry's negative alpha removes the property rather
    // than leaving the old value.
    f.form.formTree.setProperty (alphaID, 4, nullptr);
    f.form.patchSelected (b);

    EXPECT_EQ (f.form.boxTexts[SaveFormModel::nameBox], "B");
    EXPECT_EQ (f.form.boxTexts[SaveFormModel::authorBox], "Bo");
    EXPECT_EQ (f.form.boxTexts[SaveFormModel::macro2Box], "Drive");
    EXPECT_EQ (f.form.formTree[pathID].toString(), "/p/B.xml");
    EXPECT_FALSE (f.form.formTree.hasProperty (alphaID)) << "a negative rank is no rank";
    EXPECT_EQ (f.formTags ("types"), "Arp|||||||||");
    EXPECT_EQ (f.selected (f.form.collection).joinIntoString (","), "Pad 10");
    EXPECT_EQ (f.selected (f.form.types).joinIntoString (","), "Arp");
    EXPECT_TRUE (f.form.showsEntry (b));
    EXPECT_FALSE (f.form.showsEntry (entry ("C", { { "path", "/p/C.xml" } })));

    // An Init entry empties every box, even though it names an author, and leaves no type
    // selected, not even NO TAG.
    f.form.patchSelected (entry ("Init", { { "collection", "Init" }, { "author", "Factory" } }));

    for (const auto& text : f.form.boxTexts)
        EXPECT_EQ (text, "");

    EXPECT_EQ (f.selected (f.form.types).size(), 0);
}

TEST (SaveForm, NewTagsAreTrimmedAndReservedNamesRefused)
{
    const struct
    {
        const char* typed;
        const char* tag;
    } cases[] = {
        { "Bass", "Bass" },
        { " Bass ", "Bass" },
        { "", "" },
        { "   ", "" },
        { "a,b", "" },
        { "NO TAG", "" },
        { "ALL", "" },
        { "Init", "" },
        { "Initial", "Initial" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TagEditListModel::checkNewTag (c.typed), c.tag) << "'" << c.typed << "'";

    FormFixture f;
    f.form.setSaveMenuVTs (smallLibrary());
    // "Aaa" sorts before "Arp", so it becomes row 1, straight under NO TAG, and is also chosen
    // into types0.
    EXPECT_TRUE (f.form.types.addTag ("Aaa"));
    EXPECT_EQ (f.rows (f.form.types)[1], "Aaa");
    EXPECT_EQ (f.formTags ("types"), "Aaa|||||||||") << "the new tag is chosen";
    EXPECT_FALSE (f.form.types.addTag ("Poly")) << "an existing tag is neither added nor chosen";
    EXPECT_EQ (f.formTags ("types"), "Aaa|||||||||");
}

TEST (SaveForm, AuthorSuggestionsLeaveOutFactoryPatchesOutsideUser)
{
    const juce::File factory ("/lib/Factory");
    juce::ValueTree library (MetadataLibraryID);
    // Maker is left out because its path is under the factory folder and its collection is Init.
    // Guest is offered because its collection is User. Ann appears twice but is expected once, and
    // U3's empty author is dropped.
    library.appendChild (entry ("F1", { { "author", "Maker" }, { "path", "/lib/Factory/F1.xml" }, { "collection", "Init" } }), nullptr);
    library.appendChild (entry ("U1", { { "author", "Ann" }, { "path", "/lib/User/U1.xml" } }), nullptr);
    library.appendChild (entry ("F2", { { "author", "Guest" }, { "path", "/lib/Factory/F2.xml" }, { "collection", "User" } }), nullptr);
    library.appendChild (entry ("U2", { { "author", "Ann" }, { "path", "/lib/User/U2.xml" } }), nullptr);
    library.appendChild (entry ("U3", { { "author", "" }, { "path", "/lib/User/U3.xml" } }), nullptr);

    EXPECT_EQ (SaveFormModel::authorSuggestions (library, factory).joinIntoString (","), "Ann,Guest");
}

TEST (SaveForm, FocusMovesThroughTheVisibleFieldsOnly)
{
    // Four add-tag fields with their buttons, then Name, Author and Notes: eleven entries.
    const struct
    {
        int from;
        bool forwards;
        int to;
    } cases[] = {
        { 0, true, 2 }, // a field skips its own add button
        { 1, true, 2 }, // a button goes to the next field
        { 6, true, 8 }, // Add Timbre Tag -> Name
        { 8, false, 7 }, // Name -> Add Timbre Tag's button
        { 2, false, 0 },
        { 10, true, 10 }, // Notes keeps the focus: no hidden box after it
        { 0, false, 0 },
        { -1, true, 0 },
        { -1, false, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SaveFormModel::focusStep (c.from, c.forwards, 11, 4), c.to) << c.from << (c.forwards ? " Tab" : " Shift+Tab");
}
} // namespace
} // namespace vellix::test
