/*
 * Tests PerUserBrowserState. It builds the default per-user browser tree, finds a stored one among
 * the children of a properties tree, keeps its directory list current, and reads slots and folders
 * from stored data without trusting their shape. The fixture makes four real folders under a fresh
 * temporary root, because the folder checks look at what exists on disk. defaults lists factory
 * before user, and the helpers take the second entry as the default save folder. Values are
 * compared with equalsWithSameType, so a bool or int that came back as text still fails.
 */
#include "patchlibrary/PerUserBrowserState.h"
#include "patchlibrary/ZD_GzipHandler.h"

#include <gtest/gtest.h>

namespace
{
namespace IDs = PerUserBrowserState::IDs;

class PerUserBrowserStateTest : public ::testing::Test
{
protected:
    // The ASSERT in SetUp aborts the test if a folder cannot be made.
    void SetUp() override
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("vellix-user-state-test", "", false);
        factory = root.getChildFile ("Factory Patches");
        user = root.getChildFile ("User Patches");
        extraA = root.getChildFile ("Extra A");
        extraB = root.getChildFile ("Extra B");

        for (const auto& f : { factory, user, extraA, extraB })
            ASSERT_TRUE (f.createDirectory().wasOk());

        // The order matters: factory becomes Dir0, while user becomes Dir1 and the fallback save
        // folder.
        defaults = { factory, user };
    }

    void TearDown() override { root.deleteRecursively(); }

    juce::File root, factory, user, extraA, extraB;
    juce::Array<juce::File> defaults;
};

// The child types are collected in order, so tests can compare both which children exist and where
// they sit.
juce::StringArray childTypes (const juce::ValueTree& tree)
{
    juce::StringArray types;

    for (const auto& child : tree)
        types.add (child.getType().toString());

    return types;
}

TEST_F (PerUserBrowserStateTest, FreshUserGetsTheDefaults)
{
    const auto state = PerUserBrowserState::createDefaults (defaults);

    // The root holds no properties. All state lives in children, in the listed order.
    EXPECT_EQ (state.getType(), IDs::UPB_Props);
    EXPECT_EQ (state.getNumProperties(), 0);
    EXPECT_EQ (childTypes (state), juce::StringArray ("GlobalDirectoryList", "ProgChangeSlots", "AndOrStates", "QsConfimationState", "ProgChangeOverwriteState", "PatchSortState", "LastDirectorySaved"));

    const auto dirs = state.getChildWithName (IDs::GlobalDirectoryList);
    EXPECT_EQ (dirs.getNumProperties(), 2);
    // Each default directory is stored as a Dir<n> property, with n counting from 0 in array
    // order.
    EXPECT_EQ (dirs["Dir0"].toString(), factory.getFullPathName());
    EXPECT_EQ (dirs["Dir1"].toString(), user.getFullPathName());

    const auto slots = state.getChildWithName (IDs::ProgChangeSlots);
    // There are 128 slots, one per MIDI program 0 to 127, named from Slot1, so program n lives in
    // child n, named Slot(n+1).
    ASSERT_EQ (slots.getNumChildren(), 128);

    for (int i = 0; i < 128; ++i)
    {
        const auto slot = slots.getChild (i);
        EXPECT_EQ (slot.getType().toString(), "Slot" + juce::String (i + 1));
        // An unassigned slot holds the text "Empty" and an empty path string rather than a void
        // value.
        EXPECT_TRUE (slot[IDs::assigned_patch].equalsWithSameType ("Empty"));
        EXPECT_TRUE (slot[IDs::path].equalsWithSameType (juce::String()));
    }

    const auto andOr = state.getChildWithName (IDs::AndOrStates);
    EXPECT_TRUE (andOr[IDs::typeAndFilterState].equalsWithSameType ("or"));
    EXPECT_TRUE (andOr[IDs::timbreAndFilterState].equalsWithSameType ("or"));

    // Typed values: the switches are bools and the sort an int, also after the file.
    EXPECT_TRUE (state.getChildWithName (IDs::QsConfimationState)[IDs::state].equalsWithSameType (true));
    EXPECT_TRUE (state.getChildWithName (IDs::ProgChangeOverwriteState)[IDs::state].equalsWithSameType (true));
    EXPECT_TRUE (state.getChildWithName (IDs::PatchSortState)[IDs::id].equalsWithSameType (4));
    // The save folder starts as the second default directory.
    EXPECT_TRUE (state.getChildWithName (IDs::LastDirectorySaved)[IDs::state].equalsWithSameType (user.getFullPathName()));
}

