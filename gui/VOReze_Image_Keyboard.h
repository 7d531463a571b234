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
    void focusLost (FocusChangeType) override;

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

    /** Where the computer's keys go on playing the keyboard while it is hidden (another panel
        shows in its place), so that a note held through the change sounds on and the next key
        plays. Hiding the keyboard while it holds the keys would otherwise hand them to whatever
        the framework finds next, a control the arrow keys would move, and release every note
        they hold.

        A component of no size that draws nothing and takes no clicks: the owner keeps it
        showing in the window, tells it before the keyboard hides and after it shows again. It
        holds the keys only when handed them, and only while the keyboard is hidden; it then
        passes every key to the keyboard, which plays its letters; other keys go on to the
        window's commands, as they do from the keyboard. Message thread. */
    class KeysWhileHidden : public juce::Component
    {
    public:
        explicit KeysWhileHidden (VOReze_Image_Keyboard& keyboard);

        /** Before the keyboard hides: takes the keys, with the notes they hold, when the
            keyboard holds them. */
        void takeKeys();

        /** Once the keyboard shows again: hands the keys back, with the notes they hold, when
            this holds them. */
        void handKeysBack();

        bool keyPressed (const juce::KeyPress&) override;
        bool keyStateChanged (bool isKeyDown) override;
        void focusLost (FocusChangeType) override;

        VOReze_Image_Keyboard& keyboard;

    private:
        JUCE_DECLARE_NON_COPYABLE (KeysWhileHidden)
    };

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
