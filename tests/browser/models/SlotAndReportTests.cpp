#include "BrowserModelSupport.h"

#include "browser/LibraryReports.h"
#include "browser/ProgramChangeSlotModel.h"

using namespace vellix::test;
using Drop = ProgramChangeSlotModel::Drop;
using Kind = Drop::Kind;

namespace
{
juce::Array<ProgramChangeSlotModel::Patch> patches (const juce::StringArray& names)
{
    juce::Array<ProgramChangeSlotModel::Patch> list;

    for (const auto& name : names)
        list.add ({ name, "/p/" + name + ".xml" });

    return list;
}

struct SlotHarness
{
    SlotHarness()
    {
        slots.apply ({ Kind::single, 2, -1, patches ({ "Held" }) });
        slots.apply ({ Kind::single, 127, -1, patches ({ "Last" }) });
    }

    juce::StringArray assigned (int first, int count) const
    {
        juce::StringArray names;

        for (int row = first; row < first + count; ++row)
            names.add (slots.getAssignedPatch (row));

        return names;
    }

    std::shared_ptr<juce::ValueTree> perUser = std::make_shared<juce::ValueTree> (PerUserBrowserState::createDefaults ({}));
    ProgramChangeSlotModel slots { perUser };
};

std::vector<juce::File> files (const juce::String& stem, int count, const juce::File& folder = juce::File ("/lib"))
{
    std::vector<juce::File> list;

    for (int i = 0; i < count; ++i)
        list.push_back (folder.getChildFile (stem + juce::String (i) + ".xml"));

    return list;
}
} // namespace

TEST (ProgramChangeSlots, FreshStateHas128EmptySlotsAndTheWarningOn)
{
    SlotHarness h;
    ProgramChangeSlotModel fresh (std::make_shared<juce::ValueTree> (PerUserBrowserState::createDefaults ({})));
    EXPECT_EQ (fresh.getNumSlots(), 128);
    EXPECT_EQ (fresh.getAssignedPatch (0), "Empty");
    EXPECT_EQ (fresh.getSlots().getChild (127).getType().toString(), "Slot128");
    EXPECT_TRUE (fresh.isWarningOn());

    ProgramChangeSlotModel noSwitch (std::make_shared<juce::ValueTree> ("UPB_Props"));
    EXPECT_FALSE (noSwitch.isWarningOn()) << "a missing switch means no warning";
}

TEST (ProgramChangeSlots, DropsAskOnlyBeforeReplacingAssignedSlots)
{
    struct Case
    {
        const char* what;
        Drop drop;
        bool asks;
        juce::StringArray slots0to4; // after carrying the drop out
    };

    const Case cases[] = {
        { "single onto empty", { Kind::single, 0, -1, patches ({ "A" }) }, false, { "A", "Empty", "Held", "Empty", "Empty" } },
        { "single onto assigned", { Kind::single, 2, -1, patches ({ "A" }) }, true, { "Empty", "Empty", "A", "Empty", "Empty" } },
        { "multiple into empties", { Kind::multiple, 3, -1, patches ({ "A", "B" }) }, false, { "Empty", "Empty", "Held", "A", "B" } },
        { "multiple across assigned", { Kind::multiple, 1, -1, patches ({ "A", "B" }) }, true, { "Empty", "A", "B", "Empty", "Empty" } },
        { "reorder to empty", { Kind::reorder, 4, 2, {} }, false, { "Empty", "Empty", "Empty", "Empty", "Held" } },
        { "reorder onto itself", { Kind::reorder, 2, 2, {} }, false, { "Empty", "Empty", "Held", "Empty", "Empty" } },
        { "reorder onto assigned", { Kind::reorder, 127, 2, {} }, true, { "Empty", "Empty", "Empty", "Empty", "Empty" } },
        { "single beyond the slots", { Kind::single, 128, -1, patches ({ "A" }) }, false, { "Empty", "Empty", "Held", "Empty", "Empty" } },
    };

    for (const auto& c : cases)
    {
        SlotHarness h;
        EXPECT_EQ (h.slots.needsConfirmation (c.drop), c.asks) << c.what;
        h.slots.apply (c.drop);
        EXPECT_EQ (h.assigned (0, 5), c.slots0to4) << c.what;
    }
}

