#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Darkens what lies under it and, while visible, takes the clicks on its area: the
    editor lays one over each group of controls that can be locked. */
class TranslucentOverlay : public juce::Component
{
public:
    TranslucentOverlay() = default;

    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colour (0xff000000));
        g.setOpacity (opacity);
        g.fillRect (getLocalBounds());
    }

    float opacity = 0.4f;
};
