#pragma once

#include "layout/StyleSheet.h"
#include "gui/VOReze_UPB_LookAndFeel.h"

namespace zandrel::gui
{
/** Look of the editor's header and footer: the browser look with an antique-white accent,
    outlined text buttons, the regular font and number-with-arrows rotary sliders. */
class HeaderComponent_LookAndFeel : public VOReze_UPB_LookAndFeel
{
public:
    /** Colours shared by the header, the footer and the editor's main container. */
    struct Colours
    {
        static inline const juce::Colour lightGrey { ::StyleSheet::LightGrey };
        static inline const juce::Colour darkGrey { 0xff1e2527 };
        static inline const juce::Colour paramDisplayColour { 0xff4f4e4e };
        static inline const juce::Colour offWhite { ::StyleSheet::OffWhite };
    };

    class StyleSheet : public UPB_StyleSheet
    {
    public:
        juce::Colour getMainAccentColour() const override { return juce::Colour (0xfffaebd7); }
    };

    HeaderComponent_LookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool isHighlighted, bool isDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider&) override;

    /** Where the number-with-arrows slider puts its parts, for a slider of size (w, h). */
    struct RotaryLayout
    {
        juce::Rectangle<float> upArea, downArea;
        juce::Rectangle<float> textArea;
    };
    static RotaryLayout rotaryLayoutFor (int w, int h, float textWidth);
    /** The slider's value as it is shown: truncated toward zero. */
    static juce::String rotaryText (double value);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderComponent_LookAndFeel)
};
} // namespace zandrel::gui
