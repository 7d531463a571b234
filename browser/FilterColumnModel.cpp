/*
 * Keeps a tag column's rows as children of a ValueTree, with `selected` flags that follow the
 * attached list's selection. Changes made from code (rebuilds and selectNames) raise the quiet
 * counter, which keeps them out of the stored interface state and out of onSelectionChanged.
 * lastReported holds the last set of names, so the callback fires only when the selected names
 * actually differ. setSelection must come first: without a list, the selection calls do nothing
 * and a rebuild selects nothing.
 */
#include "browser/FilterColumnModel.h"

#include "browser/ListboxSorter.h"
#include "patchlibrary/PatchBrowserIDs.h"

// The tree type that marks the Collection column, which sorts by factory order instead of by name.
static const juce::Identifier collectionTreeType { "Col_VT" };

FilterColumnModel::FilterColumnModel (const juce::Identifier& treeType,
                                      std::shared_ptr<juce::ValueTree> guiPropertiesToUse,
                                      const juce::Identifier& key)
    : dataTree (treeType)
    , guiProperties (std::move (guiPropertiesToUse))
    , selectionKey (key)
{
}

juce::String FilterColumnModel::getRowName (int row) const
{
    const auto child = dataTree.getChild (row);
    return child.isValid() ? child.getType().toString() : juce::String();
}

int FilterColumnModel::findRow (const juce::String& name) const
{
    if (name.isEmpty())
        return -1;

    // indexOf on an invalid child gives -1, so an unknown name has no row.
    return dataTree.indexOf (dataTree.getChildWithName (name));
}

void FilterColumnModel::setDataList (const juce::StringArray& names, bool keepInit)
{
    // The counter rises for the whole rebuild and falls back when this scope ends, so nested quiet
    // sections stack.
    const juce::ScopedValueSetter<int> silence (quiet, quiet + 1);

    // Row numbers are about to mean other tags: nothing stays selected across the rebuild.
    if (selection != nullptr)
        selection->deselectAllRows();

    dataTree.removeAllChildren (nullptr);
    // Row 0 is always the no-filter row; the ALL handling in the selection code relies on that
    // index.
    dataTree.appendChild (juce::ValueTree (noFilterID, { { selectedID, false } }), nullptr);

    // Example: names {"Bass", "", "Init", "Bass"} without keepInit give the rows ALL and Bass.
    for (const auto& name : names)
        if (name.isNotEmpty() && (keepInit || name != InitID.toString()) && ! dataTree.getChildWithName (name).isValid())
            dataTree.appendChild (juce::ValueTree (name, { { selectedID, false } }), nullptr);

    sortData (sortId);

    if (selection != nullptr)
    {
        selection->updateContent();
        setToValue (0, true);
    }

    // Recording the names now means the first user change is compared against this state, not a
    // stale one.
    lastReported = getSelectedNames();
}

void FilterColumnModel::setData (const juce::String& name)
{
    if (name.isEmpty() || dataTree.getChildWithName (name).isValid())
        return;

    dataTree.appendChild (juce::ValueTree (name, { { selectedID, false } }), nullptr);

    if (selection != nullptr)
        selection->updateContent();
}

void FilterColumnModel::sortData (int newSortId)
{
    // The sort id is remembered only for columns sorted by name; the Collection column sorts on
    // the colOrderID index written from factoryOrder, and rows missing from factoryOrder get no
    // index.
    if (dataTree.getType() != collectionTreeType)
    {
        sortId = newSortId;

        if (newSortId == 2)
            ListboxSorter::sortRows (dataTree, ListboxSorter::compareZtoA);
        else if (newSortId == 1)
            ListboxSorter::sortRows (dataTree, ListboxSorter::compareAtoZ);
    }
    else
    {
        for (auto row : dataTree)
        {
            const auto index = factoryOrder.indexOf (row.getType().toString());

            if (index >= 0)
                row.setProperty (colOrderID, index, nullptr);
        }

        ListboxSorter::sortRows (dataTree, ListboxSorter::compareCollection);
    }
}

void FilterColumnModel::setToValue (int row, bool deselectOthersFirst)
{
    if (selection == nullptr)
        return;

    selection->selectRow (row, deselectOthersFirst);

    auto child = dataTree.getChild (row);

    if (child.isValid())
        child.setProperty (selectedID, true, nullptr);
}

void FilterColumnModel::selectedRowsChanged (int lastRow)
{
    if (selection == nullptr)
        return;

    // Changes made from code are not stored; a user's change is stored before ALL is dropped
    // below.
    if (quiet == 0)
        storeSelection();

    // Choosing any tag drops "ALL"; the list reports that deselection itself.
    if (selection->isRowSelected (0) && lastRow > 0)
        selection->deselectRow (0);

    doRowSelected (lastRow);
}

