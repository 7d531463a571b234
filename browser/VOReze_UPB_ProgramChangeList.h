#pragma once

#include "browser/ProgramChangeSlotModel.h"
#include "browser/TransformablePopup.h"
#include "browser/VOReze_UPB_AlertManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VOReze_UPB_ProgramChangeList;

/** One slot row: a drop target for patches and other slots, a drag source for its own
    assignment, and the "Clear" menu. */
class ProgramChangeListRowComponent : public juce::Component,
                                      public juce::DragAndDropTarget
{
public:
    explicit ProgramChangeListRowComponent (VOReze_UPB_ProgramChangeList& list);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    VOReze_UPB_ProgramChangeList& list;
    int row = -1;
    bool highlighted = false;
    juce::String dragDescription { "Reorder" };
    TransformablePopup popup;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramChangeListRowComponent)
};

/** The program-change column: the 128 slots of the per-user state. Patches dropped from the
    patch column are assigned, slots are moved and cleared; a drop that would replace
    assigned slots asks first. What a drop carries is captured when it happens, so the
    answer acts on it whatever the lists show by then. Message thread only. */
class VOReze_UPB_ProgramChangeList : public juce::Component,
                                     public juce::ListBoxModel,
                                     public juce::AsyncUpdater
{
public:
    VOReze_UPB_ProgramChangeList (std::shared_ptr<juce::ValueTree> perUserState, VOReze_UPB_AlertManager& alertManager);
    ~VOReze_UPB_ProgramChangeList() override;

    int getNumRows() override { return 128; }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForRow (int row, bool isRowSelected, juce::Component* existing) override;
    void resized() override;
    void handleAsyncUpdate() override;

    /** Carries a drop out, asking first when it would replace assigned slots. */
    void drop (const ProgramChangeSlotModel::Drop& drop, juce::Component* patchColumn);

    void clearRow (int row);
    void clearAll();

    ProgramChangeSlotModel slots;
    /** The browser's popup transform; the slot rows' menus take their item height through it. */
    juce::AffineTransform popupTransform;
    VOReze_UPB_AlertManager& alertManager;
    juce::ListBox listBox;

private:
    void finishDrop (const ProgramChangeSlotModel::Drop& drop, int placed, juce::Component* patchColumn);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VOReze_UPB_ProgramChangeList)
};
