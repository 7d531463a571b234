/*
 * Splits one picture into rest and pressed halves and hands them to the image button base.
 */
#include "gui/ImageButton.h"

#include "gui/ImageStrip.h"

namespace zandrel::gui
{
ImageButton::ImageButton (const juce::Image& picture)
    : juce::ImageButton (juce::String())
    , lowerHalfImage (ImageStrip::lowerHalf (picture))
    , upperHalfImage (ImageStrip::upperHalf (picture))
{
    const auto clear = juce::Colour (0x00ffffff);
    // Transparent overlays leave the halves untinted, and the images scale with the button while
    // keeping their proportions.
    setImages (false, true, true,
               upperHalfImage, 1.0f, clear,
               upperHalfImage, 1.0f, clear,
               lowerHalfImage, 1.0f, clear,
               0.0f);
}
} // namespace zandrel::gui
