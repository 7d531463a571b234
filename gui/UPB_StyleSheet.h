#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

/** Colours and fonts of the patch browser and of the editor's dialogs.

    Painters read every value through the virtual getters, so a subclass that overrides
    one getter changes it everywhere. Fonts are built at each request from the shared
    fontSizeMultiplier, never cached, so a new multiplier shows at the next paint.
*/
class UPB_StyleSheet
{
public:
    UPB_StyleSheet() = default;
    virtual ~UPB_StyleSheet() = default;

    virtual juce::Colour getMainAccentColour() const { return mainAccentColour; }
    virtual juce::Colour getDarkBackgroundColour() const { return darkBackgroundColour; }
    virtual juce::Colour getBackgroundColour() const { return backgroundColour; }
    virtual juce::Colour getLightBackgroundColour() const { return lightBackgroundColour; }
    virtual juce::Colour getTextColour() const { return juce::Colour (0xffffffff); }
    virtual juce::Font getCustomFont() const { return getRegularFont(); }
    virtual juce::Font getHeaderFont() const { return getRegularFont(); }

    static juce::Font getRegularFont();
    static juce::Font getOswaldFont();

    /** Shared by every style sheet; the browser's font-size setting writes it. Message thread only. */
    static float fontSizeMultiplier;

    static constexpr float regularFontHeight = 29.0f;
    static constexpr float oswaldFontHeight = 39.0f;

    juce::Colour mainAccentColour { 0xfffe5000 };
    juce::Colour darkBackgroundColour { 0xff2b2b2b };
    juce::Colour backgroundColour { 0xff383838 };
    juce::Colour lightBackgroundColour { 0xffe3e3e3 };

    /** Whoever changes a colour above calls this; the look-and-feel then re-reads them all. */
    std::function<void()> onChange;

private:
    JUCE_DECLARE_NON_COPYABLE (UPB_StyleSheet)
};
