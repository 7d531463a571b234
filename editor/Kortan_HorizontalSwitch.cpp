/*
 * Makes the two-frame strip a horizontal slider holding only 0 or 1, with a pointing-hand cursor
 * while hovered and a flip on each press.
 */
#include "editor/Kortan_HorizontalSwitch.h"

#include "gui/Paths.h"

Kortan_HorizontalSwitch::Kortan_HorizontalSwitch()
    : ZD_FilmStripComponentWrapper (Paths::Images.getImage ("3D/vellix-2way-horizontal-switch.png"), 2)
{
    setSliderSnapsToMousePosition (true);
    setDoubleClickReturnValue (false, 0.0);
    setSliderStyle (juce::Slider::LinearHorizontal);
    setRange (0.0, 1.0, 1.0);
}

void Kortan_HorizontalSwitch::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void Kortan_HorizontalSwitch::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void Kortan_HorizontalSwitch::mouseDown (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    // Any value not near 0 counts as on; listeners hear of the flip asynchronously.
    setValue (juce::approximatelyEqual (getValue(), 0.0) ? 1.0 : 0.0, juce::sendNotificationAsync);
}
