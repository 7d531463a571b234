#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zandrel::gui
{
/** Arithmetic of pictures that hold several images: film strips of frames stacked
    vertically, two-state pictures (top half, bottom half) and row strips. */
namespace ImageStrip
{
/** No frame: nothing is drawn. */
constexpr int noFrame = -1;

/** Frame nearest to proportion × (numFrames − 1); noFrame for fewer than one frame. */
int roundedFrame (double proportion, int numFrames);

/** Frame reached by proportion × (numFrames − 1), truncated. A tiny allowance keeps a
    proportion that lands on a frame from falling to the one before through rounding error. */
int truncatedFrame (double proportion, int numFrames);

/** The source rectangle of a frame: full width, height = image height / numFrames
    (integer division), top = (int) (frame × that height). Empty for noFrame. */
juce::Rectangle<int> frameArea (int imageWidth, int imageHeight, int numFrames, int frame);

/** Glow frame for an activity amount: nearest to amount × 99 of a 100-frame strip;
    noFrame when the amount is not above 0. */
int glowFrame (float amount);

juce::Image upperHalf (const juce::Image& picture);
juce::Image lowerHalf (const juce::Image& picture);
/** Row index of a picture made of `rows` rows of height h / rows. */
juce::Image row (const juce::Image& picture, int index, int rows);
} // namespace ImageStrip
} // namespace zandrel::gui
