#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zandrel::gui
{
/** A picture shrunk by averaging: every pixel of the result is the mean of the part of the
    source area it covers, fractional edges weighted. Thin strokes and small letters keep
    their weight, where the renderer's interpolated sampling of a picture drawn at less than
    half its size skips whole rows and columns. Colours are averaged premultiplied.
    An empty area or size gives a null image; a size not smaller than the area gives a copy
    of the area. */
juce::Image downscaleByArea (const juce::Image& source, juce::Rectangle<int> area, int width, int height);
} // namespace zandrel::gui
