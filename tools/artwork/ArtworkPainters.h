#pragma once

#include "tools/artwork/ArtworkCatalogue.h"
#include "tools/artwork/ArtworkStyle.h"

#include <map>
#include <vector>

namespace vellix::artwork
{
/** Texts some pictures carry: each display strip's frame texts (by key) and the position
    captions of the selector switches (by parameter id), all taken from the parameters. */
struct Texts
{
    std::map<juce::String, juce::StringArray> displayFrames;
    std::map<juce::String, juce::StringArray> switchPositions;
};

/** The texts, read from the real parameter layout. */
Texts textsFromParameters();

/** The travel of knobs: the framework's default rotary angles, clockwise from 12 o'clock. */
inline constexpr float knobStartAngle = juce::MathConstants<float>::pi * 1.2f;
inline constexpr float knobEndAngle = juce::MathConstants<float>::pi * 2.8f;

/** Where the lever of a vertical selector stands in its area for a position (0 = its lowest
    value). The switches are vertical sliders, whose value grows upwards: the highest value's
    lever stands at the top, and a click there selects it. The strips and the captions beside
    the switches both follow this. */
float verticalSelectorLeverY (juce::Rectangle<float> area, int position, int numPositions);

/** Draws one picture of the catalogue, all its frames stacked. */
juce::Image paintPicture (const Picture& picture, const Fonts& fonts, const Texts& texts);

/** One of the two backgrounds: the panel with its sections, titles and labels. */
juce::Image paintBackground (bool sequencerShown, const Fonts& fonts, const Texts& texts);

/** The smallest label height on the backgrounds, in the view's pixels: 8 pixels at the
    default window width of 1185. */
inline constexpr float smallestLabelHeight = 18.0f;

/** A text a background carries beside a control: where it is, how high its font, and the
    boxes of its glyphs as set in the area. */
struct LabelPlacement
{
    juce::String text;
    juce::Rectangle<float> area;
    float fontHeight;
    juce::Rectangle<float> textBounds;
};

/** Every label and caption paintBackground draws, in drawing order. */
std::vector<LabelPlacement> backgroundLabels (bool sequencerShown, const Fonts& fonts, const Texts& texts);

/** The SVG text of an embedded icon, its shapes filled black. */
juce::String svgIcon (const juce::String& name);
} // namespace vellix::artwork
