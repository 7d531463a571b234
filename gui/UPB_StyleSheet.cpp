/*
 * Builds the two style-sheet fonts on request, each from its fixed base height times the shared
 * fontSizeMultiplier.
 */
#include "gui/UPB_StyleSheet.h"

float UPB_StyleSheet::fontSizeMultiplier = 1.0f;

juce::Font UPB_StyleSheet::getRegularFont()
{
    return juce::Font ("Sintony", regularFontHeight * fontSizeMultiplier, juce::Font::plain);
}

juce::Font UPB_StyleSheet::getOswaldFont()
{
    return juce::Font ("Oswald", oswaldFontHeight * fontSizeMultiplier, juce::Font::plain);
}
