#pragma once

#include "gui/ButtonAttachment.h"
#include "gui/VOReze_ImageButton.h"

#include <memory>

/** A push button drawn from rows of a four-row picture: row 0 at rest and under the mouse,
    row 1 pressed. */
class ZD_ButtonWrapper
{
public:
    explicit ZD_ButtonWrapper (juce::Image picture);

    juce::Image defaultImage, pressedImage, normalImage;
    VOReze_ImageButton button;
    std::unique_ptr<zandrel::gui::ButtonAttachment> attachment;

private:
    void setRows (const juce::Image& picture);

    JUCE_DECLARE_NON_COPYABLE (ZD_ButtonWrapper)
};
