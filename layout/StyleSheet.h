#pragma once

#include <juce_graphics/juce_graphics.h>

/** The colours of the interface and of the pictures the artwork generator draws for it, the
    one place they are defined. */
namespace StyleSheet
{
// Accents.
inline const juce::Colour Orange { 0xfffe5000 };
inline const juce::Colour XModBlue { 0xff13cce3 };
inline const juce::Colour Green { 0xff14c92e };
inline const juce::Colour Red { 0xffea4936 };

// Golds of the lettering and the controls.
inline const juce::Colour Gold { 0xff998a46 };
inline const juce::Colour DarkGold { 0xff7a6f39 };
inline const juce::Colour DarkerGold { 0xff3f3a1d };

// Greys and whites of the editor's surfaces and texts.
inline const juce::Colour DarkGrey { 0xff1f201f };
inline const juce::Colour LightGrey { 0xff454546 };
inline const juce::Colour OffWhite { 0xffe8e2d8 };
inline const juce::Colour DuckEgg { 0xffb8d7db };

// The pictures' panel, plates and recesses.
inline const juce::Colour PanelTop { 0xff202124 };
inline const juce::Colour PanelBottom { 0xff16171a };
inline const juce::Colour Plate { 0xff26282c };
inline const juce::Colour PlateEdge { 0xff3b3e44 };
inline const juce::Colour Recess { 0xff0d0e10 };

// The pictures' marks and lettering.
inline const juce::Colour Tick { 0xff54575e };
inline const juce::Colour LcdText { 0xffff7a2e };
inline const juce::Colour Label { 0xffcfc8bc };
inline const juce::Colour DimIcon { 0xff7b7e85 };
} // namespace StyleSheet

namespace zandrel::gui
{
namespace StyleSheet = ::StyleSheet;
} // namespace zandrel::gui
