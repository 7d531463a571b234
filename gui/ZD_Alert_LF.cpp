/*
 * Draws the in-editor alert box. layoutFor works out a box centred in the bounds, half their width
 * and height scaled by the font multiplier, and places the logo, title and message as fixed
 * fractions of that box. drawZD_Alert fills the box, draws the logo, the accent border, the title
 * and then the message.
 */
#include "gui/ZD_Alert_LF.h"

ZD_Alert_LF::BoxLayout ZD_Alert_LF::layoutFor (juce::Rectangle<int> bounds, float multiplier)
{
    BoxLayout layout;
    // For 800 by 600 bounds at multiplier 1 the box is 400 by 300 at (200, 150). At multiplier 2
    // it fills the bounds, and above 2 it overflows them.
    const auto bw = (int) ((float) bounds.getWidth() * 0.5f * multiplier);
    const auto bh = (int) ((float) bounds.getHeight() * 0.5f * multiplier);
    const auto bx = bounds.getX() + (bounds.getWidth() - bw) / 2;
    const auto by = bounds.getY() + (bounds.getHeight() - bh) / 2;
    const auto fw = (float) bw;
    const auto fh = (float) bh;

    layout.box = { bx, by, bw, bh };
    // The logo sits 2.5% in from the top-left and is 22.5% wide by 20% tall. The title takes the
    // middle half across and the message the middle 60%; each value is truncated to int.
    layout.logo = { bx + (int) (fw * 0.025f), by + (int) (fh * 0.025f), (int) (fw * 0.225f), (int) (fh * 0.2f) };
    layout.title = { (int) (bx + 0.25 * bw), (int) (by + 0.05 * bh), (int) (0.5 * bw), (int) (0.15 * bh) };
    layout.message = { (int) (bx + 0.2 * bw), (int) (by + 0.3 * bh), (int) (0.6 * bw), (int) (0.35 * bh) };
    return layout;
}

void ZD_Alert_LF::drawZD_Alert (juce::Graphics& g, juce::Rectangle<int> bounds, juce::String title, juce::String message)
{
    const auto layout = layoutFor (bounds, UPB_StyleSheet::fontSizeMultiplier);

    g.setColour (findColour (juce::ResizableWindow::backgroundColourId));
    g.fillRect (layout.box);

    if (const auto logo = getLogoImage(); logo.isValid())
        g.drawImage (logo, layout.logo.toFloat(), juce::RectanglePlacement::stretchToFit);

    g.setColour (getStyleSheet().getMainAccentColour());
    // The border is drawn after the logo, so it stays on top where they overlap.
    g.drawRect (layout.box, 2);

    g.setColour (juce::Colour (0xffffffff));
    const auto oswald = UPB_StyleSheet::getOswaldFont();
    // Both fonts are enlarged 1.35 times. drawFittedText allows the title one line and the message
    // six, shrinking text to fit.
    g.setFont (oswald.withHeight (oswald.getHeight() * 1.35f));
    g.drawFittedText (title, layout.title, juce::Justification::centred, 1);

    const auto regular = UPB_StyleSheet::getRegularFont();
    g.setFont (regular.withHeight (regular.getHeight() * 1.35f));
    g.drawFittedText (message, layout.message, juce::Justification::centred, 6);
}
