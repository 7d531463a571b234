/*
 * Tests the filter column and the row sorters. Reference comparators from TreeSortReference give
 * the order juce::ValueTree::sort produces. ListboxSorter's key-based sort, name keys and patch
 * sort ids are checked against that order, including on large random inputs. ColumnHarness puts
 * one FilterColumnModel over a scripted selection and counts its change reports. The click,
 * rebuild, arrow and rename tests then check the selected names, the value stored under
 * catLBState, and whether a user's choice was reported.
 */
#include "BrowserModelSupport.h"

#include "browser/ListboxSorter.h"
#include "support/TreeSortReference.h"

#include <utility>

using namespace vellix::test;

namespace
{
// Children keep the given order, so rowNames reads back the input order before any sort.
juce::ValueTree rowsOf (std::initializer_list<juce::ValueTree> rows)
{
    juce::ValueTree tree ("Rows");

    for (const auto& row : rows)
        tree.appendChild (row, nullptr);

    return tree;
}

// The row's type is its name, as rowNames expects; the optional properties carry the sort keys.
juce::ValueTree row (const juce::String& name, const juce::NamedValueSet& properties = {})
{
    juce::ValueTree tree (name);

    for (const auto& p : properties)
        tree.setProperty (p.name, p.value, nullptr);

    return tree;
}

/** A column over a scripted list selection, reporting what it stores. */
struct ColumnHarness
{
    // The column stores its selection in gui under catLBState whatever its type, so stored reads
    // it from there. gui and column are declared before selection, whose lambdas reach the column
    // through this.
    explicit ColumnHarness (const juce::Identifier& type = "Cat_VT")
        : column (type, gui, PerUserBrowserState::IDs::catLBState)
        , selection ([this]
                     { return column.getNumRows(); },
                     [this] (int lastRow)
                     { column.selectedRowsChanged (lastRow); },
                     true)
    {
        column.setSelection (&selection);
        // factoryOrder puts Init ahead when collections are ordered. reports counts calls to
        // onSelectionChanged, which the tests treat as the changes taken for a user's choice.
        column.factoryOrder = { "Init" };
        column.onSelectionChanged = [this]
        { ++reports; };
    }

    juce::var stored() const { return (*gui)[PerUserBrowserState::IDs::catLBState]; }

    void click (int row, juce::ModifierKeys mods = {})
    {
        selection.selectRowsBasedOnModifierKeys (row, mods, false);
        column.rowClicked (row, mods);
    }

    std::shared_ptr<juce::ValueTree> gui = std::make_shared<juce::ValueTree> ("GUIProperties");
    FilterColumnModel column;
    FakeListSelection selection;
    int reports = 0;
};
} // namespace

TEST (ListboxSorter, OrdersRowsAsTheirSortersSay)
{
    struct Case
    {
        const char* sorter;
        juce::ValueTree rows;
        juce::StringArray expected;
    };

    const auto fav = []
    { return juce::NamedValueSet { { favID, "1" } }; };
    const auto alpha = [] (int a)
    { return juce::NamedValueSet { { alphaID, a } }; };
    const auto order = [] (int o)
    { return juce::NamedValueSet { { colOrderID, o } }; };

    // ALL stays first where it appears. AtoZ and ZtoA compare names ignoring case, with numbers by
    // value, so Pad 2 precedes pad 10. Collection puts rows with a colOrder first. Alpha puts
    // ranked rows first by rank, rank 0 included, then the rest by name. Fav puts favourites
    // first, each group ordered by name.
    const Case cases[] = {
        { "AtoZ", rowsOf ({ row ("pad 10"), row ("Pad 2"), row ("ALL"), row ("bass") }), { "ALL", "bass", "Pad 2", "pad 10" } },
        { "ZtoA", rowsOf ({ row ("bass"), row ("Pad 2"), row ("ALL"), row ("pad 10") }), { "ALL", "pad 10", "Pad 2", "bass" } },
        { "Collection", rowsOf ({ row ("User"), row ("Factory"), row ("Init", order (0)), row ("ALL") }), { "ALL", "Init", "Factory", "User" } },
        { "Alpha", rowsOf ({ row ("D", alpha (3)), row ("C"), row ("B", alpha (1)), row ("A") }), { "B", "D", "A", "C" } },
        { "Alpha rank 0", rowsOf ({ row ("z"), row ("y", alpha (0)) }), { "y", "z" } },
        { "Fav", rowsOf ({ row ("d"), row ("C", fav()), row ("b"), row ("a", fav()) }), { "a", "C", "b", "d" } },
    };

    // Each case is copied because ValueTree::sort is non-const. The copy is a handle to the same
    // shared tree.
    for (auto c : cases)
    {
        const juce::String name (c.sorter);

        if (name == "AtoZ")
        {
            vellix::test::AtoZ s;
            c.rows.sort (s, nullptr, false);
        }
        else if (name == "ZtoA")
        {
            vellix::test::ZtoA s;
            c.rows.sort (s, nullptr, false);
        }
        else if (name == "Collection")
        {
            vellix::test::Collection s;
            c.rows.sort (s, nullptr, false);
        }
        else if (name.startsWith ("Alpha"))
        {
            vellix::test::Alpha s;
            c.rows.sort (s, nullptr, false);
        }
        else
        {
            vellix::test::Fav s;
            c.rows.sort (s, nullptr, false);
        }

        EXPECT_EQ (rowNames (c.rows), c.expected) << c.sorter;
    }
}

