/*
 * Keeps the program-change slots as children of a per-user state tree and applies drops to them.
 * needsConfirmation decides whether to warn, and answer turns the chosen button into apply or into
 * nothing. apply writes names and paths into consecutive slots, or moves one slot's contents to
 * another. Every read goes through getSlots, so without a state tree every slot reads as missing
 * and nothing changes.
 */
#include "browser/ProgramChangeSlotModel.h"

#include "patchlibrary/PerUserBrowserState.h"

namespace IDs = PerUserBrowserState::IDs;

ProgramChangeSlotModel::ProgramChangeSlotModel (std::shared_ptr<juce::ValueTree> state)
    : perUserState (std::move (state))
{
}

juce::ValueTree ProgramChangeSlotModel::getSlots() const
{
    // A null state gives an invalid tree, whose children and properties all read as empty.
    return perUserState != nullptr ? perUserState->getChildWithName (IDs::ProgChangeSlots) : juce::ValueTree();
}

juce::String ProgramChangeSlotModel::getAssignedPatch (int row) const
{
    // A row outside the slots gives an empty string.
    return getSlots().getChild (row)[IDs::assigned_patch].toString();
}

bool ProgramChangeSlotModel::testForRowOverwritten (int row) const
{
    const auto slot = getSlots().getChild (row);
    return slot.isValid() && slot[IDs::assigned_patch].toString() != PerUserBrowserState::emptySlotName;
}

bool ProgramChangeSlotModel::isWarningOn() const
{
    // A missing switch child reads as void, which casts to false.
    return perUserState != nullptr
        && (bool) perUserState->getChildWithName (IDs::ProgChangeOverwriteState)[IDs::state];
}

void ProgramChangeSlotModel::switchWarningOff()
{
    if (perUserState == nullptr)
        return;

    auto warning = perUserState->getChildWithName (IDs::ProgChangeOverwriteState);

    if (warning.isValid())
        warning.setProperty (IDs::state, false, nullptr);
}

void ProgramChangeSlotModel::clearRow (int row)
{
    auto slots = getSlots();

    if (! juce::isPositiveAndBelow (row, slots.getNumChildren()))
        return;

    // The whole child is replaced rather than reset, so any property besides the two set here is
    // lost. Removing and inserting at the same index keeps the slot order, and row 0 is rebuilt as
    // "Slot1".
    slots.removeChild (row, nullptr);
    juce::ValueTree slot ("Slot" + juce::String (row + 1));
    slot.setProperty (IDs::assigned_patch, PerUserBrowserState::emptySlotName, nullptr);
    slot.setProperty (IDs::path, juce::String(), nullptr);
    slots.addChild (slot, row, nullptr);
}

void ProgramChangeSlotModel::clearAll()
{
    // clearRow leaves the number of slots unchanged, so the bound holds throughout the loop.
    for (int row = 0; row < getNumSlots(); ++row)
        clearRow (row);
}

bool ProgramChangeSlotModel::needsConfirmation (const Drop& drop) const
{
    if (! isWarningOn())
        return false;

    switch (drop.kind)
    {
        case Drop::Kind::single:
            return testForRowOverwritten (drop.targetRow);

        case Drop::Kind::multiple:
            // Rows past the last slot are invalid and never ask, which matches apply stopping
            // there.
            for (int i = 0; i < drop.patches.size(); ++i)
                if (testForRowOverwritten (drop.targetRow + i))
                    return true;

            return false;

        case Drop::Kind::reorder:
            // Moving a slot onto itself changes nothing, so it never asks.
            return drop.sourceRow != drop.targetRow && testForRowOverwritten (drop.targetRow);
    }

    return false;
}

int ProgramChangeSlotModel::apply (const Drop& drop)
{
    auto slots = getSlots();

    if (drop.kind == Drop::Kind::reorder)
    {
        auto source = slots.getChild (drop.sourceRow);
        auto target = slots.getChild (drop.targetRow);

        if (drop.sourceRow == drop.targetRow || ! source.isValid() || ! target.isValid())
            return 0;

        // The target takes all of the source's properties and keeps its own slot type; the source
        // is then emptied.
        target.copyPropertiesFrom (source, nullptr);
        clearRow (drop.sourceRow);
        return 1;
    }

    int placed = 0;

    for (const auto& patch : drop.patches)
    {
        // Patches fill consecutive slots from the target. Three patches dropped on row 126 of 128
        // place two and return 2, so placedAll is false.
        auto slot = slots.getChild (drop.targetRow + placed);

        // A patch without a name also ends the run, and the patches after it are not placed.
        if (! slot.isValid() || patch.name.isEmpty())
            break;

        slot.setProperty (IDs::assigned_patch, patch.name, nullptr);
        slot.setProperty (IDs::path, patch.path, nullptr);
        ++placed;

        // A single drop places only its first patch.
        if (drop.kind == Drop::Kind::single)
            break;
    }

    return placed;
}

int ProgramChangeSlotModel::answer (const Drop& drop, int buttonIndex)
{
    // Buttons follow getWarningButtons' order: 0 carries the drop out, 1 also hides the warning,
    // and any other index does nothing.
    if (buttonIndex == 1)
        switchWarningOff();

    return buttonIndex == 0 || buttonIndex == 1 ? apply (drop) : 0;
}

juce::String ProgramChangeSlotModel::getWarningMessage (Drop::Kind kind)
{
    const juce::String question ("The current drag operation will overwrite pre-existing slots. Do you want to continue?\n");

    switch (kind)
    {
        case Drop::Kind::single:
            return question + "Press OK & Hide to to not show this message again.";
        case Drop::Kind::multiple:
            return question + "Press Overwrite and Hide to to not show this message again.";
        case Drop::Kind::reorder:
            return question + "Press Overwrite and Hide to to not show this message again when this plugin is reopened.";
    }

    // Reached only for a kind outside the three listed.
    return question;
}

juce::StringArray ProgramChangeSlotModel::getWarningButtons (Drop::Kind kind)
{
    // Each kind has the same three positions, so answer reads the index the same way for every
    // kind.
    if (kind == Drop::Kind::single)
        return { "OK", "OK & Hide", "Cancel" };

    return { "Overwrite", "Overwrite and Hide", "Cancel" };
}
