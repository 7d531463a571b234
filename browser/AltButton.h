#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The bottom bar's Save button: reads "Quick Save" while the pointer moves over it with the
    command key held. The mode changes only on pointer movement and on leaving. */
class AltButton : public juce::TextButton
{
public:
    AltButton();

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    bool quickSaveMode = false;

private:
    void setQuickSaveMode (bool quick);
};
