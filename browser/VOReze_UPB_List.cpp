/*
 * A column of filter rows that draws each row of a FilterColumnModel and passes clicks, arrow keys
 * and selection changes on to that model, which holds a pointer to this list's selection from
 * construction until destruction. Each selection change refreshes the rows later on the message
 * thread through handleAsyncUpdate. The popup's Export acts on the first selected row, and Rename
 * runs checkCollectionName, asks before merging into a name that exists, then reports through
 * onRenameCollection. Left and Right hand focus to the nearest sibling column, unless edgePosition
 * keeps it here.
 */
#include "browser/VOReze_UPB_List.h"

#include "gui/TextBar.h"
#include "gui/UPB_StyleSheet.h"
#include "gui/VOReze_UPB_LookAndFeel.h"
#include "patchlibrary/PatchBrowserIDs.h"

namespace
{
// Ids of the popup items; updateRenameItem finds Rename by its text, not by this id.
constexpr int exportItemId = 1;
constexpr int renameItemId = 2;

int rowHeightForFontSize()
{
    // Scales 35 px by the font multiplier, never below 1: a multiplier of 1.2 gives 42.
    return juce::jmax (1, (int) (35.0f * UPB_StyleSheet::fontSizeMultiplier));
}
} // namespace

// The list box takes this component as its model, so rows, painting and clicks all come back here.
VOReze_UPB_List::VOReze_UPB_List (FilterColumnModel& columnModel, VOReze_UPB_AlertManager& alerts)
    : model (columnModel)
    , listBox ({}, this)
    , alertManager (alerts)
{
    model.setSelection (&selection);
    listBox.setMultipleSelectionEnabled (true);
    listBox.setRowHeight (rowHeightForFontSize());
    listBox.getViewport()->setSingleStepSizes (20, 20);
    // Keys reach this component's keyPressed instead of the list box's own handling.
    listBox.setWantsKeyboardFocus (false);
    addAndMakeVisible (listBox);
    setWantsKeyboardFocus (true);
    listBox.updateContent();
}

VOReze_UPB_List::~VOReze_UPB_List()
{
    // Drops a queued refresh, and clears the model's pointer, before the selection member it
    // points to is destroyed.
    cancelPendingUpdate();
    model.setSelection (nullptr);
    listBox.setModel (nullptr);
}

void VOReze_UPB_List::initListPopup()
{
    listPopup.addItem (exportItemId, "Export", [this]
                       {
                                // Acts on the first selected row and skips an empty name, the
                                // no-filter row, and an unset callback.
                                const auto name = model.getRowName (selection.getSelectedRow (0));

                                if (name.isNotEmpty() && name != noFilterID.toString() && onExportCollection != nullptr)
                                    onExportCollection (name); });
    listPopup.addItem (renameItemId, "Rename", [this]
                       { showRenameAlert(); });
}

void VOReze_UPB_List::updateRenameItem()
{
    const auto enabled = model.getRenameTarget().isNotEmpty();

    // The iterator also walks submenus, and every item whose text is "Rename" follows the model's
    // rename target.
    for (juce::PopupMenu::MenuItemIterator it (listPopup.menu, true); it.next();)
        if (it.getItem().text == "Rename")
            it.getItem().isEnabled = enabled;
}

juce::String VOReze_UPB_List::checkCollectionName (const juce::String& newName, const juce::String& oldName)
{
    // Trims first, so "  ALL " is refused as reserved; the reserved names match case-sensitively,
    // so "all" passes.
    const auto name = newName.trim();

    if (name.isEmpty())
        return "A collection needs a name.";

    for (const auto* reserved : { "ALL", "Init", "NO TAG" })
        if (name == reserved)
            return "\"" + name + "\" is reserved and cannot name a collection.";

    // oldName is not trimmed, so only an exact match counts as unchanged.
    if (name == oldName)
        return "The collection is already named \"" + name + "\".";

    return {};
}

