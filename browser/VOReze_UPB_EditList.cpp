/*
 * Shows a TagEditListModel as a list box that acts as its own model, passing counts, names, clicks
 * and selection changes to the model. Refresh requests from the model and child additions or
 * removals in its dataTree are merged through one async update. That update re-ensures a
 * selection, reapplies the row height and refreshes the rows. The destructor undoes the
 * constructor's hookups, so the model keeps no callback or selection pointing into a destroyed
 * list.
 */
#include "browser/VOReze_UPB_EditList.h"

#include "gui/UPB_StyleSheet.h"
#include "gui/VOReze_UPB_LookAndFeel.h"

VOReze_UPB_EditList::VOReze_UPB_EditList (TagEditListModel& modelToUse)
    : model (modelToUse)
{
    setModel (this);
    // The model drives this list's selection through this pointer, so the destructor must reset it
    // to null.
    model.setSelection (&selection);
    model.onRefreshNeeded = [this]
    { triggerAsyncUpdate(); };
    setRowHeight (rowHeightFor (UPB_StyleSheet::fontSizeMultiplier));
    setWantsKeyboardFocus (true);
    setHasFocusOutline (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    updateContent();
    model.dataTree.addListener (this);
}

VOReze_UPB_EditList::~VOReze_UPB_EditList()
{
    model.dataTree.removeListener (this);
    model.onRefreshNeeded = nullptr;
    model.setSelection (nullptr);
    setModel (nullptr);
}

int VOReze_UPB_EditList::rowHeightFor (float multiplier)
{
    // At 1.5 this gives 52 (52.5 truncated); a multiplier small enough to truncate to 0 still
    // gives 1.
    return juce::jmax (1, (int) (35.0f * multiplier));
}

int VOReze_UPB_EditList::getNumRows()
{
    return model.getNumRows();
}

void VOReze_UPB_EditList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // Under any other look and feel the rows are drawn empty.
    if (auto* look = dynamic_cast<VOReze_UPB_LookAndFeel*> (&getLookAndFeel()))
        look->drawListboxRow (row, g, width, height, model.getRowName (row), rowIsSelected);
}

void VOReze_UPB_EditList::selectedRowsChanged (int lastRow)
{
    model.selectedRowsChanged (lastRow);
}

void VOReze_UPB_EditList::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    model.rowClicked (row, e.mods);
}

void VOReze_UPB_EditList::handleAsyncUpdate()
{
    model.ensureSelection();
    // The multiplier is read again here, so a font size change takes effect on the next refresh.
    setRowHeight (rowHeightFor (UPB_StyleSheet::fontSizeMultiplier));
    updateContent();
    repaint();
}

void VOReze_UPB_EditList::resized()
{
    juce::ListBox::resized();
    // Runs after the base layout, which sizes the scrollbar itself; at width 300 the bar becomes 9
    // pixels wide.
    getVerticalScrollBar().setSize ((int) (0.03f * (float) getWidth()), getVerticalScrollBar().getHeight());
}

bool VOReze_UPB_EditList::keyPressed (const juce::KeyPress& key)
{
    const auto last = getLastRowSelected();

    if (key == juce::KeyPress::upKey || key == juce::KeyPress::downKey)
    {
        // With nothing selected either arrow selects row 0. Otherwise the step is clamped, so Down
        // on the last of 5 rows stays on row 4.
        const auto row = last < 0 ? 0 : juce::jlimit (0, juce::jmax (0, getNumRows() - 1), last + (key == juce::KeyPress::upKey ? -1 : 1));
        selectRow (row, false, true);
        return true;
    }

    if (key == juce::KeyPress::leftKey || key == juce::KeyPress::rightKey)
    {
        const auto forwards = key == juce::KeyPress::rightKey;

        // The neighbouring tag list, by position: the save panel's focus order holds only
        // its text fields.
        if (listPosition != (forwards ? 1 : -1))
        {
            VOReze_UPB_EditList* best = nullptr;

            if (auto* parent = getParentComponent())
                for (auto* child : parent->getChildren())
                    if (auto* list = dynamic_cast<VOReze_UPB_EditList*> (child); list != nullptr && list != this)
                        if (forwards ? list->getX() > getX() && (best == nullptr || list->getX() < best->getX())
                                     : list->getX() < getX() && (best == nullptr || list->getX() > best->getX()))
                            best = list;

            if (best != nullptr)
                best->grabKeyboardFocus();
        }

        // Left and Right are always consumed, even at an edge or with no neighbour, so the base
        // list box never handles them.
        return true;
    }

    return juce::ListBox::keyPressed (key);
}