TEST_F (PerUserBrowserStateTest, LastSaveFolderIsEmptyWithoutASecondDefaultDirectory)
{
    // With only one default directory there is no second entry, so the save folder is an empty
    // string and the list has only Dir0.
    const auto state = PerUserBrowserState::createDefaults ({ factory });

    EXPECT_TRUE (state.getChildWithName (IDs::LastDirectorySaved)[IDs::state].equalsWithSameType (juce::String()));
    EXPECT_EQ (state.getChildWithName (IDs::GlobalDirectoryList).getNumProperties(), 1);
}

TEST_F (PerUserBrowserStateTest, StateSurvivesThePropertiesFileWithItsTypes)
{
    auto state = PerUserBrowserState::createDefaults (defaults);
    auto slots = state.getChildWithName (IDs::ProgChangeSlots);
    // Slots 0 and 127 test both ends of the range. extraA exists, so it survives as the save
    // folder.
    slots.getChild (0).setProperty (IDs::assigned_patch, "Roduzaraded Ived", nullptr);
    slots.getChild (127).setProperty (IDs::assigned_patch, "Last One", nullptr);
    state.getChildWithName (IDs::LastDirectorySaved).setProperty (IDs::state, extraA.getFullPathName(), nullptr);

    // The stored tree sits between unrelated siblings, so findStored has to pick it out by type,
    // not by position.
    juce::ValueTree props ("props");
    props.appendChild (juce::ValueTree ("userStateNode"), nullptr);
    props.appendChild (state.createCopy(), nullptr);
    props.appendChild (juce::ValueTree ("MIDICC"), nullptr);

    const auto file = root.getChildFile ("props.xml");
    ASSERT_TRUE (ZD_GzipHandler::writeValueTreeToFile (props, file));

    const auto restored = PerUserBrowserState::findStored (ZD_GzipHandler::getValueTreeFromFile (file));
    ASSERT_TRUE (restored.isValid());
    // Equivalence alone is not enough here, so the bool and int types are checked one by one
    // below.
    EXPECT_TRUE (restored.isEquivalentTo (state));

    EXPECT_TRUE (restored.getChildWithName (IDs::QsConfimationState)[IDs::state].isBool());
    EXPECT_TRUE (restored.getChildWithName (IDs::PatchSortState)[IDs::id].isInt());
    EXPECT_EQ (PerUserBrowserState::getAssignedPatch (restored, 0), "Roduzaraded Ived");
    EXPECT_EQ (PerUserBrowserState::getAssignedPatch (restored, 127), "Last One");
    // Slot 1 still holds "Empty", which reads back as an empty string.
    EXPECT_EQ (PerUserBrowserState::getAssignedPatch (restored, 1), "");
    EXPECT_EQ (PerUserBrowserState::getLastSaveFolder (restored, defaults), extraA);
}

TEST_F (PerUserBrowserStateTest, StoredStateIsADirectChildAndReplacesTheDefaultsWhole)
{
    // A partial stored tree with a child that has an unknown type.
    juce::ValueTree stored (IDs::UPB_Props);
    stored.appendChild (juce::ValueTree (IDs::LastDirectorySaved).setProperty (IDs::state, extraB.getFullPathName(), nullptr), nullptr);
    stored.appendChild (juce::ValueTree ("SomethingNewer"), nullptr);

    juce::ValueTree props ("props");
    props.appendChild (stored, nullptr);

    // The stored tree comes back as it is: nothing from the defaults is merged in, and the unknown
    // child is kept.
    auto found = PerUserBrowserState::findStored (props);
    EXPECT_TRUE (found.isEquivalentTo (stored));
    EXPECT_FALSE (found.getChildWithName (IDs::ProgChangeSlots).isValid()) << "no merge with the defaults";

    // A deep copy: the caller's tree is its own.
    found.getChild (0).setProperty (IDs::state, "changed", nullptr);
    // The original is unchanged, which proves findStored returned a deep copy.
    EXPECT_EQ (stored.getChild (0)[IDs::state].toString(), extraB.getFullPathName());

    // One level deeper is not searched, so a tree nested inside another child is not found.
    juce::ValueTree inner ("userStateNode");
    inner.appendChild (stored.createCopy(), nullptr);
    juce::ValueTree nested ("props");
    nested.appendChild (inner, nullptr);
    EXPECT_FALSE (PerUserBrowserState::findStored (nested).isValid());
    EXPECT_FALSE (PerUserBrowserState::findStored (juce::ValueTree()).isValid());
}

