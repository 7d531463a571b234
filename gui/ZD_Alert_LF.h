#pragma once

#include "gui/VOReze_UPB_LookAndFeel.h"

/** The look of the alert boxes shown inside the editor: the browser look with its own box. */
class ZD_Alert_LF : public VOReze_UPB_LookAndFeel
{
public:
    ZD_Alert_LF() = default;

    void drawZD_Alert (juce::Graphics&, juce::Rectangle<int> bounds, juce::String title, juce::String message) override;

    struct BoxLayout
    {
        juce::Rectangle<int> box, logo, title, message;
    };
    /** Where the box and its parts go inside the bounds at the given font multiplier. */
    static BoxLayout layoutFor (juce::Rectangle<int> bounds, float multiplier);
};
