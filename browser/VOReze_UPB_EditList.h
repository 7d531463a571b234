#pragma once

#include "browser/TagEditListModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One of the save panel's tag lists on screen: a list box over a TagEditListModel, which
    the list's selection drives; Left and Right move the focus to the neighbouring list.
    Message thread only. */
class VOReze_UPB_EditList : public juce::ListBox,
                            public juce::ListBoxModel,
                            public juce::AsyncUpdater,
                            private juce::ValueTree::Listener
{
public:
    explicit VOReze_UPB_EditList (TagEditListModel& model);
    ~VOReze_UPB_EditList() override;

    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRow) override;
    void handleAsyncUpdate() override;

    /** Row height for a font multiplier: 35 pixels at 1, never below 1. */
    static int rowHeightFor (float multiplier);

    TagEditListModel& model;
    ListBoxSelection selection { *this };
    /** -1 leftmost (Left keeps the focus), 1 rightmost (Right keeps it), 0 between. */
    int listPosition = 0;

private:
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { triggerAsyncUpdate(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { triggerAsyncUpdate(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VOReze_UPB_EditList)
};
