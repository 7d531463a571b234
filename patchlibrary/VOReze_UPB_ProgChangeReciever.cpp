/*
 * Passes MIDI program numbers from the audio thread to the message thread through one atomic,
 * where the matching slot's assigned patch name goes to onProgramChange.
 */
#include "patchlibrary/VOReze_UPB_ProgChangeReciever.h"

#include "patchlibrary/PerUserBrowserState.h"

#include <utility>

// handleProgramChange stores into this atomic on the audio thread, so it must never fall back to a
// lock.
static_assert (std::atomic<int>::is_always_lock_free);

VOReze_UPB_ProgChangeReciever::VOReze_UPB_ProgChangeReciever (std::shared_ptr<juce::ValueTree> state,
                                                              std::function<void (juce::String)> callback)
    : perUserState (std::move (state))
    , onProgramChange (std::move (callback))
{
    // Off the message thread no bridge is connected here; a caller attaches one with connectTo.
    if (zandrel::MessageThreadBridge::isMessageThread())
        connectTo (zandrel::MessageThreadBridge::getShared());
}

VOReze_UPB_ProgChangeReciever::~VOReze_UPB_ProgChangeReciever()
{
    cancelPendingUpdate();
}

void VOReze_UPB_ProgChangeReciever::handleProgramChange (int programNumber) noexcept
{
    if (! juce::isPositiveAndBelow (programNumber, PerUserBrowserState::numProgramSlots))
        return;

    // Audio thread -> message thread: only the number crosses; the bridge's tick picks it up.
    pendingProgram.store (programNumber, std::memory_order_release);
    delivery.requestDelivery();
}

void VOReze_UPB_ProgChangeReciever::handleAsyncUpdate()
{
    // The exchange consumes the number: programs 5 then 9 before one tick deliver only 9, and a
    // second run finds noProgram.
    const auto programNumber = pendingProgram.exchange (noProgram, std::memory_order_acquire);

    if (programNumber == noProgram || perUserState == nullptr)
        return;

    // Recorded even when the slot turns out empty below.
    slot = perUserState->getChildWithName (PerUserBrowserState::IDs::ProgChangeSlots).getChild (programNumber);

    // Empty for a missing slot and for one that holds "Empty": neither selects anything.
    const auto name = PerUserBrowserState::getAssignedPatch (*perUserState, programNumber);

    if (name.isNotEmpty() && onProgramChange != nullptr)
        onProgramChange (name);
}
