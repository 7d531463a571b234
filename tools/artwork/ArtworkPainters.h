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

/** The knobs' bodies and the value arc drawn round them (its stroke included). */
inline constexpr float smallKnobRadius = 32.0f;
inline constexpr float bigKnobRadius = 54.0f;
constexpr float knobArcRadius (float radius) { return radius + 11.5f; }

/** The share of a 100-pixel button's picture its body takes, each way. */
inline constexpr float buttonBodyShare = 0.5f;

/** Where the lever of a vertical selector stands in its area for a position (0 = its lowest
    value). The switches are vertical sliders, whose value grows upwards: the highest value's
    lever stands at the top, and a click there selects it. The strips and the captions beside
    the switches both follow this. */
float verticalSelectorLeverY (juce::Rectangle<float> area, int position, int numPositions);

/** Draws one picture of the catalogue, all its frames stacked. */
juce::Image paintPicture (const Picture& picture, const Fonts& fonts, const Texts& texts);

/** One of the two backgrounds: the panel with its sections, titles and labels. */
juce::Image paintBackground (bool sequencerShown, const Fonts& fonts, const Texts& texts);

/** The default window's width over the view's: the scale most people see the pictures at. */
inline constexpr float defaultScale = 1185.0f / 2579.0f;

/** How high labels' capitals stand at the default window width, in whole pixels: the names
    of switch positions in the narrow rows beside their switches, and every other label. */
inline constexpr int positionCapitals = 5;
inline constexpr int labelCapitals = 6;

/** The smallest label height on the backgrounds, in the view's pixels: 8 pixels at the
    default window width of 1185. */
inline constexpr float smallestLabelHeight = 18.0f;

/** A text a background carries beside a control: where it is, how high its font, the
    boxes of its glyphs as set in the area (a font height high), and the boxes of the ink
    each glyph lays down. */
struct LabelPlacement
{
    juce::String text;
    juce::Rectangle<float> area;
    float fontHeight;
    juce::Rectangle<float> textBounds;
    std::vector<juce::Rectangle<float>> inkBoxes;

    /** The box round all the ink: for capitals, their height. */
    juce::Rectangle<float> inkBounds() const;
};

/** Every label and caption paintBackground draws, in drawing order. */
std::vector<LabelPlacement> backgroundLabels (bool sequencerShown, const Fonts& fonts, const Texts& texts);

/** The scale a background draws round a knob: the knob's key and the boxes of its marks. */
struct RingPlacement
{
    juce::String key;
    std::vector<juce::Rectangle<float>> marks;
};

/** Every knob scale paintBackground draws. */
std::vector<RingPlacement> backgroundRings (bool sequencerShown, const Fonts& fonts, const Texts& texts);

/** The SVG text of an embedded icon, its shapes filled black. */
juce::String svgIcon (const juce::String& name);
} // namespace vellix::artwork
