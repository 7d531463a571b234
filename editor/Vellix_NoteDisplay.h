#pragma once

#include "gui/FilmStripImage.h"
#include "gui/SliderAttachment.h"

#include <memory>
#include <vector>

/** A note display of the sequencer: one frame per note from 21 to 128. It turns as a knob
    does: a press, wherever it lands and with either button, leaves the note as it is; a plain
    drag moves it from C to C, and with Shift held in semitones. */
class Vellix_NoteDisplay : public FilmStripImage
{
public:
    Vellix_NoteDisplay();
    ~Vellix_NoteDisplay() override;

    /** Shows the display in the parent and binds it, with the tree's undo, to the parameter. */
    void init (juce::Component* parent, juce::AudioProcessorValueTreeState& tree, juce::String parameterID);

    double snapValue (double value, juce::Slider::DragMode) override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The strip has one frame per note from lowestNote on, whatever range the bound
        parameter has; -1 for a note outside the strip. */
    static int frameForNote (double note, int numFrames) noexcept;
    int getNoteFrame() const noexcept { return frameForNote (getValue(), numFrames); }

    static constexpr int lowestNote = 21;

    /** The nearest C of the snap list; the higher one on a tie. */
    static double nearestC (const std::vector<float>& snapValues, double value);

    std::unique_ptr<zandrel::gui::SliderAttachment> attachment;
    std::vector<float> snapValues { 24, 36, 48, 60, 72, 84, 96, 108, 120 };

private:
    // The framework drags once as a press begins; until the pointer moves the note stays, on
    // the C grid or off it.
    bool pressed = false, movedSincePress = false;
    double valueAtPress = 0.0;
};
