#pragma once

#include "gui/PopupDisplay.h"
#include "gui/SliderAttachment.h"

#include <functional>
#include <memory>

/** A film-strip display whose value a vertical drag (one step per 10 pixels) or, outside
    drag mode, a click on its lower or upper half changes, wrapping at both ends; a right
    click or a command-click opens its menu, whose item identifiers are value + 1. */
class Vellix_ScrollableDisplay : public zandrel::gui::PopupDisplay
{
public:
    Vellix_ScrollableDisplay();
    ~Vellix_ScrollableDisplay() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Runs a chosen menu item; below 1 (dismissed) does nothing. */
    void menuItemChosen (int itemID);

    /** The frame shown for a value; -1 when there is none to show. */
    int frameFor (double value) const noexcept;

    /** Sets the strip and derives the frame size from it. */
    void setStrip (juce::Image strip, int frames);

    std::function<void()> onUserChange;
    juce::Image stripImage;
    int frameOffset = 0;
    int numFrames = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    bool isReversed = false;

private:
    bool pressedLowerHalf = false;
};

/** The display with its binding. */
class ZD_ScrollableDisplayWrapper : public Vellix_ScrollableDisplay
{
public:
    ~ZD_ScrollableDisplayWrapper() override { attachment.reset(); }

    std::unique_ptr<zandrel::gui::SliderAttachment> attachment;
};
