/*
 * Spring-loaded pad. mouseDown stores the position and the current value, mouseDrag maps the
 * vertical offset to a new value through dragValue, and mouseUp puts the value back to restValue.
 * Each of these calls handleAsyncUpdate directly, so the change goes out at once rather than on a
 * later message. One picture holds both states, split into its upper and lower halves.
 */
#include "editor/Vellix_PPC_Slider.h"

#include "gui/ImageStrip.h"
#include "gui/Paths.h"

Vellix_PPC_Slider::Vellix_PPC_Slider()
    : MidiMappable_GUI_Base (static_cast<juce::Component&> (*this))
{
    const auto picture = Paths::Images.getImage ("3D/vellix-ppc-button.png");
    // The upper half shows the released state and the lower half shows the pressed state.
    releasedImage = zandrel::gui::ImageStrip::upperHalf (picture);
    pressedImage = zandrel::gui::ImageStrip::lowerHalf (picture);
}

Vellix_PPC_Slider::~Vellix_PPC_Slider() = default;

float Vellix_PPC_Slider::dragValue (const juce::NormalisableRange<float>& range, float valueAtMouseDown, float dy)
{
    // The starting value is clamped into the range first, so its normalised form stays between 0
    // and 1.
    const auto start = range.convertTo0to1 (juce::jlimit (range.start, range.end, valueAtMouseDown));
    // The scale is 0.004 per pixel, so 250 pixels cover the whole range: from 0.5, a drag of dy
    // -125 reaches 1.0 and dy +50 reaches 0.3.
    const auto t = juce::jlimit (0.0f, 1.0f, start - dy * 0.004f);
    return range.convertFrom0to1 (t);
}

void Vellix_PPC_Slider::mouseDown (const juce::MouseEvent& e)
{
    mouseDownPosition = e.position;
    valueAtMouseDown = value;
    pressed = true;
    repaint();
    handleAsyncUpdate();
}

void Vellix_PPC_Slider::mouseDrag (const juce::MouseEvent& e)
{
    value = dragValue (range, valueAtMouseDown, e.position.y - mouseDownPosition.y);
    handleAsyncUpdate();
}

void Vellix_PPC_Slider::mouseUp (const juce::MouseEvent&)
{
    // Release returns to restValue however far the pad was dragged.
    value = restValue;
    pressed = false;
    repaint();
    handleAsyncUpdate();
}

void Vellix_PPC_Slider::paint (juce::Graphics& g)
{
    const auto& picture = pressed ? pressedImage : releasedImage;

    if (picture.isValid())
        g.drawImage (picture, getLocalBounds().toFloat());
}