void VOReze_UPB_List::showRenameAlert()
{
    const auto current = model.getRenameTarget();

    if (current.isEmpty())
        return;

    // Shared by the alert's callback and the text box, and it starts as the current name, so
    // confirming without typing is refused as unchanged.
    auto pendingName = std::make_shared<juce::String> (current);

    alertManager.createAndShowAlert ([this, current, pendingName] (int button)
                                     {
                                         const auto name = pendingName->trim();

                                         // Button 0 is Confirm; any other button drops the rename.
                                         if (button != 0)
                                             return;

                                         if (const auto refusal = checkCollectionName (name, current); refusal.isNotEmpty())
                                         {
                                             alertManager.createAndShowAlert ({}, "WARNING", refusal, "OK", {}, {}, false, false);
                                             return;
                                         }

                                         // Only a match above row 0 counts as an existing
                                         // collection; then the merge question's button 0 (Merge)
                                         // renames into it.
                                         if (model.findRow (name) > 0)
                                         {
                                             alertManager.createAndShowAlert ([this, name, current] (int answer)
                                                                              {
                                                                                  if (answer == 0 && onRenameCollection != nullptr)
                                                                                      onRenameCollection (name, current);
                                                                              },
                                                                              "WARNING",
                                                                              "A collection named \"" + name + "\" exists.\nMove the patches of \"" + current + "\" into it?",
                                                                              "Merge", "Cancel", {}, false, false);
                                             return;
                                         }

                                         if (onRenameCollection != nullptr)
                                             onRenameCollection (name, current); },
                                     "RENAME COLLECTION", "Enter a new name.", "Confirm", "Cancel", {}, false, true);

    // Takes the alert just created and attaches the editable text box to it.
    if (auto* alert = alertManager.getNewestAlert())
    {
        auto box = std::make_unique<TextBar> (false);
        box->setFont (UPB_StyleSheet::getRegularFont());
        box->setText (current, true);
        alert->setTextBox (std::move (box));
        alert->onTextEntered = [pendingName] (juce::String text)
        { *pendingName = text; };
    }
}

int VOReze_UPB_List::getNumRows()
{
    return model.getNumRows();
}

void VOReze_UPB_List::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // With any other look-and-feel the row stays blank.
    if (auto* lf = dynamic_cast<VOReze_UPB_LookAndFeel*> (&getLookAndFeel()))
        lf->drawListboxRow (row, g, width, height, model.getRowName (row), rowIsSelected);
}

void VOReze_UPB_List::selectedRowsChanged (int lastRow)
{
    // The model learns of the change first, then the Rename item follows the new target, then the
    // rows refresh asynchronously.
    model.selectedRowsChanged (lastRow);
    updateRenameItem();
    triggerAsyncUpdate();
}

void VOReze_UPB_List::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    // The model applies the click and its modifiers before the first selected row is read.
    model.rowClicked (row, e.mods);

    const auto name = model.getRowName (selection.getSelectedRow (0));

    // The popup opens on a right-click or Command-click, not on the no-filter row, and only once
    // initListPopup has filled it.
    if ((e.mods.isPopupMenu() || e.mods.isCommandDown()) && name != noFilterID.toString() && listPopup.menu.getNumItems() > 0)
    {
        updateRenameItem();
        listPopup.showPopupMenu ({}, this);
    }
}

void VOReze_UPB_List::moveFocus (bool forwards)
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    const auto index = parent->getIndexOfChildComponent (this);

    // Walks siblings in child order away from this one; the first visible, focus-wanting
    // ListBoxModel gets focus, and if none qualifies, focus stays here.
    for (int i = index + (forwards ? 1 : -1); i >= 0 && i < parent->getNumChildComponents(); i += forwards ? 1 : -1)
    {
        auto* sibling = parent->getChildComponent (i);

        if (sibling->getWantsKeyboardFocus() && sibling->isVisible() && dynamic_cast<juce::ListBoxModel*> (sibling) != nullptr)
        {
            sibling->grabKeyboardFocus();
            return;
        }
    }
}

bool VOReze_UPB_List::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::upKey)
        model.selectPrev (key.getModifiers().isShiftDown());
    else if (key == juce::KeyPress::downKey)
        model.selectNext (key.getModifiers().isShiftDown());
    else if (key == juce::KeyPress::leftKey)
    {
        if (edgePosition >= 0)
            moveFocus (false);
    }
    else if (key == juce::KeyPress::rightKey)
    {
        if (edgePosition <= 0)
            moveFocus (true);
    }
    else
        return false;

    return true;
}

void VOReze_UPB_List::resized()
{
    listBox.setBounds (getLocalBounds());
    // The scrollbar is 3% of the width, at least 1: 200 px wide gives 6.
    listBox.getViewport()->setScrollBarThickness (juce::jmax (1, (int) (0.03f * (float) getWidth())));
}

void VOReze_UPB_List::handleAsyncUpdate()
{
    // The model settles a selection first, and the row height is re-applied from the current
    // multiplier before the rows are rebuilt.
    model.ensureSelection();
    listBox.setRowHeight (rowHeightForFontSize());
    listBox.updateContent();
    repaint();
}
