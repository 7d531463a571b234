/*
 * Builds an image switch from the default grey pictures. The other constructors then overwrite its
 * on and off pictures, either from two images or from the halves of one. The attachment slot
 * starts empty and is filled by the panel.
 */
#include "gui/ZD_SwitchWrapper.h"

#include "gui/ImageHandler.h"
#include "gui/ImageStrip.h"

ZD_SwitchWrapper::ZD_SwitchWrapper()
    : imageSwitch (ImageHandler::getLooseImage ("Grey switch BLACK-DWN.png"), ImageHandler::getLooseImage ("Grey switch BLACK-UP.png"))
{
}

ZD_SwitchWrapper::ZD_SwitchWrapper (juce::Image picture)
    : ZD_SwitchWrapper()
{
    imageSwitch.onImage = zandrel::gui::ImageStrip::upperHalf (picture);
    imageSwitch.offImage = zandrel::gui::ImageStrip::lowerHalf (picture);
}

ZD_SwitchWrapper::ZD_SwitchWrapper (juce::Image on, juce::Image off)
    : ZD_SwitchWrapper()
{
    imageSwitch.onImage = on;
    imageSwitch.offImage = off;
}

ZD_SwitchWrapper::~ZD_SwitchWrapper()
{
    // Releases the binding before the switch it is bound to.
    attachment.reset();
}

void ZD_SwitchWrapper::invert()
{
    std::swap (imageSwitch.onImage, imageSwitch.offImage);
}

ZD_OnOffSwitchWrapper::ZD_OnOffSwitchWrapper()
    : ZD_SwitchWrapper (ImageHandler::getLooseImage ("Grey switch-on-41x61.png"), ImageHandler::getLooseImage ("Grey switch-off-41x61.png"))
{
}