TEST_F (PerUserBrowserStateTest, RefreshedDirectoryListIsTheOnlyOneAndTheLastChild)
{
    auto state = PerUserBrowserState::createDefaults (defaults);
    const juce::Array<juce::File> inUse { factory, user, extraA };

    // A damaged file may even hold two lists.
    state.appendChild (PerUserBrowserState::createDirectoryList ({ extraB }), nullptr);

    // The refresh runs twice to show that repeating it neither adds lists nor moves the list from
    // the end.
    for (int call = 0; call < 2; ++call)
    {
        PerUserBrowserState::refreshDirectoryList (state, inUse);

        const auto last = state.getChild (state.getNumChildren() - 1);
        EXPECT_EQ (last.getType(), IDs::GlobalDirectoryList);
        EXPECT_EQ (childTypes (state).indexOf ("GlobalDirectoryList"), state.getNumChildren() - 1);
        // Three properties, Dir0 to Dir2, are taken from inUse, and the extra extraB list is gone.
        EXPECT_EQ (last.getNumProperties(), 3);
        EXPECT_EQ (last["Dir2"].toString(), extraA.getFullPathName());
    }
}

// An extra folder away at this start (a drive not mounted, a folder renamed, a file in its
// place for a while) stays listed, so that its patches come back with it.
TEST_F (PerUserBrowserStateTest, StoredExtraDirectoriesAreRestoredWhenTheyAreAbsolutePaths)
{
    const auto aFile = root.getChildFile ("not a folder.txt");
    ASSERT_TRUE (aFile.replaceWithText ("x"));

    juce::ValueTree list (IDs::GlobalDirectoryList);
    list.setProperty ("Dir0", extraA.getFullPathName(), nullptr); // Factory comes from the defaults
    list.setProperty ("Dir1", "/somewhere/else", nullptr); // so does User
    list.setProperty ("Dir4", extraB.getFullPathName(), nullptr); // order by index, gaps allowed
    list.setProperty ("Dir2", extraA.getFullPathName(), nullptr);
    list.setProperty ("Dir3", "Extra A", nullptr); // relative
    list.setProperty ("Dir5", root.getChildFile ("gone").getFullPathName(), nullptr); // missing now
    list.setProperty ("Dir6", aFile.getFullPathName(), nullptr); // a file now
    list.setProperty ("Dir7", user.getFullPathName(), nullptr); // repeat of User
    list.setProperty ("Dir8", 12, nullptr); // not text
    list.setProperty ("Dir9", extraA.getFullPathName(), nullptr); // repeat
    list.setProperty ("Dirt", extraB.getFullPathName(), nullptr); // not an index
    list.setProperty ("Dir10", "", nullptr);

    juce::ValueTree state (IDs::UPB_Props);
    state.appendChild (list, nullptr);

    // Dir0 and Dir1 are skipped in favour of the defaults. Entries are then ordered by their
    // number, not by insertion, so Dir2 extraA comes before Dir4 extraB. Dir5 is missing and Dir6
    // is a file, yet both are kept. The relative Dir3, the repeats Dir7 and Dir9, the int Dir8,
    // the empty Dir10 and "Dirt" are all dropped.
    const juce::Array<juce::File> expected { factory, user, extraA, extraB, root.getChildFile ("gone"), aFile };
    EXPECT_EQ (PerUserBrowserState::restoreDirectories (state, defaults), expected);

    // Nothing stored, or nothing usable: the defaults.
    EXPECT_EQ (PerUserBrowserState::restoreDirectories (juce::ValueTree (IDs::UPB_Props), defaults), defaults);
    EXPECT_EQ (PerUserBrowserState::restoreDirectories (PerUserBrowserState::createDefaults (defaults), defaults), defaults);
}

TEST_F (PerUserBrowserStateTest, ProgramChangeFindsItsSlotByPosition)
{
    auto state = PerUserBrowserState::createDefaults (defaults);
    auto slots = state.getChildWithName (IDs::ProgChangeSlots);
    slots.getChild (0).setProperty (IDs::assigned_patch, "First", nullptr);
    // An int in place of a name is not text, so it reads as "".
    slots.getChild (5).setProperty (IDs::assigned_patch, 42, nullptr);
    slots.getChild (127).setProperty (IDs::assigned_patch, "Last", nullptr);

    // Moving a slot keeps its name but changes the program that selects it.
    slots.moveChild (127, 1, nullptr);

    const struct
    {
        int program;
        const char* expected;
    } cases[] = {
        { 0, "First" },
        { 1, "Last" },
        { 2, "" }, // "Empty"
        { 6, "" }, // not text
        { 127, "" },
        { -1, "" },
        { 128, "" },
    };

    // After the move, child 5 (42) has shifted to 6 and the old child 1 ("Empty") to 2. Program
    // 127 now holds the old child 126, which is "Empty", and -1 and 128 are out of range.
    for (const auto& c : cases)
        EXPECT_EQ (PerUserBrowserState::getAssignedPatch (state, c.program), c.expected) << c.program;

    // Fewer slots than programs, or none at all.
    while (slots.getNumChildren() > 3)
        slots.removeChild (3, nullptr);

    EXPECT_EQ (PerUserBrowserState::getAssignedPatch (state, 3), "");
    state.removeChild (slots, nullptr);
    EXPECT_EQ (PerUserBrowserState::getAssignedPatch (state, 0), "");
}

