/*
 * Colours the tooltip window and labels that use this look. When a handler is set, tooltips are
 * sized and drawn with the handler's font and height; otherwise the framework's placement and
 * drawing are used. The handler pointer is public, so it can be set after construction, and the
 * look does not own it.
 */
#include "gui/Vellix_TooltipLookAndFeel.h"

#include "gui/TooltipHandler.h"

Vellix_TooltipLookAndFeel::Vellix_TooltipLookAndFeel (zandrel::gui::TooltipHandler* handler)
    : tooltipHandler (handler)
{
    // The label's editing colours swap the tooltip's text and background colours, and the outline
    // keeps the tooltip's red edge.
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xff363333));
    setColour (juce::TooltipWindow::outlineColourId, juce::Colour (0xff9d2919));
    setColour (juce::Label::textColourId, juce::Colour (0xffe9e2d7));
    setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xffe9e2d7));
    setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0xff9d2919));
    setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xff363333));
}

juce::Rectangle<int> Vellix_TooltipLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea)
{
    // The framework's rectangle is worked out even when a handler exists, because only its centre
    // is reused below.
    const auto framework = juce::LookAndFeel_V4::getTooltipBounds (tipText, screenPos, parentArea);

    if (tooltipHandler == nullptr)
        return framework;

    const auto font = tooltipHandler->getTipFont();
    // Text width in the tip font, rounded up, plus 10 pixels of padding: 83.2 pixels of text give
    // a box 94 wide.
    const auto width = (int) std::ceil (font.getStringWidthFloat (tipText)) + 10;

    // The framework placed a box of its own size; one wider than that, centred on it, would
    // reach past the screen's edge, so it is moved back inside.
    return juce::Rectangle<int> (width, tooltipHandler->getTipHeight()).withCentre (framework.getCentre()).constrainedWithin (parentArea);
}

void Vellix_TooltipLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    if (tooltipHandler == nullptr)
    {
        juce::LookAndFeel_V4::drawTooltip (g, text, width, height);
        return;
    }

    const juce::Rectangle<float> bounds (0.0f, 0.0f, (float) width, (float) height);
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, 1.0f);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    // The 4-pixel stroke is centred on the box edge, so its outer half falls outside the component
    // and is clipped.
    g.drawRoundedRectangle (bounds, 1.0f, 4.0f);

    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (text, tooltipHandler->getTipFont(), findColour (juce::TooltipWindow::textColourId));

    juce::TextLayout layout;
    // Lines break to balanced lengths within 400 pixels whatever the box width, and the text is
    // centred.
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    layout.draw (g, bounds);
}
