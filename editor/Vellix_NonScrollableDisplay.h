#pragma once

#include "gui/PopupDisplay.h"

#include <functional>

/** A small film-strip display that steps through its values by clicks: a click in the
    lower half goes to the next value, one in the upper half to the previous, wrapping at
    both ends; a right click or a command-click opens a menu of the values. It never
    scrolls by dragging, and the mouse wheel leaves it alone. Message thread only. */
class Vellix_NonScrollableDisplay : public zandrel::gui::PopupDisplay
{
public:
    Vellix_NonScrollableDisplay();
    ~Vellix_NonScrollableDisplay() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The value a click leads to from `value` on the range min..max. */
    static double steppedValue (double value, bool lowerHalf, double minimum, double maximum);
    /** Whether a press at y lies in the lower half of a display of this height. */
    static bool isLowerHalf (int y, int height);

    /** Runs a chosen menu item (its identifier is value + 1; below 1 means dismissed). */
    void menuItemChosen (int result);

    std::function<void()> onUserChange;
    juce::Image stripImage;
    int frameOffset = 0;
    bool isReversed = false;
    int numFrames = 1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vellix_NonScrollableDisplay)
};

/** The display with the slot for a binding, which the reverb panel leaves empty. */
class ZD_NonScrollableDisplayWrapper : public Vellix_NonScrollableDisplay
{
public:
    ~ZD_NonScrollableDisplayWrapper() override { attachment.reset(); }

    std::unique_ptr<juce::Slider::Listener> attachment;
};
