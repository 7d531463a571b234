#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zandrel::gui
{
/** An image button cut from one picture of two stacked states: the top half at rest and
    under the mouse, the bottom half while pressed. */
class ImageButton : public juce::ImageButton
{
public:
    explicit ImageButton (const juce::Image& twoStatePicture);

    juce::Image lowerHalfImage, upperHalfImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageButton)
};
} // namespace zandrel::gui
