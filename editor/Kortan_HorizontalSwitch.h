#pragma once

#include "gui/ZD_FilmStripComponentWrapper.h"

/** A two-position horizontal switch drawn from its two-frame strip; a press toggles it, drags
    and releases do nothing. Its owner decides what the value means. */
class Kortan_HorizontalSwitch : public ZD_FilmStripComponentWrapper
{
public:
    Kortan_HorizontalSwitch();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override { }
    void mouseUp (const juce::MouseEvent&) override { }
};
