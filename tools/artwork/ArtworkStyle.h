#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vellix::artwork
{
/** The one palette of every picture: a dark panel, the orange accent, the cross-modulation
    blue and the LED colours of the style sheet. */
namespace Palette
{
inline const juce::Colour panelTop { 0xff202124 };
inline const juce::Colour panelBottom { 0xff16171a };
inline const juce::Colour plate { 0xff26282c };
inline const juce::Colour plateEdge { 0xff3b3e44 };
inline const juce::Colour recess { 0xff0d0e10 };
inline const juce::Colour tick { 0xff54575e };
inline const juce::Colour orange { 0xfffe5000 };
inline const juce::Colour lcdText { 0xffff7a2e };
inline const juce::Colour offWhite { 0xffe8e2d8 };
inline const juce::Colour label { 0xffcfc8bc };
inline const juce::Colour dimIcon { 0xff7b7e85 };
inline const juce::Colour xmodBlue { 0xff13cce3 };
inline const juce::Colour green { 0xff14c92e };
inline const juce::Colour red { 0xffea4936 };
inline const juce::Colour gold { 0xff998a46 };
inline const juce::Colour lightGrey { 0xff454546 };
} // namespace Palette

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
