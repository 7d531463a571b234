#pragma once

#include "browser/ListSelection.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

/** One tag filter column without its display: rows "ALL" and one per tag, the rows'
    `selected` flags mirrored from the list's selection, and the selection stored in the
    browser's interface state by tag name, so that a rebuilt or re-sorted column comes back
    with the same tags chosen, not with the same row numbers.

    The list's selection drives it: the list reports each change to selectedRowsChanged.
    Message thread only. */
class FilterColumnModel
{
public:
    FilterColumnModel (const juce::Identifier& treeType,
                       std::shared_ptr<juce::ValueTree> guiProperties,
                       const juce::Identifier& selectionKey);

    /** The list whose selection this column follows; set before rows arrive. */
    void setSelection (ListSelection* listSelection) { selection = listSelection; }

    int getNumRows() const { return dataTree.getNumChildren(); }
    juce::String getRowName (int row) const;
    /** The row of a tag, or -1. */
    int findRow (const juce::String& name) const;

    /** Rebuilds the rows from tags: "ALL" first, empty names and "Init" never become rows,
        repeats are dropped; with keepInit (the Collection column) "Init" is a row too. Ends
        with "ALL" alone selected, without telling onSelectionChanged. */
    void setDataList (const juce::StringArray& names, bool keepInit = false);

    /** Appends one row unless it exists or the name is empty ("Init" is accepted). */
    void setData (const juce::String& name);

    /** Sorts the rows: the Collection column by factory order then name; others 1 A-Z, 2 Z-A,
        any other id leaves the order. */
    void sortData (int newSortId);

    /** Selects a row from code (the list reports the change as usual). */
    void setToValue (int row, bool deselectOthersFirst);

    /** The list's report of a selection change. */
    void selectedRowsChanged (int lastRow);

    /** After a click has changed the selection: a command-click that left nothing selected
        brings "ALL" back. */
    void rowClicked (int row, juce::ModifierKeys modifiers);

    /** Selects "ALL" when no row is selected (a list never stays without a selection). */
    void ensureSelection();

    void selectPrev (bool extend);
    void selectNext (bool extend);

    /** The tags whose rows are flagged `selected`, in row order ("ALL" included when it is). */
    juce::StringArray getSelectedNames() const;

    /** True when the column does not narrow anything: "ALL" or nothing is selected. */
    bool isAllSelected() const;

    /** Selects the rows of these tags without telling onSelectionChanged; "ALL" alone when
        none of them is a row. */
    void selectNames (const juce::StringArray& names);

    /** The collection that "Rename" acts on: the first selected row, unless it is "ALL" or
        "Init" (which is never renamed); empty when renaming is not offered. */
    juce::String getRenameTarget() const;

    /** Called after a user's change of the selected tags (never for a change from
        setDataList or selectNames). */
    std::function<void()> onSelectionChanged;

    /** Writes the selected tags to the interface state (a user's change does this itself;
        a rebuild from code calls it once the column shows what it will keep). */
    void storeSelection();

    juce::ValueTree dataTree;
    /** The Collection column's fixed order ("Init"); other columns ignore it. */
    juce::StringArray factoryOrder;
    int sortId = 1;

private:
    void doRowSelected (int row);

    ListSelection* selection = nullptr;
    std::shared_ptr<juce::ValueTree> guiProperties;
    juce::Identifier selectionKey;
    juce::StringArray lastReported;
    int quiet = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterColumnModel)
};
