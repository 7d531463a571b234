/*
 * Film-strip display that changes its value by clicks. mouseDown either opens the value menu
 * (right button or command) or records which half of the display was pressed. mouseUp then steps
 * the value by one, wrapping at the ends, and calls onUserChange. A menu choice sets the value
 * directly. paint picks one strip frame from the value.
 */
#include "editor/Vellix_NonScrollableDisplay.h"

#include "gui/CurrentModifiers.h"

Vellix_NonScrollableDisplay::Vellix_NonScrollableDisplay()
{
    // With dragToChange false, mouseUp steps the value; if it were true, mouseUp would keep the
    // value but still notify.
    dragToChange = false;
    // Clicks and the menu choose, and tell the owner; a wheel would turn the display past what
    // plays without a word to anyone.
    setScrollWheelEnabled (false);
}

Vellix_NonScrollableDisplay::~Vellix_NonScrollableDisplay() = default;

bool Vellix_NonScrollableDisplay::isLowerHalf (int y, int height)
{
    // A press exactly on the middle counts as the upper half: for height 20, y 10 is upper and y
    // 11 is lower.
    return y > juce::roundToInt ((double) height * 0.5);
}

double Vellix_NonScrollableDisplay::steppedValue (double value, bool lowerHalf, double minimum, double maximum)
{
    // On a range of 0 to 4, stepping down from 4 gives 5, which wraps to 0; stepping up from 0
    // gives -1, which wraps to 4.
    auto v = value + (lowerHalf ? 1.0 : -1.0);

    if (v > maximum)
        v = minimum;
    else if (v < minimum)
        v = maximum;

    return v;
}

void Vellix_NonScrollableDisplay::paint (juce::Graphics& g)
{
    if (! stripImage.isValid() || numFrames < 1)
        return;

    const auto frameHeight = stripImage.getHeight() / numFrames;
    // The fractional part is truncated, so a value of 2.7 with offset 0 shows frame 2.
    auto index = (int) (getValue() + frameOffset);

    if (isReversed)
        index = numFrames - 1 - index;

    // A frame outside the strip draws nothing, so the source rectangle is never read past the
    // image.
    if (frameHeight < 1 || index < 0 || index >= numFrames)
        return;

    g.drawImage (stripImage, 0, 0, getWidth(), getHeight(), 0, index * frameHeight, stripImage.getWidth(), frameHeight);
}

void Vellix_NonScrollableDisplay::mouseDown (const juce::MouseEvent& e)
{
    const auto mods = zandrel::gui::getCurrentModifiers();

    if (e.mods.isRightButtonDown() || e.mods.isCommandDown() || mods.isCommandDown())
    {
        // The menu result can arrive after this display is gone; the SafePointer then reads null
        // and the choice is dropped.
        juce::Component::SafePointer<Vellix_NonScrollableDisplay> safe (this);
        showPopupMenu ([safe] (int result)
                       {
                           if (safe != nullptr)
                               safe->menuItemChosen (result); });
        return;
    }

    // No drag start is recorded, whatever the drag mode: this display never scrolls.
    isMouseDown = true;
    clickedUpperHalf = ! isLowerHalf (e.y, getHeight());
}

void Vellix_NonScrollableDisplay::mouseUp (const juce::MouseEvent&)
{
    // A press that opened the menu never set isMouseDown, so its release changes nothing.
    if (! isMouseDown)
        return;

    isMouseDown = false;
    auto v = getValue();

    if (! dragToChange)
        v = steppedValue (v, ! clickedUpperHalf, getMinimum(), getMaximum());

    setValue (v, juce::sendNotificationAsync);

    if (onUserChange)
        onUserChange();

    repaint();
    dragNotification.reset();
}

void Vellix_NonScrollableDisplay::menuItemChosen (int result)
{
    // A dismissed menu gives a result below 1; the value stays as it is.
    if (result < 1)
        return;

    // Menu item IDs are value + 1, so item 3 sets value 2.
    setValue ((double) (result - 1), juce::sendNotificationAsync);
    repaint();

    if (onUserChange)
        onUserChange();
}