void FilterColumnModel::doRowSelected (int row)
{
    // Choosing ALL clears every tag's flag, so the flags never show ALL together with tags.
    if (row == 0 && selection->isRowSelected (0))
    {
        for (auto child : dataTree)
            child.setProperty (selectedID, false, nullptr);

        dataTree.getChild (0).setProperty (selectedID, true, nullptr);
    }
    else
    {
        // Flags are first cleared for unselected rows and then set from the selected-row list; a
        // selected index past the last child sets the ALL flag instead and stops.
        for (int i = 0; i < dataTree.getNumChildren(); ++i)
            if (! selection->isRowSelected (i))
                dataTree.getChild (i).setProperty (selectedID, false, nullptr);

        const auto rows = selection->getSelectedRows();

        for (int i = 0; i < rows.size(); ++i)
        {
            auto child = dataTree.getChild (rows[i]);

            if (! child.isValid())
            {
                dataTree.getChild (0).setProperty (selectedID, true, nullptr);
                break;
            }

            child.setProperty (selectedID, true, nullptr);
        }
    }

    const auto names = getSelectedNames();

    // A selection emptied for a moment (a command-click on the last tag) filters nothing;
    // "ALL" comes back right after it.
    if (quiet > 0 || names.isEmpty() || names == lastReported)
    {
        // During quiet changes lastReported still follows, so the next user change is compared
        // against what code left selected.
        if (quiet > 0)
            lastReported = names;

        return;
    }

    lastReported = names;

    if (onSelectionChanged != nullptr)
        onSelectionChanged();
}

void FilterColumnModel::storeSelection()
{
    // An empty selection is never stored, so the last stored tags survive a moment with nothing
    // selected.
    if (guiProperties == nullptr || selection == nullptr || selection->getNumSelectedRows() == 0)
        return;

    juce::Array<juce::var> names;
    const auto rows = selection->getSelectedRows();

    for (int i = 0; i < rows.size(); ++i)
        if (const auto name = getRowName (rows[i]); name.isNotEmpty())
            names.add (name);

    if (! names.isEmpty())
        guiProperties->setProperty (selectionKey, names, nullptr);
}

void FilterColumnModel::rowClicked (int, juce::ModifierKeys modifiers)
{
    // Runs after the list has applied the click, so zero selected rows here means a command-click
    // removed the last one.
    if (selection != nullptr && modifiers.isCommandDown() && selection->getNumSelectedRows() == 0)
        setToValue (0, true);
}

void FilterColumnModel::ensureSelection()
{
    if (selection != nullptr && selection->getNumSelectedRows() == 0 && getNumRows() > 0)
        setToValue (0, true);
}

void FilterColumnModel::selectPrev (bool extend)
{
    if (selection == nullptr || getNumRows() == 0)
        return;

    const auto current = selection->getLastRowSelected();
    // A negative current row clamps to row 0 and is never extended from.
    const auto target = juce::jmax (0, current - 1);

    if (extend && current >= 0)
        selection->selectRangeOfRows (current, target);
    else
        setToValue (target, true);
}

void FilterColumnModel::selectNext (bool extend)
{
    if (selection == nullptr || getNumRows() == 0)
        return;

    const auto current = selection->getLastRowSelected();
    // Clamped to the last row, so Next on the last row reselects it: with 5 rows and row 4
    // current, the target stays 4.
    const auto target = juce::jmin (getNumRows() - 1, juce::jmax (0, current + 1));

    if (extend && current >= 0)
        selection->selectRangeOfRows (current, target);
    else
        setToValue (target, true);
}

juce::StringArray FilterColumnModel::getSelectedNames() const
{
    juce::StringArray names;

    for (const auto& child : dataTree)
        if ((bool) child[selectedID])
            names.add (child.getType().toString());

    return names;
}

bool FilterColumnModel::isAllSelected() const
{
    const auto names = getSelectedNames();
    return names.isEmpty() || names.contains (noFilterID.toString());
}

void FilterColumnModel::selectNames (const juce::StringArray& names)
{
    if (selection == nullptr)
        return;

    const juce::ScopedValueSetter<int> silence (quiet, quiet + 1);
    juce::Array<int> rows;

    for (const auto& name : names)
        if (const auto row = findRow (name); row > 0)
            rows.addIfNotAlreadyThere (row);

    rows.sort();

    if (rows.isEmpty())
    {
        setToValue (0, true);
    }
    else
    {
        setToValue (rows.getFirst(), true);

        for (int i = 1; i < rows.size(); ++i)
            setToValue (rows[i], false);
    }

    lastReported = getSelectedNames();
}

juce::String FilterColumnModel::getRenameTarget() const
{
    if (selection == nullptr)
        return {};

    // Only the selected row the list gives at index 0 counts; ALL and Init are never offered for
    // renaming.
    const auto name = getRowName (selection->getSelectedRow (0));

    if (name == noFilterID.toString() || name == InitID.toString())
        return {};

    return name;
}
