#include "browser/TagEditListModel.h"

#include "browser/ListboxSorter.h"
#include "patchlibrary/PatchBrowserIDs.h"

#include <unordered_set>
#include <vector>

const juce::Identifier TagEditListModel::noTagID { "NO TAG" };

namespace
{
const juce::Identifier editCollectionID { "Edit_Col_VT" };

bool isUsableTag (const juce::String& tag)
{
    // An empty type cannot exist; "Init" is the collection of "NO TAG".
    return tag.isNotEmpty() && tag != InitID.toString();
}
} // namespace

TagEditListModel::TagEditListModel (const juce::Identifier& treeType, juce::StringArray factoryCollectionOrder)
    : dataTree (treeType)
    , factoryOrder (std::move (factoryCollectionOrder))
{
}

juce::String TagEditListModel::getRowName (int row) const
{
    const auto child = dataTree.getChild (row);
    return child.isValid() ? child.getType().toString() : juce::String();
}

int TagEditListModel::findRow (const juce::String& name) const
{
    if (name.isEmpty())
        return -1;

    for (int i = 0; i < dataTree.getNumChildren(); ++i)
        if (dataTree.getChild (i).getType().toString() == name)
            return i;

    return -1;
}

void TagEditListModel::refresh()
{
    if (onRefreshNeeded != nullptr)
        onRefreshNeeded();
}

void TagEditListModel::setDataList (const juce::ValueTree& library, const juce::String& key, bool multiKey)
{
    rememberedSelection.clear();

    // The old row numbers mean other tags once the rows are rebuilt: the selection is
    // dropped quietly (the form keeps its tags) and chosen again by name afterwards.
    const juce::ScopedValueSetter<bool> restoring (isRestoringSelection, true);

    if (selection != nullptr)
    {
        juce::Array<int> rows;

        for (int i = 0; i < selection->getNumSelectedRows(); ++i)
            rows.add (selection->getSelectedRow (i));

        rows.sort();

        for (const auto row : rows)
            rememberedSelection.add (getRowName (row));

        selection->deselectAllRows();
    }

    dataTree.removeAllChildren (nullptr);
    dataTree.appendChild (juce::ValueTree (noTagID), nullptr);

    // The keys are made once, not per entry; each tag is looked up in a set, not in the rows.
    std::vector<juce::Identifier> keys;

    if (multiKey)
        for (int i = 0; i < maxSelections; ++i)
            keys.emplace_back (key + juce::String (i));
    else
        keys.emplace_back (key);

    // Rows in the order their tags are first met, as before: the sort leaves tags that compare
    // equal ("Pad" and "pad") in an order that depends on it.
    std::unordered_set<juce::String> listed { noTagID.toString() };

    for (const auto& entry : library)
    {
        for (const auto& k : keys)
        {
            if (const auto* value = entry.getPropertyPointer (k))
            {
                auto tag = value->toString();

                if (isUsableTag (tag) && listed.insert (tag).second)
                    dataTree.appendChild (juce::ValueTree (juce::Identifier (tag)), nullptr);
            }
        }
    }

    if (selection != nullptr)
        selection->updateContent();

    sortData();
}

void TagEditListModel::addRowsQuietly (const juce::StringArray& tags)
{
    const juce::ScopedValueSetter<bool> restoring (isRestoringSelection, true);
    auto added = false;

    for (const auto& tag : tags)
    {
        if (isUsableTag (tag) && findRow (tag) < 0)
        {
            dataTree.appendChild (juce::ValueTree (juce::Identifier (tag)), nullptr);
            added = true;
        }
    }

    if (! added)
        return;

    if (selection != nullptr)
        selection->updateContent();

    sortData();
}

void TagEditListModel::sortData()
{
    // The list keeps its selection by row number, and the rows are about to move: the selected
    // tags are chosen again by name afterwards, the last one last.
    juce::StringArray selectedNames;
    juce::String lastSelected;

    if (selection != nullptr)
    {
        lastSelected = getRowName (selection->getLastRowSelected());

        for (int i = 0; i < selection->getNumSelectedRows(); ++i)
            if (const auto name = getRowName (selection->getSelectedRow (i)); name.isNotEmpty() && name != lastSelected)
                selectedNames.add (name);

        if (lastSelected.isNotEmpty())
            selectedNames.add (lastSelected);
    }

    if (dataTree.hasType (editCollectionID))
    {
        for (auto child : dataTree)
        {
            const auto index = factoryOrder.indexOf (child.getType().toString());

            if (index >= 0)
                child.setProperty (colOrderID, index, nullptr);
        }

        ListboxSorter::sortRows (dataTree, ListboxSorter::compareCollection);
    }
    else
    {
        ListboxSorter::sortRows (dataTree, ListboxSorter::compareAtoZ);
    }

    const auto noTag = dataTree.getChildWithName (noTagID);

    if (noTag.isValid())
        dataTree.moveChild (dataTree.indexOf (noTag), 0, nullptr);

    if (selection != nullptr && ! selectedNames.isEmpty())
    {
        // The rows' flags moved with the rows: only the list's selection is put back.
        const juce::ScopedValueSetter<bool> restoring (isRestoringSelection, true);
        selection->deselectAllRows();

        for (const auto& name : selectedNames)
            if (const auto row = findRow (name); row >= 0)
                selection->selectRow (row, false);
    }

    refresh();
}

