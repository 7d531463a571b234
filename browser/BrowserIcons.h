#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The browser's button pictures, drawn in white on transparent by code at the sizes the
    buttons use; the look-and-feel tints them by state. */
namespace BrowserIcons
{
juce::Image sort(); // 50 x 50
juce::Image refresh(); // 50 x 50
juce::Image folder(); // 50 x 40
juce::Image remove(); // 50 x 50
juce::Image exit(); // 50 x 50
juce::Image plus(); // 50 x 50

/** Gives an image button the same picture in every state, with the state markers the
    browser look-and-feel replaces by its own colours. */
void setImages (juce::ImageButton& button, const juce::Image& image);
} // namespace BrowserIcons
