#include "gui/Vellix_LookAndFeel.h"

#include "layout/StyleSheet.h"

Vellix_LookAndFeel::Vellix_LookAndFeel()
{
    getCurrentColourScheme().setUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground, StyleSheet::DarkGrey);
    setColour (juce::PopupMenu::backgroundColourId, StyleSheet::DarkGrey);
    setColour (juce::PopupMenu::textColourId, juce::Colours::white);
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    setColour (juce::PopupMenu::headerTextColourId, juce::Colours::white);
}
