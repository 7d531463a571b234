#pragma once

#include "parameters/MessageThreadBridge.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

/** Turns MIDI program changes into patch selections on the message thread.

    The audio thread hands over nothing but the program number: the program-change slots
    are a value tree that the browser edits on the message thread, so only the message
    thread looks a slot up. Program changes arriving before the message thread runs
    collapse into one, for the last of them.

    The framework's asynchronous trigger takes a lock and can allocate on some platforms,
    so the audio thread does not call it: it raises a flag that the instance's bridge picks up
    at its next tick.
*/
class VOReze_UPB_ProgChangeReciever : public juce::AsyncUpdater
{
public:
    VOReze_UPB_ProgChangeReciever (std::shared_ptr<juce::ValueTree> perUserState,
                                   std::function<void (juce::String)> onProgramChange);
    ~VOReze_UPB_ProgChangeReciever() override;

    /** Audio thread: a program change 0..127 arrived (other numbers are ignored).
        Never allocates, locks or waits. */
    void handleProgramChange (int programNumber) noexcept;

    /** Message thread: looks up the slot of the last program change, if any is pending, and
        calls onProgramChange with its assigned patch; an "Empty" or missing slot does
        nothing. Runs at the bridge's tick and from a triggered update. */
    void handleAsyncUpdate() override;

    /** Program changes are picked up at this bridge's ticks (built on the message thread, the
        shared bridge's until then). */
    void connectTo (zandrel::MessageThreadBridge& bridge) { bridge.connect (delivery); }

    /** A second owner of the patch manager's `UPB_Props`. */
    std::shared_ptr<juce::ValueTree> perUserState;

    /** The slot of the last program change delivered; message thread only. */
    juce::ValueTree slot;

    /** Called on the message thread with the patch name assigned to the slot. */
    std::function<void (juce::String)> onProgramChange;

private:
    static constexpr int noProgram = -1;

    // Audio thread -> message thread: the last program number, or noProgram.
    std::atomic<int> pendingProgram { noProgram };

    zandrel::MessageThreadBridge::Call delivery { [this]
                                                  { handleAsyncUpdate(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VOReze_UPB_ProgChangeReciever)
};
