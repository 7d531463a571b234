#pragma once

#include "parameters/MessageThreadBridge.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>

/** The on-screen keyboard: the framework's keyboard (playing into the shared keyboard state
    the processor merges into its MIDI input) drawn from four key pictures.

    Keys are as wide as the width divided by the number of white keys in the range, so the
    whole range always fits: the top key is as reachable as the bottom one.

    A key is redrawn when the state tells of its note, and nothing is looked at otherwise
    (the framework's keyboard compares every key with the state twenty times a second).
    Message thread. */
class VOReze_Image_Keyboard : public juce::MidiKeyboardComponent
{
public:
    explicit VOReze_Image_Keyboard (juce::MidiKeyboardState& state);
    ~VOReze_Image_Keyboard() override;

    void resized() override;

    void drawWhiteNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;

    /** White keys from the lowest to the highest note, both included. */
    static int countWhiteKeys (int lowestNote, int highestNote) noexcept;

    /** The key width that fits the white keys of the range into the width; 0 for widths of
        20 pixels or less, which keep the current width. */
    static float keyWidthFor (int width, int lowestNote, int highestNote) noexcept;

    juce::Image whiteKeyUp, whiteKeyDown, blackKeyUp, blackKeyDown;

private:
    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void redrawChangedKeys();

    juce::MidiKeyboardState& shownState;
    std::array<bool, 128> keysDrawnDown {};

    // A note told on another thread waits for the bridge's next tick.
    zandrel::MessageThreadBridge::Call keysChanged { [this]
                                                     { redrawChangedKeys(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VOReze_Image_Keyboard)
};