TEST (ListboxSorter, NameKeysOrderAsTheNaturalCompareDoes)
{
    // Only the sign of each comparison matters: the keys' byte order must agree with compareNames
    // on the lowercased names.
    const auto sign = [] (int x)
    { return (x > 0) - (x < 0); };

    const auto check = [&] (const juce::String& a, const juce::String& b)
    {
        std::string keyA, keyB;
        ASSERT_TRUE (ListboxSorter::makeNameKey (a, keyA)) << a;
        ASSERT_TRUE (ListboxSorter::makeNameKey (b, keyB)) << b;
        EXPECT_EQ (sign (keyA.compare (keyB)), sign (ListboxSorter::compareNames (a.toLowerCase(), b.toLowerCase())))
            << "\"" << a << "\" vs \"" << b << "\"";
    };

    // Numbers with and without leading zeros, whitespace runs, case, punctuation.
    const juce::StringArray names { "Pad 2", "pad 10", "pad 02", "pad 010", "pad 0", "pad 00", "pad", "pad ", "pad  ",
                                    " pad", "pad2", "pad 2a", "pad 2 a", "pad\t2", "a b", "ab", "a_b", "a-b", "a~", "a[",
                                    "0a", "00", "9", "10", "", " ", "Z", "z1", "z01", "1 2", "12", "a\x7f" };

    // All 32 x 32 ordered pairs are checked, each name against itself too, so equal names must
    // give equal keys.
    for (const auto& a : names)
        for (const auto& b : names)
            check (a, b);

    // Random names from characters the rules treat differently.
    juce::Random random (1234);
    // sizeof counts the terminating NUL, and the minus one keeps it out of the draws. Names are 0
    // to 6 characters long, and the fixed seed makes every run draw the same 20000 pairs.
    const char alphabet[] = " \t0019aBz_-.~";

    for (int i = 0; i < 20000; ++i)
    {
        juce::String pair[2];

        for (auto& name : pair)
            for (int length = random.nextInt (7); --length >= 0;)
                name << juce::String::charToString ((juce::juce_wchar) (juce::uint8) alphabet[random.nextInt ((int) sizeof (alphabet) - 1)]);

        check (pair[0], pair[1]);
    }

    std::string key;
    // A name outside ASCII gets no key, and makeNameKey reports this by returning false.
    EXPECT_FALSE (ListboxSorter::makeNameKey (juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")), key)) << "not ASCII: no key";
}

TEST (ListboxSorter, SortingRowsOnceOrdersAsTheTreeSortDoes)
{
    // Many rows alike by each order (names in other case or spacing, names without a byte
    // key, equal ranks and favourites), one "ALL", enough rows that the sort partitions.
    juce::Random random (99);
    // Two stems are not ASCII and so have no byte key. The others differ only in case, spacing or
    // a leading zero, so many rows compare equal by name.
    const char* const stems[] = { "Pad ", "pad ", "PAD ", "pad  ", " Pad ", "Pad 0", "bass ", "\xc3\x89t\xc3\xa9 ", "Z\xc3\xbcrich " };
    juce::ValueTree rows ("Rows");
    rows.appendChild (row ("ALL"), nullptr);

    for (int i = 0; i < 400; ++i)
    {
        // A unique id lets order tell apart rows that share a name.
        auto r = row (juce::String (juce::CharPointer_UTF8 (stems[random.nextInt (9)])) + juce::String (random.nextInt (30)), { { "id", i } });

        if (random.nextBool())
            r.setProperty (favID, "1", nullptr);

        if (random.nextInt (3) == 0)
            r.setProperty (alphaID, random.nextInt (20), nullptr);

        if (random.nextInt (4) == 0)
            r.setProperty (colOrderID, random.nextInt (10), nullptr);

        // Rows go in at random positions, possibly ahead of ALL, so the input order gives the
        // sorters nothing for free.
        rows.addChild (r, random.nextInt (rows.getNumChildren() + 1), nullptr);
    }

    const auto order = [] (const juce::ValueTree& tree)
    {
        juce::StringArray ids;

        for (const auto& r : tree)
            ids.add (r.getType().toString() + "#" + r["id"].toString());

        return ids.joinIntoString (",");
    };

    // Each expected order sorts a copy, so rows stays unsorted for every later case.
    const auto sortedBy = [&rows] (auto comparator)
    {
        auto copy = rows.createCopy();
        copy.sort (comparator, nullptr, false);
        return copy;
    };

    const struct
    {
        const char* what;
        ListboxSorter::KeyComparison comparison;
        juce::ValueTree expected;
    } cases[] = {
        { "AtoZ", ListboxSorter::compareAtoZ, sortedBy (vellix::test::AtoZ()) },
        { "ZtoA", ListboxSorter::compareZtoA, sortedBy (vellix::test::ZtoA()) },
        { "Collection", ListboxSorter::compareCollection, sortedBy (vellix::test::Collection()) },
        { "Alpha", ListboxSorter::compareAlpha, sortedBy (vellix::test::Alpha()) },
        { "Fav", ListboxSorter::compareFav, sortedBy (vellix::test::Fav()) },
    };

    for (const auto& c : cases)
    {
        auto actual = rows.createCopy();
        // sortRows must give the same name#id sequence as the reference, not just an order equal
        // by key.
        ListboxSorter::sortRows (actual, c.comparison);
        EXPECT_EQ (order (actual), order (c.expected)) << c.what;
    }

    // The patch list's sort ids, and an id that leaves the order alone.
    const std::pair<int, juce::ValueTree> patchSorts[] = { { 1, cases[0].expected }, { 2, cases[1].expected }, { 3, cases[4].expected }, { 4, cases[3].expected }, { 7, rows } };

    for (const auto& [sortId, expected] : patchSorts)
    {
        auto actual = rows.createCopy();
        ListboxSorter::sortPatchRows (actual, sortId);
        EXPECT_EQ (order (actual), order (expected)) << "sort id " << sortId;
    }
}

TEST (FilterColumn, RebuildingListsTagsUnderAllWithoutInitOrEmptyNames)
{
    ColumnHarness h;
    // Init and the empty name are dropped, and the duplicate Pad is kept once. The rows are sorted
    // under a leading ALL, which becomes the selection.
    h.column.setDataList ({ "Init", "Pad", "", "Bass", "Pad" });

    EXPECT_EQ (rowNames (h.column.dataTree), juce::StringArray ({ "ALL", "Bass", "Pad" }));
    EXPECT_EQ (h.column.getSelectedNames(), juce::StringArray ({ "ALL" }));
    EXPECT_EQ (h.reports, 0) << "a rebuild from code is not a user's choice";

    ColumnHarness collections ("Col_VT");
    // With the second argument true, Init stays and factoryOrder places it right after ALL, ahead
    // of Factory and User.
    collections.column.setDataList ({ "User", "Factory", "Init" }, true);
    EXPECT_EQ (rowNames (collections.column.dataTree), juce::StringArray ({ "ALL", "Init", "Factory", "User" }));
}

TEST (FilterColumn, ClicksMoveAllAndStoreTagNames)
{
    struct Step
    {
        const char* what;
        int row;
        juce::ModifierKeys mods;
        juce::StringArray selected;
        juce::Array<juce::var> stored;
        int reports;
    };

    const auto cmd = juce::ModifierKeys (juce::ModifierKeys::commandModifier);
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);

    // Rows are ALL, Bass, Keys, Pad (0 to 3). Each stored value is the selected names as a var
    // array, and reports rises by one per click that changed the selection. The last click, on an
    // ALL already selected alone, adds none.
    const Step steps[] = {
        { "a tag while ALL is selected drops ALL", 2, {}, { "Keys" }, { "Keys" }, 1 },
        { "command adds a tag", 1, cmd, { "Bass", "Keys" }, { "Bass", "Keys" }, 2 },
        { "command removes it again", 1, cmd, { "Keys" }, { "Keys" }, 3 },
        { "command on the last tag brings ALL back", 2, cmd, { "ALL" }, { "ALL" }, 4 },
        { "shift from ALL to a tag keeps the range without ALL", 3, shift, { "Bass", "Keys", "Pad" }, { "Bass", "Keys", "Pad" }, 5 },
        { "a plain click on ALL", 0, {}, { "ALL" }, { "ALL" }, 6 },
        { "clicking ALL again changes nothing", 0, {}, { "ALL" }, { "ALL" }, 6 },
    };

    ColumnHarness h;
    h.column.setDataList ({ "Pad", "Keys", "Bass" });

    for (const auto& s : steps)
    {
        h.click (s.row, s.mods);
        EXPECT_EQ (h.column.getSelectedNames(), s.selected) << s.what;
        EXPECT_EQ (h.stored(), juce::var (s.stored)) << s.what;
        EXPECT_EQ (h.reports, s.reports) << s.what;
    }
}

TEST (FilterColumn, ArrowStepsStopAtTheEnds)
{
    ColumnHarness h;
    h.column.setDataList ({ "A", "B" });

    // Rows are ALL, A, B. Stepping back from ALL stays put, and three steps forward end on B
    // rather than past it. selectPrev(true) then extends the selection back over A.
    h.column.selectPrev (false);
    EXPECT_EQ (h.column.getSelectedNames(), juce::StringArray ({ "ALL" }));

    h.column.selectNext (false);
    h.column.selectNext (false);
    h.column.selectNext (false);
    EXPECT_EQ (h.column.getSelectedNames(), juce::StringArray ({ "B" }));

    h.column.selectPrev (true);
    EXPECT_EQ (h.column.getSelectedNames(), juce::StringArray ({ "A", "B" }));
}

TEST (FilterColumn, RenameActsOnTheRowItIsOfferedForAndNeverOnInit)
{
    struct Case
    {
        juce::StringArray chosen;
        const char* target;
    };

    // Rows are ALL, Init, Factory, User. The target is the first selected row's name; it is empty
    // when that row is Init or when only ALL is selected.
    const Case cases[] = {
        { { "User" }, "User" },
        { { "Init" }, "" },
        { {}, "" }, // ALL
        { { "Init", "User" }, "" }, // Init sorts first: the first selected row is Init
        { { "Factory", "User" }, "Factory" },
    };

    for (const auto& c : cases)
    {
        ColumnHarness h ("Col_VT");
        h.column.setDataList ({ "User", "Factory", "Init" }, true);

        // An empty chosen list clicks nothing, leaving the ALL selection from the rebuild.
        for (int i = 0; i < c.chosen.size(); ++i)
            h.click (h.column.findRow (c.chosen[i]), i == 0 ? juce::ModifierKeys() : juce::ModifierKeys (juce::ModifierKeys::commandModifier));

        EXPECT_EQ (h.column.getRenameTarget(), juce::String (c.target)) << c.chosen.joinIntoString (",");
    }
}
