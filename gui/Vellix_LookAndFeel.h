#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor-wide default look: dark grey pop-up menus with white text. */
class Vellix_LookAndFeel : public juce::LookAndFeel_V4
{
public:
    Vellix_LookAndFeel();
    ~Vellix_LookAndFeel() override = default;
};
