#pragma once

#include "parameters/LockFreeQueue.h"
#include "parameters/MessageThreadBridge.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>

/** Carries the notes of an on-screen keyboard's state into the audio thread, and the notes the
    audio thread receives back onto the keyboard, without the audio thread taking the state's
    lock or calling its listeners.

    Message thread -> audio thread: a key pressed on the keyboard (the state tells its listeners
    on the pressing thread, the message thread) is queued; the next block takes it at its first
    sample. Audio thread -> message thread: note events of a block are queued and shown on the
    state at the next tick of the instance's bridge; with nothing received the bridge does
    nothing for the keyboard.
*/
class KeyboardStateBridge : private juce::MidiKeyboardState::Listener
{
public:
    /** A note-on or note-off of three bytes. */
    struct NoteEvent
    {
        juce::uint8 bytes[3] {};

        juce::MidiMessageMetadata asMetadata (int samplePosition) const noexcept { return { bytes, 3, samplePosition }; }
    };

    /** The state must outlive the bridge. Message thread. */
    explicit KeyboardStateBridge (juce::MidiKeyboardState& stateToUse);
    ~KeyboardStateBridge() override;

    /** Audio thread: moves up to maxEvents pressed notes, oldest first, into dest; returns how
        many. Notes that do not fit wait for the next call. */
    int takePressedNotes (NoteEvent* dest, int maxEvents) noexcept
    {
        // Most blocks find none: the test is inline, and spares them the call.
        return hasPressedNotes() ? takeWaitingPressedNotes (dest, maxEvents) : 0;
    }

    /** Audio thread: whether a pressed note waits to be taken. */
    bool hasPressedNotes() const noexcept { return ! pressed.isEmpty(); }

    /** Audio thread: a note event received from the host, to be shown on the keyboard. Other
        events are ignored; when the queue is full the note is not shown. */
    void showReceived (const juce::MidiMessageMetadata& event) noexcept;

    /** Message thread: shows the received notes waiting now. Called at the bridge's tick. */
    void showWaitingNotes();

    /** Received notes are shown at this bridge's ticks (built on the message thread, the
        shared bridge's until then). */
    void connectTo (zandrel::MessageThreadBridge& bridge) { bridge.connect (showing); }

    static constexpr int queueSize = 512;

private:
    int takeWaitingPressedNotes (NoteEvent* dest, int maxEvents) noexcept;

    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;

    juce::MidiKeyboardState& state;
    zandrel::LockFreeQueue<NoteEvent, queueSize> pressed, received;

    // Message thread only: the state announces the notes it is shown, which are not presses.
    bool showingReceived = false;

    // Audio thread -> message thread: received notes wait for the bridge's next tick.
    zandrel::MessageThreadBridge::Call showing { [this]
                                                 { showWaitingNotes(); } };

    JUCE_DECLARE_NON_COPYABLE (KeyboardStateBridge)
};