void TagEditListModel::setToNoTag()
{
    if (selection != nullptr && getNumRows() > 0)
        selection->selectRow (0, true);

    dataTree.getChild (0).setProperty (selectedID, true, nullptr);
    refresh();
}

void TagEditListModel::clearSelection()
{
    if (selection != nullptr)
        selection->deselectAllRows();
}

void TagEditListModel::setToValue (int row, bool deselectOthersFirst)
{
    if (! juce::isPositiveAndBelow (row, getNumRows()))
        return;

    if (selection != nullptr)
    {
        selection->selectRow (row, deselectOthersFirst);

        // The limit may have refused the row: the form holds only what the list shows.
        if (! selection->isRowSelected (row))
            return;
    }

    dataTree.getChild (row).setProperty (selectedID, true, nullptr);
    refresh();
}

void TagEditListModel::selectedRowsChanged (int lastRow)
{
    if (selection != nullptr && lastRow > 0 && selection->isRowSelected (0))
        selection->deselectRow (0);

    doRowSelected (lastRow);
}

void TagEditListModel::markRows()
{
    // Deselections first, so a listener never sees more tags than the list holds.
    for (int i = 0; i < getNumRows(); ++i)
        if (selection == nullptr || ! selection->isRowSelected (i))
            dataTree.getChild (i).setProperty (selectedID, false, nullptr);

    juce::StringArray names;

    for (int i = 0; i < getNumRows(); ++i)
    {
        if (selection != nullptr && selection->isRowSelected (i))
        {
            dataTree.getChild (i).setProperty (selectedID, true, nullptr);
            names.add (getRowName (i));
        }
    }

    rememberedSelection = names;
}

int TagEditListModel::numPickedTags() const
{
    if (selection == nullptr)
        return 0;

    return selection->getNumSelectedRows() - (selection->isRowSelected (0) ? 1 : 0);
}

bool TagEditListModel::canPickAnother() const
{
    return ! limitSelections || numPickedTags() < maxSelections;
}

void TagEditListModel::doRowSelected (int lastRow)
{
    if (selection == nullptr)
        return;

    const auto tooMany = limitSelections && selection->getNumSelectedRows() > maxSelections;

    if (! tooMany)
        acceptedRows = selection->getSelectedRows();

    if (isRestoringSelection)
        return;

    if (lastRow != 0)
    {
        if (tooMany)
        {
            // One click, a range or select-all that would pick more than ten is refused as a
            // whole: the list goes back to the tags picked before, which the form still holds.
            const auto accepted = acceptedRows;
            const juce::ScopedValueSetter<bool> restoring (isRestoringSelection, true);
            selection->deselectAllRows();

            for (int i = 0; i < accepted.size(); ++i)
                selection->selectRow (accepted[i], false);

            return;
        }

        markRows();
        return;
    }

    for (int i = 1; i < getNumRows(); ++i)
        dataTree.getChild (i).setProperty (selectedID, false, nullptr);

    setToNoTag();
}

void TagEditListModel::rowClicked (int, juce::ModifierKeys modifiers)
{
    if (modifiers.isCommandDown() && selection != nullptr && selection->getNumSelectedRows() == 0)
        setToNoTag();
}

void TagEditListModel::ensureSelection()
{
    if (selection != nullptr && selection->getNumSelectedRows() == 0 && getNumRows() > 0)
        setToNoTag();
}

void TagEditListModel::selectQuietly (int row)
{
    if (selection == nullptr || ! juce::isPositiveAndBelow (row, getNumRows()))
        return;

    const juce::ScopedValueSetter<bool> restoring (isRestoringSelection, true);
    selection->selectRow (row, false);
}

void TagEditListModel::updatePaintedRows()
{
    if (rememberedSelection.isEmpty())
        return;

    for (const auto& name : rememberedSelection)
        selectQuietly (findRow (name));

    refresh();
}

juce::String TagEditListModel::checkNewTag (const juce::String& typed)
{
    const auto tag = typed.trim();

    if (tag.isEmpty() || tag.containsChar (',') || tag == noTagID.toString() || tag == noFilterID.toString()
        || tag == InitID.toString())
        return {};

    return tag;
}

bool TagEditListModel::addTag (const juce::String& tag)
{
    jassert (checkNewTag (tag) == tag);

    if (tag.isEmpty() || findRow (tag) >= 0 || ! canPickAnother())
        return false;

    dataTree.appendChild (juce::ValueTree (juce::Identifier (tag)), nullptr);

    if (selection != nullptr)
        selection->updateContent();

    sortData();
    setToValue (findRow (tag), false);
    return true;
}

juce::String TagEditListModel::tooManyTagsMessage (const juce::String& tagsName, const juce::String& tag)
{
    return "A patch can have up to ten " + tagsName + ", and ten are picked.\nDeselect one of them to add \"" + tag + "\".";
}
