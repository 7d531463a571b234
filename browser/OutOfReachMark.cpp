/*
 * Draws a text dimmed to 45 % alpha, ended by a barred circle at the right of its area, and cuts
 * the text short of the mark.
 */
#include "browser/OutOfReachMark.h"

namespace OutOfReachMark
{
void drawMarkedText (juce::Graphics& g,
                     const juce::String& text,
                     juce::Rectangle<float> area,
                     juce::Colour textColour,
                     const juce::Font& font)
{
    // With a height of 20 the mark is 8 across and centred 4.8 in from the right edge; its bar is
    // inset 1.2 on each side.
    const auto size = 0.4f * area.getHeight();
    const auto mark = juce::Rectangle<float> (size, size).withCentre ({ area.getRight() - 0.6f * size, area.getCentreY() });
    const auto bar = mark.reduced (size * 0.15f);
    const auto x = (int) area.getX();

    g.setColour (textColour.withMultipliedAlpha (0.45f));
    g.drawEllipse (mark, 1.5f);
    g.drawLine (bar.getX(), bar.getBottom(), bar.getRight(), bar.getY(), 1.5f);
    g.setFont (font);
    // The text's width stops 0.3 of a mark short of the mark and is clamped at zero; a text that
    // is too long ends with an ellipsis.
    g.drawText (text, x, (int) area.getY(), juce::jmax (0, (int) (mark.getX() - 0.3f * size) - x), (int) area.getHeight(),
                juce::Justification::left, true);
}
} // namespace OutOfReachMark
