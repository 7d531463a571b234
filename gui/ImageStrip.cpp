/*
 * Maps a value or an activity amount to a frame of a vertically stacked strip, and cuts strip
 * pictures into equal rows. Counts below one, negative frames and out-of-range rows give noFrame,
 * an empty rectangle or a null image rather than failing.
 */
#include "gui/ImageStrip.h"

#include <cmath>

namespace zandrel::gui::ImageStrip
{
int roundedFrame (double proportion, int numFrames)
{
    if (numFrames < 1)
        return noFrame;

    // Proportions outside 0 to 1 are clamped by jlimit. Example: 0.5 with 5 frames gives 4 × 0.5 =
    // 2, so frame 2.
    const auto frame = (int) std::round ((float) (numFrames - 1) * (float) proportion);
    return juce::jlimit (0, numFrames - 1, frame);
}

int truncatedFrame (double proportion, int numFrames)
{
    if (numFrames < 1)
        return noFrame;

    // Example: 0.3 with 11 frames can compute as 2.9999…; the allowance lifts it to 3.
    const auto frame = (int) ((double) (numFrames - 1) * proportion + 1.0e-4);
    return juce::jlimit (0, numFrames - 1, frame);
}

juce::Rectangle<int> frameArea (int imageWidth, int imageHeight, int numFrames, int frame)
{
    if (numFrames < 1 || frame < 0)
        return {};

    // Leftover rows are dropped: a 305-pixel picture of 3 frames gives 101-pixel frames, and its
    // last 2 rows are never shown.
    const auto frameHeight = (float) (imageHeight / numFrames);
    return { 0, (int) ((float) frame * frameHeight), imageWidth, (int) frameHeight };
}

int glowFrame (float amount)
{
    // A NaN amount fails this test too.
    if (! (amount > 0.0f))
        return noFrame;

    // Example: 0.5 gives 49.5, which rounds to frame 50.
    return juce::jlimit (0, 99, (int) std::round (juce::jmin (amount, 1.0f) * 99.0f));
}

juce::Image upperHalf (const juce::Image& picture)
{
    return row (picture, 0, 2);
}

juce::Image lowerHalf (const juce::Image& picture)
{
    return row (picture, 1, 2);
}

juce::Image row (const juce::Image& picture, int index, int rows)
{
    if (! picture.isValid() || rows < 1 || index < 0 || index >= rows)
        return {};

    const auto rowHeight = picture.getHeight() / rows;

    if (rowHeight < 1)
        return {};

    return picture.getClippedImage ({ 0, index * rowHeight, picture.getWidth(), rowHeight });
}
} // namespace zandrel::gui::ImageStrip
