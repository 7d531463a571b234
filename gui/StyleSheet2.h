#pragma once

#include "layout/StyleSheet.h"

#include <juce_graphics/juce_graphics.h>

/** Colours and the rocker pictures shared by the switch and fader looks. */
class StyleSheet2
{
public:
    juce::Colour gold { StyleSheet::Gold };
    juce::Colour green { StyleSheet::Green };
    juce::Colour red { StyleSheet::Red };
    juce::Colour black { juce::Colours::black };

    static inline const juce::String rockerKey { "3D/vellix-orange-switch.png" };

    /** Bottom half of the rocker picture. */
    juce::Image getRockerSwitchOnImage() const;
    /** Top half of the rocker picture. */
    juce::Image getRockerSwitchOffImage() const;
};
