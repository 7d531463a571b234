/*
 * A toggle switch that shows a pointing-hand cursor while hovered and takes clicks only inside a
 * trimmed area. hitArea depends on nothing but the size, and hitTest applies it to the current
 * size.
 */
#include "gui/VOReze_ImageSwitch.h"

VOReze_ImageSwitch::VOReze_ImageSwitch (juce::Image on, juce::Image off)
    : zandrel::gui::MidiMappable_GUI_Base (static_cast<juce::Component&> (*this))
    , onImage (on)
    , offImage (off)
{
    // As with the knobs, a click does not take the keys: the on-screen keyboard being played
    // keeps them.
    setMouseClickGrabsKeyboardFocus (false);
}

VOReze_ImageSwitch::~VOReze_ImageSwitch() = default;

void VOReze_ImageSwitch::mouseEnter (const juce::MouseEvent& e)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The base handler still runs, so the button's hover state keeps updating.
    juce::ToggleButton::mouseEnter (e);
}

void VOReze_ImageSwitch::mouseExit (const juce::MouseEvent& e)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    juce::ToggleButton::mouseExit (e);
}

juce::Rectangle<int> VOReze_ImageSwitch::hitArea (int width, int height)
{
    // The margin comes from the width alone and is used on all four sides: 50 by 30 gives m = 5
    // and a 40 by 20 area at (5, 5). A side shorter than twice the margin clamps to zero, so that
    // switch takes no clicks.
    const auto m = juce::roundToInt ((float) width * 0.1f);
    return { m, m, juce::jmax (width - 2 * m, 0), juce::jmax (height - 2 * m, 0) };
}

bool VOReze_ImageSwitch::hitTest (int x, int y)
{
    return hitArea (getWidth(), getHeight()).contains (x, y);
}
