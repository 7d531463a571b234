#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** An image button that can announce a drag gesture ("midi drag") to its action
    listeners; the sequencer's step lights derive from it. Message thread only. */
class VOReze_ImageButton : public juce::ImageButton,
                           public juce::ActionBroadcaster
{
public:
    VOReze_ImageButton();
    ~VOReze_ImageButton() override;

    void mouseDrag (const juce::MouseEvent&) override;

    static inline const juce::String dragMessage { "midi drag" };

    bool isDragSource = false;
    bool isLit = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VOReze_ImageButton)
};
