#pragma once

#include "gui/ZD_FilmStripComponentWrapper.h"

/** A two- or three-position vertical switch drawn from its film strip (one frame per
    position). With two positions a press toggles it; with three the press jumps to the
    position under the mouse and a drag moves it. */
class Kortan_VerticalSwitch : public ZD_FilmStripComponentWrapper
{
public:
    explicit Kortan_VerticalSwitch (int numPositions);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override { }

    const int numPositions;
};
