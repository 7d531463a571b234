/*
 * Draws a title strip on a background darker than the window's and holds a search box, which only
 * search mode lays out. In search mode the title is drawn at the left with leading spaces,
 * otherwise centred.
 */
#include "browser/VOReze_UPB_ListHeader.h"

#include "browser/BrowserIcons.h"
#include "gui/UPB_StyleSheet.h"

VOReze_UPB_ListHeader::VOReze_UPB_ListHeader (const juce::String& titleText)
    : title (titleText)
{
    setOpaque (true);
    addAndMakeVisible (searchBox);
    searchBox.placeholderText = " Search...";
    searchBox.setJustification (juce::Justification::centredLeft);
    BrowserIcons::setImages (searchBox.clearButton, BrowserIcons::exit());
}

void VOReze_UPB_ListHeader::paint (juce::Graphics& g)
{
    const auto background = findColour (juce::ResizableWindow::backgroundColourId);
    const auto scale = [] (juce::uint8 c)
    { return (juce::uint8) (int) (c * 0.8f); };

    g.setColour (juce::Colour (scale (background.getRed()), scale (background.getGreen()), scale (background.getBlue()), background.getAlpha()));
    // The fill runs one pixel past each edge.
    g.fillRect (-1, -1, juce::jmax (0, getWidth() + 2), juce::jmax (0, getHeight() + 2));

    g.setColour (findColour (juce::ListBox::textColourId));
    g.setFont (UPB_StyleSheet::getOswaldFont());

    if (searchMode)
        g.drawText ("   " + title, getLocalBounds(), juce::Justification::left, true);
    else
        g.drawText (title, getLocalBounds(), juce::Justification::centred, true);
}

void VOReze_UPB_ListHeader::resized()
{
    // Outside search mode the search box is not laid out and keeps whatever bounds it had.
    if (! searchMode)
        return;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Centred at half the width and 60% of the height: 200×50 gives (50, 10, 100, 30).
    searchBox.setBounds (juce::roundToInt (0.25f * w), juce::roundToInt (0.2f * h), juce::roundToInt (0.5f * w), juce::roundToInt (0.6f * h));
}
