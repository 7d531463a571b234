/*
 * Makes a push button from the top two rows of a four-row picture. The bundled square button
 * picture is applied first, then the picture passed in.
 */
#include "gui/ZD_ButtonWrapper.h"

#include "gui/ImageHandler.h"
#include "gui/ImageStrip.h"

ZD_ButtonWrapper::ZD_ButtonWrapper (juce::Image picture)
    : defaultImage (ImageHandler::getLooseImage ("3D/vellix-square-push-button.png"))
{
    setRows (defaultImage);
    // This second call replaces the images cut from defaultImage, so the given picture decides the
    // button's look.
    setRows (picture);
}

void ZD_ButtonWrapper::setRows (const juce::Image& picture)
{
    pressedImage = zandrel::gui::ImageStrip::row (picture, 1, 4);
    normalImage = zandrel::gui::ImageStrip::row (picture, 0, 4);
    const auto clear = juce::Colour (0x00ffffff);
    // The rest row serves both the normal and mouse-over states; the fully transparent overlay
    // colours leave all images untinted.
    button.setImages (false, true, true, normalImage, 1.0f, clear, normalImage, 1.0f, clear, pressedImage, 1.0f, clear, 0.0f);
}
