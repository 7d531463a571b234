/*
 * Builds a vertical bar slider over MIDI notes and fills a table with every note name at
 * construction, so the text for a value is a table lookup. A command-click or a double-click
 * resets the slider to the reset note. Drawing goes to the app's look-and-feel when that one is in
 * use, and to the plain slider otherwise.
 */
#include "browser/MidiNoteSlider.h"

#include "gui/VOReze_UPB_LookAndFeel.h"
#include "gui/CurrentModifiers.h"

MidiNoteSlider::MidiNoteSlider()
{
    // Only entries 36 to 108 are filled; the lower entries stay empty strings.
    for (int n = lowestNote; n <= highestNote; ++n)
        noteNames[(size_t) n] = noteName (n);

    setSliderStyle (juce::Slider::LinearBarVertical);
    setRange (lowestNote, highestNote, 1.0);
    setNumDecimalPlacesToDisplay (0);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setSliderSnapsToMousePosition (false);
}

juce::String MidiNoteSlider::noteName (int note)
{
    static const char* const pitchClasses[] { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };

    if (note < lowestNote || note > highestNote)
        return {};

    // For 60, pitchClasses[0] is "C" and 60 / 12 - 2 is 3, giving "C3"; 70 gives "Bb3".
    return juce::String (pitchClasses[note % 12]) + juce::String (note / 12 - 2);
}

void MidiNoteSlider::mouseDown (const juce::MouseEvent& e)
{
    // Either the event's own modifiers or the helper's current ones count. Returning early skips
    // the base class, so this click starts no drag.
    if (e.mods.isCommandDown() || zandrel::gui::getCurrentModifiers().isCommandDown())
    {
        setValue (resetNote, juce::sendNotificationAsync);
        return;
    }

    juce::Slider::mouseDown (e);
}

void MidiNoteSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The reset is sent asynchronously, like the command-click reset.
    setValue (resetNote, juce::sendNotificationAsync);

    if (isEnabled())
        juce::Slider::mouseDoubleClick (e);
}

void MidiNoteSlider::paint (juce::Graphics& g)
{
    if (auto* look = dynamic_cast<VOReze_UPB_LookAndFeel*> (&getLookAndFeel()))
        look->drawMidiNoteSlider (g, this);
    else
        juce::Slider::paint (g);
}

juce::String MidiNoteSlider::getTextFromValue (double value)
{
    const auto note = (int) value;
    // The value is cut to a whole note; anything negative or above 108 gives an empty string.
    return juce::isPositiveAndBelow (note, (int) noteNames.size()) ? noteNames[(size_t) note] : juce::String();
}
