/*
 * Two sets of named painting colours: one in the global StyleSheet namespace and one in
 * zandrel::gui::StyleSheet. The second holds the same eight values plus DuckEgg, so code in either
 * namespace can name them without qualifying.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

/** Colours shared by the editor's painting code. */
namespace StyleSheet
{
inline const juce::Colour Gold { 0xff998a46 };
inline const juce::Colour DarkGold { 0xff7a6f39 };
inline const juce::Colour DarkerGold { 0xff3f3a1d };
inline const juce::Colour DarkGrey { 0xff1f201f };
inline const juce::Colour Green { 0xff14c92e };
inline const juce::Colour Red { 0xffea4936 };
inline const juce::Colour XModBlue { 0xff13cce3 };
inline const juce::Colour Orange { 0xfffe5000 };
} // namespace StyleSheet

namespace zandrel::gui::StyleSheet
{
// Each colour is an inline const shared by every translation unit. Editing a value here leaves its
// namesake in the global namespace unchanged.
inline const juce::Colour Gold { 0xff998a46 };
inline const juce::Colour DarkGold { 0xff7a6f39 };
inline const juce::Colour DarkerGold { 0xff3f3a1d };
inline const juce::Colour DuckEgg { 0xffb8d7db };
inline const juce::Colour DarkGrey { 0xff1f201f };
inline const juce::Colour Green { 0xff14c92e };
inline const juce::Colour Red { 0xffea4936 };
inline const juce::Colour XModBlue { 0xff13cce3 };
inline const juce::Colour Orange { 0xfffe5000 };
} // namespace zandrel::gui::StyleSheet
