#pragma once

#include <juce_graphics/juce_graphics.h>

/** Colours and the rocker pictures shared by the switch and fader looks. */
class StyleSheet2
{
public:
    juce::Colour gold { 0xff998a46 };
    juce::Colour green { 0xff14c92e };
    juce::Colour red { 0xffea4936 };
    juce::Colour black { 0xff000000 };

    static inline const juce::String rockerKey { "3D/vellix-orange-switch.png" };

    /** Bottom half of the rocker picture. */
    juce::Image getRockerSwitchOnImage() const;
    /** Top half of the rocker picture. */
    juce::Image getRockerSwitchOffImage() const;
};