TEST_F (PerUserBrowserStateTest, LastSaveFolderFromTheFileMustBeARealFolder)
{
    const struct
    {
        const char* name;
        juce::var stored;
        juce::File expected;
    } cases[] = {
        { "existing folder", extraA.getFullPathName(), extraA },
        { "missing folder", root.getChildFile ("gone").getFullPathName(), user },
        { "relative path", "Extra A", user },
        { "empty", juce::String(), user },
        { "not text", 3, user },
    };

    for (const auto& c : cases)
    {
        auto state = PerUserBrowserState::createDefaults (defaults);
        state.getChildWithName (IDs::LastDirectorySaved).setProperty (IDs::state, c.stored, nullptr);
        EXPECT_EQ (PerUserBrowserState::getLastSaveFolder (state, defaults), c.expected) << c.name;
    }

    // Without a LastDirectorySaved child the fallback still applies, and with a single default
    // there is none, so the result is the default File.
    EXPECT_EQ (PerUserBrowserState::getLastSaveFolder (juce::ValueTree (IDs::UPB_Props), defaults), user);
    EXPECT_EQ (PerUserBrowserState::getLastSaveFolder (juce::ValueTree (IDs::UPB_Props), { factory }), juce::File());
}

TEST_F (PerUserBrowserStateTest, InterfaceStateStartsWithNothingSelectedButTheFirstRows)
{
    const auto gui = PerUserBrowserState::createDefaultGuiProperties();

    EXPECT_EQ (gui.getType(), IDs::GUIProperties);

    juce::StringArray names;
    for (int i = 0; i < gui.getNumProperties(); ++i)
        names.add (gui.getPropertyName (i).toString());

    // The property names are compared in order, which also pins the order in which the tree
    // creates them.
    EXPECT_EQ (names, juce::StringArray ("addCollectionVisible", "saveMenuVisible", "searchBarText", "showProgChange", "colLBState", "catLBState", "typLBState", "timLBState", "patchLBState"));

    for (auto flag : { IDs::addCollectionVisible, IDs::saveMenuVisible, IDs::showProgChange })
        EXPECT_TRUE (gui[flag].equalsWithSameType (false)) << flag.toString();

    EXPECT_TRUE (gui[IDs::searchBarText].equalsWithSameType (juce::String()));

    // Each of the four filter lists starts with one entry, row 0, while the patch list starts with
    // -1.
    for (auto rows : { IDs::colLBState, IDs::catLBState, IDs::typLBState, IDs::timLBState })
    {
        ASSERT_TRUE (gui[rows].isArray()) << rows.toString();
        ASSERT_EQ (gui[rows].size(), 1);
        EXPECT_TRUE (gui[rows][0].equalsWithSameType (0));
    }

    ASSERT_TRUE (gui[IDs::patchLBState].isArray());
    ASSERT_EQ (gui[IDs::patchLBState].size(), 1);
    EXPECT_TRUE (gui[IDs::patchLBState][0].equalsWithSameType (-1));

    // The single child is a form of 24 properties, with its first, fifth and last names fixed
    // here.
    ASSERT_EQ (gui.getNumChildren(), 1);
    const auto form = gui.getChild (0);
    EXPECT_EQ (form.getType(), IDs::IVT_State);
    ASSERT_EQ (form.getNumProperties(), 24);
    EXPECT_EQ (form.getPropertyName (0).toString(), "name");
    EXPECT_EQ (form["name"].toString(), "Untitled");
    EXPECT_EQ (form["collection"].toString(), "Init");
    EXPECT_EQ (form.getPropertyName (4).toString(), "types0");
    EXPECT_EQ (form.getPropertyName (23).toString(), "timbres9");

    // Every form field except name and collection starts as an empty string.
    for (int i = 0; i < form.getNumProperties(); ++i)
    {
        const auto name = form.getPropertyName (i);
        const auto isPrefilled = name.toString() == "name" || name.toString() == "collection";
        EXPECT_TRUE (isPrefilled || form[name].equalsWithSameType (juce::String())) << name.toString();
    }
}
} // namespace
