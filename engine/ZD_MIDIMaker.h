#pragma once

#include "engine/ExternalFileDrag.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class Kortan_Sequencer;

/** Writes the current step sequence as a standard MIDI file (96 ticks per quarter note,
    type 0) into the temporary folder and drags it out of the plug-in window when the
    sequencer panel's drag button reports "midi drag".

    Message thread. Step values are read from the host parameters' atomic values, never
    from the steps the audio thread is playing.
*/
class ZD_MIDIMaker : public juce::ActionListener
{
public:
    /** Drags through the drag the interface sets (setDrag); until then the file is written
        and not dragged. */
    ZD_MIDIMaker (juce::AudioProcessorValueTreeState& state, Kortan_Sequencer& sequencer);

    /** Drags through drag, which must outlive the maker. */
    ZD_MIDIMaker (juce::AudioProcessorValueTreeState& state, Kortan_Sequencer& sequencer, ExternalFileDrag& drag);

    ~ZD_MIDIMaker() override;

    /** The window's drag, or null when no window is open; it must outlive its use here.
        Message thread. */
    void setDrag (ExternalFileDrag* newDrag) noexcept { drag = newDrag; }

    /** "midi drag" writes the file and, only when it was written completely, drags it. */
    void actionListenerCallback (const juce::String& message) override;

    /** Reads the sequencer parameters and builds the notes in step order. */
    juce::MidiMessageSequence createSequence();

    /** Writes a fresh file for the key read by the last createSequence; false when any
        write failed, in which case no partial file is left behind. */
    bool createMIDIFile (const juce::MidiMessageSequence& sequence);

    /** "Vellix Sequence <key>.mid" in the temporary folder. */
    juce::File getSequenceFile() const;

    static float ticksPerStepForRate (int rate) noexcept;

    /** Note name of the base note, a space and the scale name; a part outside its range is empty. */
    static juce::String keyNameFor (int baseNote, int scale);

    static constexpr int ticksPerQuarterNote = 96;

private:
    float currentValue (const juce::String& id) const;

    juce::AudioProcessorValueTreeState& valueTreeState;
    Kortan_Sequencer& sequencer;
    int sequenceLength = 0;
    float ticksPerStep = 96.0f;
    int noteOrder = 0;
    juce::String keyName;

    ExternalFileDrag* drag = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ZD_MIDIMaker)
};
