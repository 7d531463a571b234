/*
 * Computes the rectangles a slider look draws into: the focus corner cells, the badge areas for
 * rotary, linear-strip and fader sliders, and the image-strip frame to show. The rotary and
 * linear-strip badges share a 72 x 72 size floor through atLeastBadgeSquare.
 */
#include "gui/SliderLookGeometry.h"

#include "gui/ImageStrip.h"

namespace zandrel::gui::SliderLookGeometry
{
std::array<juce::Rectangle<int>, 4> focusCornerCells (juce::Rectangle<int> frame)
{
    // Each cell is at most 19 pixels square, and the cells overlap in a frame narrower or shorter
    // than 38; for example, width 30 puts the right-hand cells at x + 11. The array order is
    // top-left, top-right, bottom-left, bottom-right.
    const auto cw = juce::jmin (frame.getWidth(), 19);
    const auto ch = juce::jmin (frame.getHeight(), 19);
    const auto left = frame.getX();
    const auto top = frame.getY();
    const auto right = left + frame.getWidth() - cw;
    const auto bottom = top + frame.getHeight() - ch;

    return { juce::Rectangle<int> (left, top, cw, ch), juce::Rectangle<int> (right, top, cw, ch),
             juce::Rectangle<int> (left, bottom, cw, ch), juce::Rectangle<int> (right, bottom, cw, ch) };
}

juce::Rectangle<float> atLeastBadgeSquare (juce::Rectangle<float> area)
{
    // 5184 is 72 x 72, so any area with less surface, whatever its shape, becomes a 72 x 72 square
    // on the same centre.
    if (area.getWidth() * area.getHeight() < 5184.0f)
        return juce::Rectangle<float> (72.0f, 72.0f).withCentre (area.getCentre());

    return area;
}

juce::Rectangle<float> rotaryBadgeArea (int width, int height)
{
    // Negative sizes count as zero, which puts the square's centre at the origin.
    return juce::Rectangle<float> (72.0f, 72.0f).withCentre ({ (float) juce::jmax (width, 0) * 0.5f, (float) juce::jmax (height, 0) * 0.5f });
}

juce::Rectangle<float> linearStripBadgeArea (bool horizontal, bool vertical, int width, int height)
{
    const auto w = (float) width;
    const auto h = (float) height;
    juce::Rectangle<float> area;

    // Horizontal is checked first. For example, 200 x 40 gives dx 60 and dy 12, so the area is
    // (60, 12, 80, 16); that is below the floor and becomes a 72 square centred at (100, 20). With
    // neither flag set, the empty area at the origin becomes a square centred at (0, 0).
    if (horizontal)
    {
        const auto dx = (float) juce::roundToInt (w * 0.3f);
        const auto dy = (float) juce::roundToInt (h * 0.3f);
        area = { dx, dy, juce::jmax (w - 2.0f * dx, 0.0f), juce::jmax (h - 2.0f * dy, 0.0f) };
    }
    else if (vertical)
    {
        const auto dx = (float) juce::roundToInt (w * 0.2f);
        // Unlike the rounded width inset, the 40% height inset is not rounded.
        const auto dy = h * 0.4f;
        area = { dx, dy, juce::jmax (w - 2.0f * dx, 0.0f), juce::jmax (h - 2.0f * dy, 0.0f) };
    }

    return atLeastBadgeSquare (area);
}

juce::Rectangle<float> faderBadgeArea (int width, int trackY, int trackHeight)
{
    // The badge is inset 4 pixels on each side and centred vertically on the track; a negative
    // track height counts as zero.
    const auto w = juce::jmax ((float) width - 8.0f, 0.0f);
    const auto centreY = (float) trackY + (float) juce::jmax (trackHeight, 0) * 0.5f;
    return { 4.0f, centreY - faderBadgeHeight * 0.5f, w, faderBadgeHeight };
}

int lookFrame (double proportion, double interval, int numFrames)
{
    // An interval of 1 or more picks the rounded frame, and a finer interval picks the truncated
    // one.
    if (interval >= 1.0)
        return ImageStrip::roundedFrame (proportion, numFrames);

    return ImageStrip::truncatedFrame (proportion, numFrames);
}
} // namespace zandrel::gui::SliderLookGeometry
