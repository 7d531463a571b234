/*
 * Carries note events both ways between a MidiKeyboardState and lock-free queues. Incoming note
 * messages passed to showReceived are queued in received, and delivery is requested.
 * showWaitingNotes then replays them into the keyboard state. Keys changed on the state itself
 * arrive through the listener callbacks and are queued in pressed, which takeWaitingPressedNotes
 * drains. The listener is added in the constructor and removed in the destructor.
 */
#include "plugin/KeyboardStateBridge.h"

namespace
{
// Accepts only three-byte messages whose status nibble is 0x80 or 0x90 (note-off or note-on, any
// channel).
bool isNoteEvent (const juce::uint8* data, int numBytes) noexcept
{
    if (numBytes != 3)
        return false;

    const auto status = data[0] & 0xf0;
    return status == 0x80 || status == 0x90;
}
} // namespace

KeyboardStateBridge::KeyboardStateBridge (juce::MidiKeyboardState& stateToUse)
    : state (stateToUse)
{
    state.addListener (this);

    if (zandrel::MessageThreadBridge::isMessageThread())
        connectTo (zandrel::MessageThreadBridge::getShared());
}

KeyboardStateBridge::~KeyboardStateBridge()
{
    state.removeListener (this);
}

int KeyboardStateBridge::takeWaitingPressedNotes (NoteEvent* dest, int maxEvents) noexcept
{
    int taken = 0;

    // Stops at maxEvents or when the queue is empty, so dest must hold maxEvents items.
    while (taken < maxEvents && pressed.getNumReady() > 0)
        dest[taken++] = pressed.read();

    return taken;
}

void KeyboardStateBridge::showReceived (const juce::MidiMessageMetadata& event) noexcept
{
    if (! isNoteEvent (event.data, event.numBytes))
        return;

    NoteEvent note;
    std::copy (event.data, event.data + 3, note.bytes);
    received.write (note);
    showing.requestDelivery();
}

void KeyboardStateBridge::showWaitingNotes()
{
    // While this is set, the listener callbacks ignore the changes that replaying causes, so
    // received notes are not queued back into pressed.
    showingReceived = true;

    // The count is read once, so notes queued during the loop wait for the next delivery.
    for (auto numWaiting = received.getNumReady(); numWaiting > 0; --numWaiting)
    {
        const auto note = received.read();
        state.processNextMidiEvent (juce::MidiMessage (note.bytes, 3));
    }

    showingReceived = false;
}

void KeyboardStateBridge::handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity)
{
    if (showingReceived)
        return;

    const auto message = juce::MidiMessage::noteOn (midiChannel, midiNoteNumber, velocity);
    NoteEvent note;
    std::copy (message.getRawData(), message.getRawData() + 3, note.bytes);
    pressed.write (note);
}

void KeyboardStateBridge::handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity)
{
    if (showingReceived)
        return;

    const auto message = juce::MidiMessage::noteOff (midiChannel, midiNoteNumber, velocity);
    NoteEvent note;
    std::copy (message.getRawData(), message.getRawData() + 3, note.bytes);
    pressed.write (note);
}
