#pragma once

#include "parameters/Value.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

class Kortan_Sequencer;
class SynthVoice;

/** The voice policy: turns note-on and note-off events into voice starts and releases by
    keyboard mode, unison, keyboard hold and sequencer state, keeps the list of held keys and
    tells the sequencer about every played key.

    Duo keys take the Mono road: they reach the one voice through allocateVoice and leave the
    held-key list on release; the voice keyboard then reports the lowest and highest key.

    Everything runs on the audio thread, inside the processor's block: MIDI events and step
    notes arrive between the spans the voices render. The base's lock is not taken on that
    path: the voices and sounds change only while audio is stopped.
*/
class ZD_Synthesiser_Base : public juce::Synthesiser
{
public:
    /** Values of the KeyboardMode parameter. */
    enum KeyboardMode
    {
        Mono = 0,
        Legato = 1,
        Duo = 2,
        Poly = 3
    };

    static constexpr int maxVoices = 6;
    static constexpr int heldNotesCapacity = 192;

    /** The keys held, oldest first, in storage of its own: adding and removing never touch
        the heap, so the audio thread may do both from its first note on. */
    class HeldNoteList
    {
    public:
        int size() const noexcept { return numUsed; }
        bool isEmpty() const noexcept { return numUsed == 0; }

        const juce::MidiMessage& getReference (int index) const noexcept { return notes[(size_t) juce::jlimit (0, heldNotesCapacity - 1, index)]; }
        juce::MidiMessage getLast() const noexcept { return numUsed > 0 ? notes[(size_t) numUsed - 1] : juce::MidiMessage(); }

        /** False, and nothing added, when the list is full. */
        bool add (const juce::MidiMessage& message) noexcept
        {
            if (numUsed >= heldNotesCapacity)
                return false;

            notes[(size_t) numUsed++] = message;
            return true;
        }

        void remove (int index) noexcept
        {
            if (! juce::isPositiveAndBelow (index, numUsed))
                return;

            for (auto i = index; i + 1 < numUsed; ++i)
                notes[(size_t) i] = notes[(size_t) i + 1];

            --numUsed;
        }

        void clearQuick() noexcept { numUsed = 0; }

    private:
        // Note messages are three bytes: copying them never allocates.
        std::array<juce::MidiMessage, (size_t) heldNotesCapacity> notes;
        int numUsed = 0;
    };

    ZD_Synthesiser_Base (juce::AudioProcessorValueTreeState& parameterTree, Kortan_Sequencer* sequencer);
    ~ZD_Synthesiser_Base() override;

    virtual void keyboardModeChanged (KeyboardMode mode);

    void handleMidiEvent (const juce::MidiMessage& message) override;

    void handleNoteOn (int midiChannel, int note, float velocity, bool retrigger);
    void handleNoteOnUnison (int midiChannel, int note, float velocity, bool retrigger);
    void handleNoteOffMonoLegato (int midiChannel, int note);
    void handleNoteOffUnison (int midiChannel, int note);

    /** Removes every held entry of this key; the storage is kept. */
    void removeNoteFromList (int note);

    /** Picks the voice for a key: the one voice in the single-voice modes, else a free voice
        among the voices in use, else one to steal. Both stay null when nothing can play. */
    void allocateVoice (juce::SynthesiserSound*& sound, SynthVoice*& voice, int midiChannel, int note);

    /** Releases a key on every voice that plays it or holds it on its keyboard. */
    void releaseKey (int midiChannel, int note);

    /** Whether a played key sounds on its own while the sequencer is not Off. */
    bool passesDirectPlayTest() const;

    /** Rebuilds the voice list from the voices added to the base, in creation order, at most
        six. Message thread, while audio is stopped. */
    void fillVoiceList();

    SynthVoice* getVoiceFromList (int index) const noexcept;
    int getNumVoicesInList() const noexcept { return (int) voiceList.size(); }

    /** Used by the processor to start step notes. */
    using juce::Synthesiser::startVoice;

    int getKeyboardMode() const noexcept { return keyboardMode; }
    bool isSingleVoiceMode() const noexcept { return singleVoiceMode; }
    bool isUnisonOn() const noexcept { return unison; }
    int getNumVoicesInUse() const noexcept { return numVoicesInUse; }
    const HeldNoteList& getHeldNotes() const noexcept { return heldNotes; }

    /** The voice started last. Its listeners hear about changes on the message thread. */
    zandrel::Value<juce::SynthesiserVoice*> lastAllocatedVoice;

protected:
    juce::SynthesiserVoice* findFreeVoice (juce::SynthesiserSound* sound, int midiChannel, int note, bool stealIfNoneAvailable) const override;
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* sound, int midiChannel, int note) const override;

    /** Appends a played key; when the list is full the oldest entry makes room, so the list
        never reallocates. */
    void appendHeldNote (const juce::MidiMessage& message);

    void setLastAllocatedVoice (juce::SynthesiserVoice* voice);

    /** Mono, Legato and Duo release: the key goes, and when it was the newest of several the
        newest key still held sounds again. */
    void handleSingleVoiceNoteOff (int midiChannel, int note, bool unisonFallBack);

    /** The sequencer hears played keys unless it is Off. */
    bool sequencerTakesKeys() const noexcept;

    static int velocityToMidi (float velocity) noexcept;

    juce::AudioProcessorValueTreeState& parameterTree;
    Kortan_Sequencer* sequencer;

    HeldNoteList heldNotes;

    bool singleVoiceMode = true;
    int keyboardMode = Mono;
    int numVoicesInUse = maxVoices;
    std::vector<SynthVoice*> voiceList;
    bool unison = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZD_Synthesiser_Base)
};
