#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace zandrel::gui::SliderLookGeometry
{
/** The four focus-corner cells (top left, top right, bottom left, bottom right) of a frame:
    each min(width, 19) × min(height, 19), in the frame's corners. */
std::array<juce::Rectangle<int>, 4> focusCornerCells (juce::Rectangle<int> frame);

/** A badge area smaller than 72 × 72 in surface becomes the 72 × 72 square on its centre. */
juce::Rectangle<float> atLeastBadgeSquare (juce::Rectangle<float> area);

/** Badge area of a rotary knob of the given size: the 72 × 72 square on the knob's centre,
    clear of the controls beside a knob where they stand close. */
juce::Rectangle<float> rotaryBadgeArea (int width, int height);

/** Badge area of a linear film strip of the given style (true: horizontal) and size. */
juce::Rectangle<float> linearStripBadgeArea (bool horizontal, bool vertical, int width, int height);

/** Badge area of a fader of the given width whose cap travels trackHeight rows from trackY:
    a box of faderBadgeHeight rows across the fader, a little narrower than it so that the
    badges of faders side by side stay apart, on the middle of the travel. */
juce::Rectangle<float> faderBadgeArea (int width, int trackY, int trackHeight);
inline constexpr float faderBadgeHeight = 40.0f;

/** The font height a fader's badge starts from: reads at about 15 pixels at the default
    window width. */
inline constexpr float faderBadgeFontHeight = 32.0f;

/** The frame a look shows for a value at proportion of its range: stepped ranges (interval
    ≥ 1) take the frame nearest to proportion × (frames − 1), so each step shows its own
    frame on a strip of one frame a step and the steps spread over the whole turn of a
    longer strip; continuous ranges truncate. noFrame for fewer than one frame. */
int lookFrame (double proportion, double interval, int numFrames);
} // namespace zandrel::gui::SliderLookGeometry
