#pragma once

#include "gui/MidiMappable_GUI_Base.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A MIDI-learnable toggle switch. Its look (a switch look-and-feel) draws it; the two
    images are held for the wrapper, which can exchange them. Message thread only. */
class VOReze_ImageSwitch : public juce::ToggleButton,
                           public zandrel::gui::MidiMappable_GUI_Base
{
public:
    VOReze_ImageSwitch (juce::Image on, juce::Image off);
    ~VOReze_ImageSwitch() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;

    /** The part of a switch of this size that takes clicks: a margin of a tenth of the width on every side. */
    static juce::Rectangle<int> hitArea (int width, int height);

    juce::Image onImage;
    juce::Image offImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VOReze_ImageSwitch)
};
