/*
 * Dresses the header and footer. The constructor fixes the colour scheme and popup colours,
 * drawButtonBackground outlines only active buttons, and drawRotarySlider turns a slider into a
 * truncated number with up and down arrows. The rotary layout and text come from two static
 * helpers, so their geometry can be checked without painting.
 */
#include "gui/HeaderComponent_LookAndFeel.h"

namespace zandrel::gui
{
HeaderComponent_LookAndFeel::HeaderComponent_LookAndFeel()
    : VOReze_UPB_LookAndFeel (std::make_unique<StyleSheet>())
{
    const auto dark = getStyleSheet().getDarkBackgroundColour();
    const auto offWhite = Colours::offWhite;

    // In the order of the V4 colour scheme: backgrounds, default fill and menus are dark, while
    // outline, text and highlights are off-white.
    setColourScheme ({ dark, dark, dark, offWhite, offWhite, dark, offWhite, offWhite, offWhite });

    setColour (juce::PopupMenu::backgroundColourId, dark);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, dark.brighter (0.75f));
    setColour (juce::PopupMenu::textColourId, getStyleSheet().getTextColour());
    setColour (juce::PopupMenu::highlightedTextColourId, getStyleSheet().getTextColour());
    setColour (juce::PopupMenu::headerTextColourId, getStyleSheet().getTextColour());
    setColour (juce::Slider::thumbColourId, offWhite);
    // A transparent on colour keeps toggled icon buttons from getting a filled background.
    setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0x00ffffff));
    setColour (juce::Slider::textBoxTextColourId, offWhite);
}

void HeaderComponent_LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                        bool isHighlighted, bool isDown)
{
    // Nothing is drawn at rest and untoggled. Otherwise a white one-pixel frame is drawn, inset 3
    // pixels and clamped to nothing on tiny buttons.
    if (! (isHighlighted || isDown || button.getToggleState()))
        return;

    g.setColour (juce::Colours::white);
    g.drawRect (3, 3, juce::jmax (button.getWidth() - 6, 0), juce::jmax (button.getHeight() - 6, 0), 1);
}

juce::Font HeaderComponent_LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return UPB_StyleSheet::getRegularFont().withHeight ((float) buttonHeight * textButtonFontProportion);
}

juce::Font HeaderComponent_LookAndFeel::getLabelFont (juce::Label&)
{
    return juce::Font ("Sintony", 29.0f, juce::Font::plain);
}

HeaderComponent_LookAndFeel::RotaryLayout HeaderComponent_LookAndFeel::rotaryLayoutFor (int w, int h, float textWidth)
{
    // A strip up to 20 pixels wide at the right holds the arrows, 5 pixels in from each side, over
    // a height that starts at 9 and loses 16. For 100 by 40 with 30-pixel text, the up arrow is at
    // 85, 9 (10 by 10), the down arrow at 85, 21 (10 by 10), and the text at 50, 0 (30 by 40).
    const auto strip = juce::jmin (w, 20);
    const auto left = (float) (w - strip + 5);
    const auto areaW = (float) juce::jmax (strip - 10, 0);
    const auto areaH = (float) juce::jmax (h - 16, 0);
    const auto top = areaH * 0.5f;

    RotaryLayout layout;
    layout.upArea = { left, 9.0f, areaW, juce::jmax (top - 2.0f, 0.0f) };
    layout.downArea = { left, 9.0f + top, areaW, juce::jmax (areaH - top - 2.0f, 0.0f) };

    const auto room = (float) (w - strip);
    const auto shown = juce::jmin (room, textWidth);
    // The text area ends where the strip begins, so a number narrower than the room sits against
    // the arrows, and a wider one is clipped to the room starting at the left edge.
    layout.textArea = { room - shown, 0.0f, shown, (float) h };
    return layout;
}

juce::String HeaderComponent_LookAndFeel::rotaryText (double value)
{
    // The cast to an integer truncates toward zero: 3.9 shows as 3 and -3.9 as -3.
    return juce::String ((juce::int64) value);
}

// The position and angles are ignored; the layout uses the slider's own size.
void HeaderComponent_LookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int, int height, float, float, float,
                                                    juce::Slider& slider)
{
    const auto colour = slider.findColour (juce::Slider::thumbColourId);
    const auto text = rotaryText (slider.getValue());
    const auto font = juce::Font ("Sintony", 29.0f, juce::Font::plain).withHeight ((float) height * 0.8f);
    const auto layout = rotaryLayoutFor (slider.getWidth(), slider.getHeight(), font.getStringWidthFloat (text));

    g.setColour (colour);

    // Arrows are drawn only on an enabled slider; the number is always drawn.
    if (slider.isEnabled())
    {
        const auto& up = layout.upArea;
        const auto& down = layout.downArea;
        juce::Path arrows;
        arrows.addTriangle (up.getX(), up.getBottom(), up.getCentreX(), 9.0f, up.getRight(), up.getBottom());
        arrows.addTriangle (down.getX(), down.getY(), down.getCentreX(), down.getBottom(), down.getRight(), down.getY());
        g.fillPath (arrows);
    }

    g.setFont (font);
    g.drawText (text, layout.textArea, juce::Justification::left, true);
}
} // namespace zandrel::gui
