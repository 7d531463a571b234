/*
 * Draws one frame of a vertical film strip picked by the slider value, and lets clicks or a popup
 * menu change that value. setStrip must run before any frame can be drawn, and every user change
 * ends in setValue followed by onUserChange.
 */
#include "editor/Vellix_ScrollableDisplay.h"

Vellix_ScrollableDisplay::Vellix_ScrollableDisplay() = default;

Vellix_ScrollableDisplay::~Vellix_ScrollableDisplay() = default;

void Vellix_ScrollableDisplay::setStrip (juce::Image strip, int frames)
{
    stripImage = strip;
    numFrames = frames;
    frameWidth = strip.isValid() ? strip.getWidth() : 0;
    // Integer division: 1200 pixels over 12 frames gives 100; an invalid strip or zero frames
    // gives 0, and paint then draws nothing.
    frameHeight = strip.isValid() && frames > 0 ? strip.getHeight() / frames : 0;
}

void Vellix_ScrollableDisplay::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || e.mods.isCommandDown())
    {
        // If the display is deleted before the menu returns, the safe pointer is null and the
        // choice is dropped.
        juce::Component::SafePointer<Vellix_ScrollableDisplay> safe (this);
        showPopupMenu ([safe] (int itemID)
                       {
                           if (safe != nullptr)
                               safe->menuItemChosen (itemID); });
        return;
    }

    if (dragToChange)
    {
        mouseDownPosition = e.position;
        valueAtMouseDown = (float) getValue();
        return;
    }

    isMouseDown = true;
    pressedLowerHalf = e.position.y > (float) juce::roundToInt (getHeight() * 0.5);
}

void Vellix_ScrollableDisplay::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || e.mods.isCommandDown())
        return;

    isMouseDown = false;
    auto v = getValue();

    if (! dragToChange)
        v += pressedLowerHalf ? 1.0 : -1.0;

    // Wraps at both ends: in a range of 0..5, a lower-half click at 5 gives 6, which becomes 0.
    if (v > getMaximum())
        v = getMinimum();
    else if (v < getMinimum())
        v = getMaximum();

    setValue (v, juce::sendNotificationAsync);

    if (onUserChange)
        onUserChange();

    repaint();
    dragNotification.reset();
}

void Vellix_ScrollableDisplay::menuItemChosen (int itemID)
{
    if (itemID < 1)
        return;

    // Items are numbered from 1, so item 3 sets the value 2.
    setValue (itemID - 1, juce::sendNotificationAsync);
    repaint();

    if (onUserChange)
        onUserChange();
}

int Vellix_ScrollableDisplay::frameFor (double value) const noexcept
{
    if (numFrames < 1)
        return -1;

    // The cast truncates toward zero: offset 1 and value 3.7 give 4, and reversed over 12 frames
    // that becomes 7.
    auto i = (int) (value + frameOffset);

    if (isReversed)
        i = numFrames - 1 - i;

    return juce::isPositiveAndBelow (i, numFrames) ? i : -1;
}

void Vellix_ScrollableDisplay::paint (juce::Graphics& g)
{
    const auto i = frameFor (getValue());

    if (i < 0 || frameHeight <= 0)
        return;

    g.drawImage (stripImage, 0, 0, getWidth(), getHeight(), 0, i * frameHeight, frameWidth, frameHeight);
}
