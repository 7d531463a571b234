/*
 * Each call loads the rocker picture by its key and returns one half of it: the lower half for on,
 * the upper half for off.
 */
#include "gui/StyleSheet2.h"

#include "gui/ImageStrip.h"
#include "gui/Paths.h"

juce::Image StyleSheet2::getRockerSwitchOnImage() const
{
    return zandrel::gui::ImageStrip::lowerHalf (Paths::Images.getImage (rockerKey));
}

juce::Image StyleSheet2::getRockerSwitchOffImage() const
{
    return zandrel::gui::ImageStrip::upperHalf (Paths::Images.getImage (rockerKey));
}
