#pragma once

#include "gui/FilmStripImage.h"
#include "gui/SliderAttachment.h"

#include <memory>
#include <vector>

/** A note display of the sequencer: one frame per note from 21 to 128. A plain drag moves it
    from C to C; with Shift held it moves in semitones. */
class Vellix_NoteDisplay : public FilmStripImage
{
public:
    Vellix_NoteDisplay();
    ~Vellix_NoteDisplay() override;

    /** Shows the display in the parent and binds it, with the tree's undo, to the parameter. */
    void init (juce::Component* parent, juce::AudioProcessorValueTreeState& tree, juce::String parameterID);

    double snapValue (double value, juce::Slider::DragMode) override;
    void paint (juce::Graphics&) override;

    /** The strip has one frame per note from lowestNote on, whatever range the bound
        parameter has; -1 for a note outside the strip. */
    static int frameForNote (double note, int numFrames) noexcept;
    int getNoteFrame() const noexcept { return frameForNote (getValue(), numFrames); }

    static constexpr int lowestNote = 21;

    /** The nearest C of the snap list; the higher one on a tie. */
    static double nearestC (const std::vector<float>& snapValues, double value);

    std::unique_ptr<zandrel::gui::SliderAttachment> attachment;
    std::vector<float> snapValues { 24, 36, 48, 60, 72, 84, 96, 108, 120 };
};
