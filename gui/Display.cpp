/*
 * A slider that replaces the mouse handling of its base. mouseDown records where a press started
 * and the value at that moment, and mouseDrag turns vertical movement into a value through
 * dragValue. mouseUp applies clickValue, which steps only in click mode. Values go out
 * asynchronously, and a drag is reported to listeners through a drag notification that is made on
 * the first drag event and released on mouse-up.
 */
#include "gui/Display.h"

namespace zandrel::gui
{
Display::Display()
{
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
}

Display::~Display()
{
    // Releasing the notification here ends any open drag gesture while the slider is still whole.
    dragNotification.reset();
}

double Display::dragValue (double valueAtDown, float dy, double minimum, double maximum)
{
    const auto value = juce::jlimit (minimum, maximum, valueAtDown - (double) dy / 10.0);
    // The value is clamped before it is truncated: from 5, dragging 25 pixels down gives 2.5 and
    // then 2, and dragging 25 pixels up gives 7.
    return (double) (juce::int64) value;
}

double Display::clickValue (double value, bool upperHalf, bool noStep, double minimum, double maximum)
{
    if (! noStep)
        value += upperHalf ? 1.0 : -1.0;

    return juce::jlimit (minimum, maximum, value);
}

void Display::mouseDown (const juce::MouseEvent& e)
{
    if (! mouseEnabled)
        return;

    if (dragToChange)
    {
        mouseDownPosition = e.position;
        valueAtMouseDown = (float) getValue();
    }
    else
    {
        isMouseDown = true;
        // Integer halving: for a height of 21, the upper half is any y below 10.
        clickedUpperHalf = e.position.y < (float) (getHeight() / 2);
    }
}

void Display::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragToChange || ! mouseEnabled)
        return;

    if (dragNotification == nullptr)
        dragNotification = std::make_unique<juce::Slider::ScopedDragNotification> (*this);

    lastDragPosition = e.position;
    setValue (dragValue (valueAtMouseDown, e.position.y - mouseDownPosition.y, getMinimum(), getMaximum()),
              juce::sendNotificationAsync);
    repaint();
}

void Display::mouseUp (const juce::MouseEvent&)
{
    isMouseDown = false;
    const auto stepping = ! dragToChange;
    // After a drag, noStep is true, so the value is only clamped and sent again. In click mode it
    // moves by one unless noClickStep is set.
    setValue (clickValue (getValue(), clickedUpperHalf, ! stepping || noClickStep, getMinimum(), getMaximum()),
              juce::sendNotificationAsync);
    repaint();
    dragNotification.reset();
}

void Display::mouseDoubleClick (const juce::MouseEvent&)
{
    if (mouseEnabled && dragToChange)
        repaint();
}

float Display::getFontHeight()
{
    return 0.5f * (float) getHeight();
}

void Display::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // The text is drawn into a transparent image first, so the glow effect can blur it into
    // glowImage, which is rebuilt on every paint.
    juce::Image textImage (juce::Image::ARGB, getWidth(), getHeight(), true);
    {
        juce::Graphics tg (textImage);
        text = juce::String (getValue());
        tg.setFont (font.withHeight (getFontHeight() * fontScale));
        tg.setColour (findColour (juce::Label::textColourId));
        tg.drawText (text, textImage.getBounds(), juce::Justification::centred, true);
    }

    glowImage = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
    {
        juce::Graphics ig (glowImage);
        juce::GlowEffect glow;
        glow.setGlowProperties (glowRadius, glowColour);
        glow.applyEffect (textImage, ig, 0.8f, 0.3f);
    }

    g.drawImageAt (glowImage, 0, 0);
}
} // namespace zandrel::gui
