#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** How the browser shows something it cannot reach now (a patch whose folder cannot be read,
    a patch folder that is away): the text dimmed and ended by a barred circle at the right of
    its room, so that a long text is cut rather than covered. */
namespace OutOfReachMark
{
/** Draws the text left-aligned in `area`, dimmed from `textColour`, and the mark. */
void drawMarkedText (juce::Graphics& g,
                     const juce::String& text,
                     juce::Rectangle<float> area,
                     juce::Colour textColour,
                     const juce::Font& font);
} // namespace OutOfReachMark
