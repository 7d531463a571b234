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

    for (const auto& c : { Case { 3, false }, Case { 11, false }, Case { 12, true }, Case { 20, true } })
    {
        const auto message = LibraryReports::duplicatesMessage (files ("d", c.count));
        EXPECT_TRUE (message.startsWith (juce::String (c.count) + " duplicate patch(es) detected.\nOnly one version of these patches will be available.\n\nd0, d1, "))
            << message;
        EXPECT_EQ (message.endsWith ("..."), c.ellipsis) << c.count;
        EXPECT_EQ (message.contains ("d10, "), c.count >= 11) << c.count;
        EXPECT_FALSE (message.contains ("d11, ")) << c.count;
    }
}

TEST (LibraryReports, OnlyInvalidFilesOfTheUserFolderAreOfferedToTheTrash)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("reports", {});
    const auto user = root.getChildFile ("User");
    const auto extra = root.getChildFile ("Documents");
    ASSERT_TRUE (user.createDirectory().wasOk());
    ASSERT_TRUE (extra.createDirectory().wasOk());

    auto invalid = files ("bad", 13, user);
    const auto outside = files ("notes", 2, extra);
    invalid.insert (invalid.end(), outside.begin(), outside.end());

    for (auto& f : invalid)
        f.replaceWithText ("<x/>");

    const auto trashable = LibraryReports::trashableInvalidFiles (invalid, user);
    EXPECT_EQ (trashable.size(), 13u);

    const auto message = LibraryReports::invalidMessage (invalid, trashable);
    EXPECT_TRUE (message.startsWith ("15 invalid patch(es) detected.\nWould you like to move these files to trash?\n\n")) << message;
    EXPECT_TRUE (message.contains ("bad12, ")) << "every file to be moved is named";
    EXPECT_FALSE (message.contains ("notes0"));

    const auto reportOnly = LibraryReports::invalidMessage (outside, LibraryReports::trashableInvalidFiles (outside, user));
    EXPECT_EQ (reportOnly, "2 invalid patch(es) detected.\n\nnotes0, notes1, ");

    root.deleteRecursively();
}
