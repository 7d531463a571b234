#pragma once

#include "layout/StyleSheet.h"

#include <juce_graphics/juce_graphics.h>

namespace vellix::artwork
{
/** The two embedded faces the pictures are lettered with. */
struct Fonts
{
    juce::Typeface::Ptr condensed; // Oswald
    juce::Typeface::Ptr condensedBold; // Oswald SemiBold
    juce::Typeface::Ptr regular; // the "Sintony" face

    juce::Font title (float height) const { return juce::Font (condensedBold).withHeight (height); }
    juce::Font label (float height) const { return juce::Font (condensed).withHeight (height); }
    juce::Font text (float height) const { return juce::Font (regular).withHeight (height); }
};
} // namespace vellix::artwork
