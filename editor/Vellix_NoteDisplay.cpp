/*
 * Sequencer note display. init binds it to a parameter. The mouse handlers record whether the
 * pointer has moved since the press. snapValue uses that record to hold the value from the press,
 * to pass values through unchanged while Shift is down, or to snap to the nearest C. paint chooses
 * the frame by note number rather than by position in the range.
 */
#include "editor/Vellix_NoteDisplay.h"

#include "gui/CurrentModifiers.h"
#include "gui/Paths.h"

Vellix_NoteDisplay::Vellix_NoteDisplay()
    : FilmStripImage (Paths::Images.getImage ("3D/vellix-displays/note-mode.png"), 108)
{
}

Vellix_NoteDisplay::~Vellix_NoteDisplay()
{
    // The attachment refers to this slider, so it is released here before the base class is
    // destroyed.
    attachment.reset();
}

void Vellix_NoteDisplay::init (juce::Component* parent, juce::AudioProcessorValueTreeState& tree, juce::String parameterID)
{
    if (parent != nullptr)
        parent->addAndMakeVisible (this);

    setName (parameterID);
    // Binding again drops any earlier attachment; if the tree has no such parameter, the display
    // stays unbound.
    attachment.reset();

    if (auto* parameter = tree.getParameter (parameterID))
        attachment = std::make_unique<zandrel::gui::SliderAttachment> (parameter, *this, tree.undoManager, false, true);
}

double Vellix_NoteDisplay::nearestC (const std::vector<float>& snapValues, double value)
{
    // With an empty list, no snapping happens.
    if (snapValues.empty())
        return value;

    // Values past either end clamp to it: 10 gives 24 and 130 gives 120.
    if (value <= snapValues.front())
        return snapValues.front();

    if (value >= snapValues.back())
        return snapValues.back();

    for (size_t i = 1; i < snapValues.size(); ++i)
    {
        if (value <= snapValues[i])
        {
            const auto below = (double) snapValues[i - 1];
            const auto above = (double) snapValues[i];
            // 40 lies between 36 and 48 and gives 36. On a tie such as 42, 6 < 6 is false, so the
            // higher C, 48, is chosen.
            return value - below < above - value ? below : above;
        }
    }

    return snapValues.back();
}

void Vellix_NoteDisplay::mouseDown (const juce::MouseEvent& e)
{
    pressed = true;
    // The movement flag is reset on each press.
    movedSincePress = false;
    valueAtPress = getValue();
    FilmStripImage::mouseDown (e);
}

void Vellix_NoteDisplay::mouseDrag (const juce::MouseEvent& e)
{
    // Once set, the flag stays set until the next press.
    movedSincePress = movedSincePress || e.getDistanceFromDragStart() > 0;
    FilmStripImage::mouseDrag (e);
}

void Vellix_NoteDisplay::mouseUp (const juce::MouseEvent& e)
{
    FilmStripImage::mouseUp (e);
    pressed = false;
}

double Vellix_NoteDisplay::snapValue (double value, juce::Slider::DragMode)
{
    // If the pointer has not moved, the value from the press is returned, so the drag the
    // framework makes as a press begins leaves the note where it was.
    if (pressed && ! movedSincePress)
        return valueAtPress;

    if (zandrel::gui::getCurrentModifiers().isShiftDown())
        return value;

    return nearestC (snapValues, value);
}

int Vellix_NoteDisplay::frameForNote (double note, int frames) noexcept
{
    // Note 60 gives frame 39 and note 20 gives -1; with 108 frames, note 128 gives 107 and 129
    // gives -1.
    const auto frame = juce::roundToInt (note) - lowestNote;
    return juce::isPositiveAndBelow (frame, frames) ? frame : -1;
}

void Vellix_NoteDisplay::paint (juce::Graphics& g)
{
    // The frame follows the note itself: a proportion of the parameter's range would drift
    // by a frame when the range is not exactly the strip's.
    const auto frame = getNoteFrame();

    if (frame >= 0 && image.isValid() && frameHeight > 0.0f)
        g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, (int) ((float) frame * frameHeight), (int) frameWidth, (int) frameHeight);
}