TEST (ProgramChangeSlots, AMultipleDropStopsAtTheLastSlot)
{
    SlotHarness h;
    h.slots.clearRow (127);
    const Drop drop { Kind::multiple, 125, -1, patches ({ "A", "B", "C", "D", "E" }) };

    EXPECT_FALSE (h.slots.needsConfirmation (drop)) << "slots 1 to 125 do not matter";
    const auto placed = h.slots.apply (drop);
    EXPECT_EQ (placed, 3);
    EXPECT_FALSE (ProgramChangeSlotModel::placedAll (drop, placed));
    EXPECT_EQ (h.assigned (125, 3), juce::StringArray ({ "A", "B", "C" }));
    EXPECT_EQ (h.slots.getSlots().getChild (126)["path"].toString(), "/p/B.xml");
}

TEST (ProgramChangeSlots, AnswersToTheWarning)
{
    struct Case
    {
        int button;
        const char* slot2;
        bool warningAfter;
    };

    const Case cases[] = { { 0, "A", true }, { 1, "A", false }, { 2, "Held", true } };

    for (const auto& c : cases)
    {
        SlotHarness h;
        const Drop drop { Kind::single, 2, -1, patches ({ "A" }) };
        ASSERT_TRUE (h.slots.needsConfirmation (drop));
        h.slots.answer (drop, c.button);
        EXPECT_EQ (h.slots.getAssignedPatch (2), c.slot2) << c.button;
        EXPECT_EQ (h.slots.isWarningOn(), c.warningAfter) << c.button;

        if (! c.warningAfter)
            EXPECT_FALSE (h.slots.needsConfirmation ({ Kind::reorder, 127, 2, {} })) << "no kind of drop asks any more";
    }
}

TEST (ProgramChangeSlots, ClearingEmptiesSlotsInPlace)
{
    SlotHarness h;
    h.slots.clearRow (2);
    EXPECT_EQ (h.slots.getAssignedPatch (2), "Empty");
    EXPECT_EQ (h.slots.getSlots().getChild (2).getType().toString(), "Slot3");
    EXPECT_EQ (h.slots.getSlots().getChild (2)["path"].toString(), "");

    h.slots.clearAll();
    EXPECT_FALSE (h.slots.testForRowOverwritten (127));
    EXPECT_EQ (h.slots.getNumSlots(), 128);
}

TEST (ProgramChangeSlots, WarningTextsAreTheProductsOwn)
{
    EXPECT_EQ (ProgramChangeSlotModel::getWarningMessage (Kind::single),
               "The current drag operation will overwrite pre-existing slots. Do you want to continue?\nPress OK & Hide to to not show this message again.");
    EXPECT_EQ (ProgramChangeSlotModel::getWarningButtons (Kind::single), juce::StringArray ({ "OK", "OK & Hide", "Cancel" }));
    EXPECT_EQ (ProgramChangeSlotModel::getWarningButtons (Kind::reorder), juce::StringArray ({ "Overwrite", "Overwrite and Hide", "Cancel" }));
    EXPECT_TRUE (ProgramChangeSlotModel::getWarningMessage (Kind::reorder).endsWith ("again when this plugin is reopened."));
}

TEST (LibraryReports, ListsCarryFullCountsAndElevenNamesAtMost)
{
    struct Case
    {
        int count;
        bool ellipsis;
    };

    for (const auto& c : { Case { 3, false }, Case { 11, false }, Case { 12, true }, Case { 20, true }, Case { 40, true } })
    {
        const auto list = files ("d", c.count);
        const std::pair<juce::String, juce::String> messages[] = {
            { LibraryReports::duplicatesMessage (list), " duplicate patch(es) detected.\nOnly one version of these patches will be available.\n\n" },
            { LibraryReports::invalidMessage (list), " invalid patch(es) detected.\nWould you like to move these files to trash?\n\n" },
        };

        for (const auto& [message, text] : messages)
        {
            EXPECT_TRUE (message.startsWith (juce::String (c.count) + text + "d0, d1, ")) << message;
            EXPECT_EQ (message.endsWith ("..."), c.ellipsis) << c.count;
            EXPECT_EQ (message.contains ("d10, "), c.count >= 11) << c.count;
            EXPECT_FALSE (message.contains ("d11, ")) << c.count;
        }
    }
}

