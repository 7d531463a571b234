#pragma once

#include "gui/StyleSheet2.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VOReze_Slider;

/** Draws the vertical faders from their images: the cross-modulation glow behind the
    channel, a light that follows the cap inside the channel, the cap, the focus corners of
    the cross-modulation target and the learn badge. */
class Vellix_Slider_LookAndFeel : public juce::LookAndFeel_V4,
                                  public StyleSheet2
{
public:
    Vellix_Slider_LookAndFeel() = default;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                     float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    /** The framework's layout, with a fader's travel starting its `travelStartInset` lower and
        ending its `travelEndInset` higher. */
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    virtual void highlightGrading (juce::Graphics&, VOReze_Slider*);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vellix_Slider_LookAndFeel)
};
