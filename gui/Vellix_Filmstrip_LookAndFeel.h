#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VOReze_Slider;

/** Draws knobs and other film-strip sliders as one frame of their strip, with the
    cross-modulation glow, the focus corners of the target (knobs) and the learn badge. */
class Vellix_Filmstrip_LookAndFeel : public juce::LookAndFeel_V4
{
public:
    Vellix_Filmstrip_LookAndFeel() = default;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    /** Draws glow frame round(amount × 99) of a 100-frame strip into the area; nothing at 0. */
    static void drawGlow (juce::Graphics&, const juce::Image& glowStrip, float amount, juce::Rectangle<int> area);
    /** The four focus-corner pictures in the cells of the frame, while the slider is the
        cross-modulation target shown in the extended view. */
    static void drawFocusCorners (juce::Graphics&, const VOReze_Slider&, juce::Rectangle<int> frame);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vellix_Filmstrip_LookAndFeel)
};
