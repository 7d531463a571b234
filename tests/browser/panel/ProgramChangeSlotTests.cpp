#include "PanelTestSupport.h"

using namespace vellix::test;

namespace
{
class ProgramChangeColumn : public PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        panel->setProgramChangeShown (true);
        panel->sortTypeChanged (1);
        settle();
    }

    PatchListboxRowComponent* patchRow (const juce::String& name)
    {
        const auto row = panel->model.findPatchRow (name);
        panel->patchList.listBox.scrollToEnsureRowIsOnscreen (row);
        return dynamic_cast<PatchListboxRowComponent*> (panel->patchList.listBox.getComponentForRowNumber (row));
    }

    ProgramChangeListRowComponent* slotRow (int row)
    {
        panel->programChangeList.listBox.scrollToEnsureRowIsOnscreen (row);
        return dynamic_cast<ProgramChangeListRowComponent*> (panel->programChangeList.listBox.getComponentForRowNumber (row));
    }

    /** What the framework hands a drop target when the user lets go over it. */
    void dropOn (ProgramChangeListRowComponent& target, const juce::String& description, juce::Component& source)
    {
        target.itemDropped ({ description, &source, {} });
        settle();
    }

    juce::String slot (int row) { return panel->programChangeList.slots.getAssignedPatch (row); }

    void mark (const juce::String& name, juce::ModifierKeys mods = {})
    {
        auto* row = patchRow (name);
        ASSERT_NE (row, nullptr);
        panel->patchList.markRow (row->row, mods);
    }
};
} // namespace

TEST_F (ProgramChangeColumn, PatchesDroppedOnSlotsAreReorderedClearedAndAskBeforeOverwriting)
{
    auto* bassOne = patchRow ("Bass One");
    ASSERT_NE (bassOne, nullptr);
    ASSERT_NE (slotRow (0), nullptr);

    // One patch onto an empty slot: no question.
    dropOn (*slotRow (0), "ProgramChange", *bassOne);
    EXPECT_EQ (slot (0), "Bass One");
    EXPECT_TRUE (alerts->notifications.empty());

    // Three marked patches, from the top down to "Pad", onto slot 2.
    mark ("Pad", juce::ModifierKeys::shiftModifier);
    ASSERT_EQ (panel->patchList.getSortedMultiDragChildren().getNumChildren(), 3);
    dropOn (*slotRow (1), "ProgramChangeMulti", *patchRow ("Bass Two"));
    EXPECT_EQ (slot (1) + "|" + slot (2) + "|" + slot (3), "Bass One|Bass Two|Pad");
    EXPECT_EQ (panel->patchList.getSortedMultiDragChildren().getNumChildren(), 0) << "a complete drop clears the marks";

    // Moving slot 4 onto slot 1 overwrites: the question comes first, "Cancel" keeps all.
    dropOn (*slotRow (0), "Reorder", *slotRow (3));
    ASSERT_TRUE (pumpUntil ([this]
                            { return newestAlert() != nullptr && newestAlert()->isVisible(); }));
    EXPECT_EQ (newestAlert()->getTitle(), "WARNING");
    EXPECT_EQ (newestAlert()->button2.getButtonText(), "Overwrite and Hide");
    answerAlert (2);
    EXPECT_EQ (slot (0), "Bass One");
    EXPECT_EQ (slot (3), "Pad");

    // A single drop onto an assigned slot; "OK & Hide" carries it out and stops asking.
    dropOn (*slotRow (2), "ProgramChange", *patchRow ("Zing"));
    ASSERT_TRUE (pumpUntil ([this]
                            { return newestAlert() != nullptr && newestAlert()->isVisible(); }));
    EXPECT_EQ (newestAlert()->getMessage(), ProgramChangeSlotModel::getWarningMessage (ProgramChangeSlotModel::Drop::Kind::single));
    answerAlert (1);
    EXPECT_EQ (slot (2), "Zing");

    dropOn (*slotRow (0), "Reorder", *slotRow (3));
    EXPECT_TRUE (alerts->notifications.empty()) << "the warning stays off";
    EXPECT_EQ (slot (0), "Pad");
    EXPECT_EQ (slot (3), "Empty");

    const auto warning = manager().getPerUserState()->getChildWithName (PerUserBrowserState::IDs::ProgChangeOverwriteState);
    EXPECT_FALSE ((bool) warning[PerUserBrowserState::IDs::state]);

    // The slot menu's "Clear".
    panel->programChangeList.clearRow (2);
    EXPECT_EQ (slot (2), "Empty");
}

TEST_F (ProgramChangeColumn, AnAnswerActsOnWhatWasDroppedEvenAfterTheListsChanged)
{
    dropOn (*slotRow (5), "ProgramChange", *patchRow ("Zing"));
    dropOn (*slotRow (5), "ProgramChange", *patchRow ("Pad"));
    ASSERT_TRUE (pumpUntil ([this]
                            { return newestAlert() != nullptr && newestAlert()->isVisible(); }));

    // The patch column is rebuilt under the open question: its rows now show other patches.
    panel->sortTypeChanged (2);
    settle();
    answerAlert (0);
    EXPECT_EQ (slot (5), "Pad");
}

TEST_F (ProgramChangeColumn, AMidiProgramChangeLoadsTheSlotsPatchAndTheAudioThreadNeverReadsTheSlots)
{
    dropOn (*slotRow (7), "ProgramChange", *patchRow ("Zing"));
    ASSERT_EQ (slot (7), "Zing");

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::programChange (1, 7), 0);

    // Slot edits on the message thread while blocks run: the audio thread only hands the
    // number over.
    render (512, 256, midi);
    EXPECT_NE (currentPatchName(), "Zing") << "nothing is loaded on the audio thread";

    ASSERT_TRUE (pumpUntil ([this]
                            { return currentPatchName() == "Zing"; }));
    EXPECT_FLOAT_EQ (plain (ParameterIDs::VCFFreq), 9000.0f);
    EXPECT_EQ (panel->patchList.selection.getSelectedRow (0), -1) << "program-change mode shows no highlight";

    panel->setProgramChangeShown (false);
    settle();
    EXPECT_EQ (panel->patchList.selection.getSelectedRow (0), panel->model.findPatchRow ("Zing"));
}