// A User folder holding a damaged patch of ours, another program's preset and a text file named
// .xml, and links to a folder outside it holding more of them: only our damaged files whose real
// path lies in the User folder are offered for the trash, each once.
TEST (LibraryReports, OnlyDamagedPatchesOfOursInsideTheUserFolderByRealPathAreOffered)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("reports", {});
    const auto user = root.getChildFile ("User");
    const auto home = root.getChildFile ("Home");
    ASSERT_TRUE (user.getChildFile ("Sub").createDirectory().wasOk());
    ASSERT_TRUE (home.createDirectory().wasOk());

    const juce::String damaged = "<patch><metadata name='x' collection='User' instrument='Vellix'/></patch>";
    const juce::String whole = "<patch><metadata name='x' author='' collection='User' notes='' category='' types='' timbres=''"
                               " favourite='0' instrument='Vellix'/><parameter_data/></patch>";

    for (const auto& [file, text] : { std::pair { user.getChildFile ("Broken.xml"), damaged },
                                      std::pair { user.getChildFile ("Sub/Deep.xml"), damaged },
                                      std::pair { user.getChildFile ("Preset.xml"), juce::String ("<Preset><param id='cutoff'/></Preset>") },
                                      std::pair { user.getChildFile ("readme.xml"), juce::String ("read me first") },
                                      std::pair { home.getChildFile ("Away.xml"), damaged },
                                      std::pair { home.getChildFile ("settings.xml"), juce::String ("<settings/>") } })
        ASSERT_TRUE (file.replaceWithText (text));

    ASSERT_TRUE (home.createSymbolicLink (user.getChildFile ("Home"), false));
    ASSERT_TRUE (home.getChildFile ("Away.xml").createSymbolicLink (user.getChildFile ("Alias.xml"), false));
    ASSERT_TRUE (user.getChildFile ("Sub").createSymbolicLink (user.getChildFile ("Inner"), false));

    // As a scan through the User folder lists them.
    const auto in = [&user] (const char* path)
    { return user.getChildFile (path); };
    const std::vector<juce::File> invalid { in ("Broken.xml"), in ("Preset.xml"), in ("readme.xml"), in ("Home/Away.xml"),
                                            in ("Home/settings.xml"), in ("Alias.xml"), in ("Sub/Deep.xml"), in ("Inner/Deep.xml") };
    const std::vector<juce::File> ours { in ("Broken.xml"), in ("Home/Away.xml"), in ("Alias.xml"), in ("Sub/Deep.xml"), in ("Inner/Deep.xml") };

    const auto sorted = LibraryReports::sortInvalidFiles (invalid, ours, user);
    EXPECT_EQ (sorted.offered, (std::vector<juce::File> { in ("Broken.xml"), in ("Sub/Deep.xml") }));
    EXPECT_EQ (sorted.damagedElsewhere, (std::vector<juce::File> { in ("Home/Away.xml"), in ("Alias.xml") }));
    EXPECT_EQ (sorted.notPatches, (std::vector<juce::File> { in ("Preset.xml"), in ("readme.xml"), in ("Home/settings.xml") }));

    EXPECT_EQ (LibraryReports::notOfferedMessage (sorted),
               "2 invalid patch(es) detected outside the User folder.\n\nAway, Alias, \n\n"
               "3 file(s) are not patches of this instrument and are left as they are.\n\nPreset, readme, settings, ");
    EXPECT_EQ (LibraryReports::notOfferedMessage ({}), "");

    // A User folder that is itself a link is judged by where it leads.
    const auto userLink = root.getChildFile ("User link");
    ASSERT_TRUE (user.createSymbolicLink (userLink, false));
    EXPECT_EQ (LibraryReports::sortInvalidFiles ({ userLink.getChildFile ("Broken.xml") }, { userLink.getChildFile ("Broken.xml") }, userLink).offered,
               (std::vector<juce::File> { in ("Broken.xml") }));

    // Asked again at the answer: a file repaired, or replaced by a link out, since the refresh.
    ASSERT_TRUE (in ("Broken.xml").replaceWithText (whole));
    ASSERT_TRUE (in ("Sub/Deep.xml").deleteFile());
    ASSERT_TRUE (home.getChildFile ("Away.xml").createSymbolicLink (in ("Sub/Deep.xml"), false));
    EXPECT_FALSE (LibraryReports::mayMoveToTrash (in ("Broken.xml"), user));
    EXPECT_FALSE (LibraryReports::mayMoveToTrash (in ("Sub/Deep.xml"), user));
    EXPECT_FALSE (LibraryReports::mayMoveToTrash (in ("Broken.xml"), juce::File()));

    root.deleteRecursively();
}
