#pragma once

#include "browser/FilterColumnModel.h"
#include "browser/ListSelection.h"
#include "browser/TransformablePopup.h"
#include "browser/VOReze_UPB_AlertManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A tag filter column on screen: a list box over a FilterColumnModel, which the list's
    selection drives. The collection column also offers "Export" and "Rename". */
class VOReze_UPB_List : public juce::Component,
                        public juce::ListBoxModel,
                        public juce::AsyncUpdater
{
public:
    VOReze_UPB_List (FilterColumnModel& model, VOReze_UPB_AlertManager& alertManager);
    ~VOReze_UPB_List() override;

    /** Adds "Export" and "Rename" (the collection column only). */
    void initListPopup();

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void selectedRowsChanged (int lastRow) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void handleAsyncUpdate() override;

    /** Why a new collection name is refused (empty, reserved, or the name it has), or empty
        when it may be used. */
    static juce::String checkCollectionName (const juce::String& newName, const juce::String& oldName);

    /** Opens the rename alert for the collection the popup acts on. */
    void showRenameAlert();

    FilterColumnModel& model;
    juce::ListBox listBox;
    ListBoxSelection selection { listBox };
    VOReze_UPB_AlertManager& alertManager;
    TransformablePopup listPopup;
    /** -1: Left keeps the focus here; 1: Right does. */
    int edgePosition = 0;

    std::function<void (juce::String)> onExportCollection;
    /** (new name, old name); called only with a checked, changed name. */
    std::function<void (juce::String, juce::String)> onRenameCollection;

private:
    void updateRenameItem();
    void moveFocus (bool forwards);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VOReze_UPB_List)
};
