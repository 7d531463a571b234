/*
 * A step light that splits one picture into an unlit upper half and a lit lower half. It paints
 * whichever half matches isLit, stretched over its bounds.
 */
#include "gui/VOReze_Kortan_LED.h"

#include "gui/ImageStrip.h"

VOReze_Kortan_LED::VOReze_Kortan_LED (juce::Image picture)
    : unlitImage (zandrel::gui::ImageStrip::upperHalf (picture))
    , litImage (zandrel::gui::ImageStrip::lowerHalf (picture))
{
    const auto clear = juce::Colour (0x00ffffff);
    // The unlit half serves as both the normal and the hover image, and the lit half as the down
    // image. All three rescale with the button and keep their proportions.
    setImages (false, true, true, unlitImage, 1.0f, clear, unlitImage, 1.0f, clear, litImage, 1.0f, clear);
}

void VOReze_Kortan_LED::setLit (bool shouldBeLit)
{
    if (isLit == shouldBeLit)
        return;

    isLit = shouldBeLit;
    repaint();
}

void VOReze_Kortan_LED::paint (juce::Graphics& g)
{
    const auto& picture = isLit ? litImage : unlitImage;

    // An invalid half paints nothing.
    if (picture.isValid())
        g.drawImage (picture, getLocalBounds().toFloat());
}
