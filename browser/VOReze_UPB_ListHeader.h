#pragma once

#include "gui/TextBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The title strip above a browser list column; in search mode it carries the search box. */
class VOReze_UPB_ListHeader : public juce::Component
{
public:
    explicit VOReze_UPB_ListHeader (const juce::String& title);

    void paint (juce::Graphics&) override;
    void resized() override;

    bool searchMode = false;
    TextBar searchBox { true };
    juce::String title;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VOReze_UPB_ListHeader)
};
