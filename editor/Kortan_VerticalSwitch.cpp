/*
 * Wraps a film-strip slider as a vertical switch: with two positions each press toggles the value
 * as one attachment gesture and drags and releases are ignored, while other counts leave press,
 * drag and release to the slider, the press snapping to the mouse.
 */
#include "editor/Kortan_VerticalSwitch.h"

#include "gui/Paths.h"

namespace
{
juce::Image stripFor (int positions)
{
    // Any count other than 2 gets the three-way strip.
    return Paths::Images.getImage (positions == 2 ? "3D/vellix-2way-vertical-switch.png"
                                                  : "3D/vellix-3way-vertical-switch.png");
}
} // namespace

Kortan_VerticalSwitch::Kortan_VerticalSwitch (int positions)
    : ZD_FilmStripComponentWrapper (stripFor (positions), positions)
    , numPositions (positions)
{
    setSliderSnapsToMousePosition (true);
    setSliderStyle (juce::Slider::LinearVertical);
    setDoubleClickReturnValue (false, 0.0);
}

void Kortan_VerticalSwitch::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void Kortan_VerticalSwitch::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void Kortan_VerticalSwitch::mouseDown (const juce::MouseEvent& e)
{
    if (numPositions == 2)
    {
        // The toggle is one complete gesture of the binding, so it is one undo step.
        if (attachment != nullptr)
            attachment->sliderDragStarted (this);

        // Any value not near 0 goes to 0, so 0 becomes 1 and 1 becomes 0; the synchronous
        // notification lands inside the started gesture.
        setValue (juce::approximatelyEqual (getValue(), 0.0) ? 1.0 : 0.0, juce::sendNotificationSync);

        if (attachment != nullptr)
            attachment->sliderDragEnded (this);

        return;
    }

    juce::Slider::mouseDown (e);
}

void Kortan_VerticalSwitch::mouseDrag (const juce::MouseEvent& e)
{
    if (numPositions != 2 && isEnabled())
        juce::Slider::mouseDrag (e);
}

void Kortan_VerticalSwitch::mouseUp (const juce::MouseEvent& e)
{
    // A two-position press already ended its gesture, so its release is not passed on.
    if (numPositions != 2)
        juce::Slider::mouseUp (e);
}
