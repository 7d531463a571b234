#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The bottom bar's audition note: a vertical bar over MIDI notes 36 to 108 showing the note
    name; a command-click or a double-click returns it to C3 (60). */
class MidiNoteSlider : public juce::Slider
{
public:
    MidiNoteSlider();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    juce::String getTextFromValue (double value) override;

    /** "C3" for 60, "Bb3" for 70; empty outside 36 to 108. */
    static juce::String noteName (int note);

    static constexpr int lowestNote = 36;
    static constexpr int highestNote = 108;
    static constexpr int resetNote = 60;

    std::array<juce::String, highestNote + 1> noteNames;
};
