#pragma once

#include "gui/ButtonAttachment.h"
#include "gui/VOReze_ImageSwitch.h"

#include <memory>

/** An image switch with the slot for its binding, which the panel fills. */
class ZD_SwitchWrapper
{
public:
    /** The grey switch pictures from the images folder. */
    ZD_SwitchWrapper();
    /** A two-state picture: top half on, bottom half off. */
    explicit ZD_SwitchWrapper (juce::Image picture);
    ZD_SwitchWrapper (juce::Image on, juce::Image off);
    ~ZD_SwitchWrapper();

    /** Exchanges the on and off pictures; nothing else changes. */
    void invert();

    VOReze_ImageSwitch imageSwitch;
    std::unique_ptr<zandrel::gui::ButtonAttachment> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE (ZD_SwitchWrapper)
};

class ZD_OnOffSwitchWrapper : public ZD_SwitchWrapper
{
public:
    ZD_OnOffSwitchWrapper();
};
