#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** The 128 program-change slots without their display: each slot names the patch a MIDI
    program change loads ("Empty" when none). Patches are dropped onto slots one or several
    at a time, slots are moved and cleared, and a drop that would replace assigned slots asks
    first unless the user switched the warning off.

    A drop is captured whole when it happens (names, paths, source slot), so an answer given
    later acts on what was dropped, whatever the lists show by then. Message thread only: the
    audio thread never reads the slot tree. */
class ProgramChangeSlotModel
{
public:
    explicit ProgramChangeSlotModel (std::shared_ptr<juce::ValueTree> perUserState);

    struct Patch
    {
        juce::String name;
        juce::String path;
    };

    /** What was dropped where. */
    struct Drop
    {
        enum class Kind
        {
            single,
            multiple,
            reorder
        };

        Kind kind = Kind::single;
        int targetRow = -1;
        int sourceRow = -1; // reorder only
        juce::Array<Patch> patches; // single and multiple, in the patch column's order
    };

    juce::ValueTree getSlots() const;
    int getNumSlots() const { return getSlots().getNumChildren(); }
    juce::String getAssignedPatch (int row) const;

    /** True when the slot exists and holds a patch. */
    bool testForRowOverwritten (int row) const;

    /** The overwrite warning switch; a missing switch means no warning. */
    bool isWarningOn() const;
    void switchWarningOff();

    /** Empties one slot. */
    void clearRow (int row);
    void clearAll();

    /** True when carrying the drop out would replace an assigned slot and the warning is on. */
    bool needsConfirmation (const Drop& drop) const;

    /** Carries a drop out. @returns the number of patches placed (a multiple drop stops at
        the last slot; a reorder counts one) */
    int apply (const Drop& drop);

    /** True when a multiple drop placed every patch (the patch column's marks then go). */
    static bool placedAll (const Drop& drop, int placed) { return placed == drop.patches.size(); }

    /** The warning's message and its three button captions for a kind of drop. */
    static juce::String getWarningMessage (Drop::Kind kind);
    static juce::StringArray getWarningButtons (Drop::Kind kind);

    /** What an answer to the warning does: 0 carries the drop out, 1 switches the warning
        off and carries it out, 2 (Cancel) does nothing. @returns the patches placed */
    int answer (const Drop& drop, int buttonIndex);

private:
    std::shared_ptr<juce::ValueTree> perUserState;
};
