#include "browser/LibraryFilterModel.h"

#include "browser/ListboxSorter.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PerUserBrowserState.h"

#include <algorithm>

namespace
{
namespace IDs = PerUserBrowserState::IDs;

constexpr int maxNumberedTags = 32;

struct NumberedKeys
{
    explicit NumberedKeys (const juce::String& base)
    {
        for (int i = 0; i < maxNumberedTags; ++i)
            keys[(size_t) i] = juce::Identifier (base + juce::String (i));
    }

    std::array<juce::Identifier, maxNumberedTags> keys;
};

const NumberedKeys& typeKeys()
{
    static const NumberedKeys keys ("types");
    return keys;
}

const NumberedKeys& timbreKeys()
{
    static const NumberedKeys keys ("timbres");
    return keys;
}

/** Calls f with each numbered tag of an entry, "key0" upwards until a number is missing. */
template <typename Function>
void forEachNumberedTag (const juce::ValueTree& entry, const NumberedKeys& keys, Function&& f)
{
    for (const auto& key : keys.keys)
    {
        const auto* value = entry.getPropertyPointer (key);

        if (value == nullptr)
            return;

        f (value->toString());
    }
}

const std::array<juce::Identifier, LibraryFilterModel::numFilterColumns> treeTypes {
    juce::Identifier ("Col_VT"), juce::Identifier ("Cat_VT"), juce::Identifier ("Type_VT"), juce::Identifier ("Timbre_VT")
};

const std::array<juce::Identifier, LibraryFilterModel::numFilterColumns> selectionKeys {
    IDs::colLBState, IDs::catLBState, IDs::typLBState, IDs::timLBState
};
} // namespace

LibraryFilterModel::LibraryFilterModel (std::shared_ptr<juce::ValueTree> guiPropertiesToUse,
                                        std::shared_ptr<juce::ValueTree> perUserStateToUse,
                                        juce::StringArray factoryOrder)
    : guiProperties (std::move (guiPropertiesToUse)), perUserState (std::move (perUserStateToUse))
{
    for (int c = 0; c < numFilterColumns; ++c)
    {
        auto& column = columns[(size_t) c];
        column = std::make_unique<FilterColumnModel> (treeTypes[(size_t) c], guiProperties, selectionKeys[(size_t) c]);
        column->onSelectionChanged = [this, c]
        { columnChanged ((Column) c); };
    }

    columns[collectionColumn]->factoryOrder = std::move (factoryOrder);
}

void LibraryFilterModel::setLibrary (const juce::ValueTree& newLibrary)
{
    libraryTree = newLibrary;
    library.clear();
    library.reserve ((size_t) libraryTree.getNumChildren());

    for (const auto& entry : libraryTree)
        library.push_back (entry);

    // Every collection of the library is a row, whatever the other columns hold.
    juce::StringArray collections;

    for (const auto& entry : library)
        collections.addIfNotAlreadyThere (entry[collectionID].toString());

    std::array<juce::StringArray, numFilterColumns> choices;

    for (int c = 0; c < numFilterColumns; ++c)
        choices[(size_t) c] = storedNames ((Column) c);

    columns[collectionColumn]->setDataList (collections, true);
    columns[collectionColumn]->selectNames (choices[collectionColumn]);
    columns[collectionColumn]->storeSelection();
    stages[collectionColumn] = filterStage (library, collectionColumn);

    for (int c = categoryColumn; c < numFilterColumns; ++c)
    {
        const auto& input = stages[(size_t) c - 1];
        columns[(size_t) c]->setDataList (collectTags (input, (Column) c));
        columns[(size_t) c]->selectNames (choices[(size_t) c]);
        columns[(size_t) c]->storeSelection();
        stages[(size_t) c] = filterStage (input, (Column) c);
    }

    rebuildPatchList();
}

void LibraryFilterModel::restoreState()
{
    if (perUserState != nullptr)
    {
        const auto andOr = perUserState->getChildWithName (IDs::AndOrStates);
        typesAnd = andOr[IDs::typeAndFilterState].toString() == "and";
        timbresAnd = andOr[IDs::timbreAndFilterState].toString() == "and";
        sortId = (int) perUserState->getChildWithName (IDs::PatchSortState)[IDs::id];
    }

    if (guiProperties != nullptr)
        searchBoxText = (*guiProperties)[IDs::searchBarText].toString();

    // Before the first library arrives there is nothing to restore the choices into.
    if (libraryTree.isValid())
        setLibrary (libraryTree);
}

juce::StringArray LibraryFilterModel::storedNames (Column column) const
{
    if (guiProperties == nullptr)
        return columns[(size_t) column]->getSelectedNames();

    juce::StringArray names;

    if (const auto* stored = (*guiProperties)[selectionKeys[(size_t) column]].getArray())
        for (const auto& name : *stored)
            if (name.isString())
                names.add (name.toString());

    return names;
}

void LibraryFilterModel::setAndMode (Column column, bool isAnd)
{
    if (column != typesColumn && column != timbresColumn)
        return;

    (column == typesColumn ? typesAnd : timbresAnd) = isAnd;

    if (perUserState != nullptr)
    {
        auto andOr = perUserState->getChildWithName (IDs::AndOrStates);

        if (andOr.isValid())
            andOr.setProperty (column == typesColumn ? IDs::typeAndFilterState : IDs::timbreAndFilterState,
                               isAnd ? "and" : "or", nullptr);
    }

    columnChanged (column);
}

bool LibraryFilterModel::isAndMode (Column column) const
{
    return column == typesColumn ? typesAnd : (column == timbresColumn && timbresAnd);
}

void LibraryFilterModel::setSearchText (const juce::String& fullText)
{
    searchBoxText = fullText;

    if (guiProperties != nullptr)
        guiProperties->setProperty (IDs::searchBarText, fullText, nullptr);

    rebuildPatchList();
}

void LibraryFilterModel::setSortId (int newSortId)
{
    sortId = newSortId;

    if (perUserState != nullptr)
    {
        auto sortState = perUserState->getChildWithName (IDs::PatchSortState);

        if (sortState.isValid())
            sortState.setProperty (IDs::id, newSortId, nullptr);
    }

    ListboxSorter::sortPatchRows (patchTree, sortId);

    if (onPatchListChanged != nullptr)
        onPatchListChanged();
}

void LibraryFilterModel::columnChanged (Column column)
{
    rebuildFrom (column);
}

void LibraryFilterModel::rebuildFrom (Column column)
{
    stages[(size_t) column] = filterStage (column == collectionColumn ? library : stages[(size_t) column - 1], column);

    for (int c = column + 1; c < numFilterColumns; ++c)
    {
        const auto& input = stages[(size_t) c - 1];
        columns[(size_t) c]->setDataList (collectTags (input, (Column) c));
        columns[(size_t) c]->storeSelection();
        stages[(size_t) c] = input;
    }

    rebuildPatchList();
}

LibraryFilterModel::Stage LibraryFilterModel::filterStage (const Stage& input, Column column) const
{
    const auto& columnModel = *columns[(size_t) column];

    if (columnModel.isAllSelected())
        return input;

    const auto chosen = columnModel.getSelectedNames();
    Stage output;

    if (column == collectionColumn || column == categoryColumn)
    {
        const auto& key = column == collectionColumn ? collectionID : categoryID;

        for (const auto& entry : input)
            if (chosen.contains (entry[key].toString()))
                output.push_back (entry);

        return output;
    }

    const auto& keys = column == typesColumn ? typeKeys() : timbreKeys();
    const auto isAnd = isAndMode (column);

    for (const auto& entry : input)
    {
        juce::StringArray held;
        forEachNumberedTag (entry, keys, [&] (const juce::String& tag)
                            { held.add (tag); });

        const auto keep = isAnd ? std::all_of (chosen.begin(), chosen.end(), [&] (const auto& t)
                                               { return held.contains (t); })
                                : std::any_of (chosen.begin(), chosen.end(), [&] (const auto& t)
                                               { return held.contains (t); });

        if (keep)
            output.push_back (entry);
    }

    return output;
}

juce::StringArray LibraryFilterModel::collectTags (const Stage& input, Column column) const
{
    juce::StringArray tags;

    if (column == categoryColumn)
    {
        for (const auto& entry : input)
            tags.addIfNotAlreadyThere (entry[categoryID].toString());
    }
    else if (column == typesColumn || column == timbresColumn)
    {
        const auto& keys = column == typesColumn ? typeKeys() : timbreKeys();

        for (const auto& entry : input)
            forEachNumberedTag (entry, keys, [&] (const juce::String& tag)
                                { tags.addIfNotAlreadyThere (tag); });
    }

    tags.removeEmptyStrings();
    return tags;
}

void LibraryFilterModel::rebuildPatchList()
{
    const auto wholeLibrary = searchBoxText.startsWithChar ('~');
    const auto searchFor = wholeLibrary ? searchBoxText.substring (1) : searchBoxText;
    const auto& source = wholeLibrary ? library : stages[timbresColumn];

    struct Row
    {
        juce::ValueTree entry;
        juce::String name;
        ListboxSorter::RowKey key;
    };

    std::vector<Row> rows;
    rows.reserve (source.size());
    juce::HashMap<juce::String, int> listed;

    for (const auto& entry : source)
    {
        auto name = entry[nameID].toString();

        if (name.isEmpty() || listed.contains (name))
            continue;

        if (searchFor.isNotEmpty() && ! name.containsIgnoreCase (searchFor))
            continue;

        listed.set (name, 1);

        Row row { entry, name, {} };
        row.key.lowerName = name.toLowerCase();
        row.key.favourite = (bool) entry[favID];

        if (const auto* alpha = entry.getPropertyPointer (alphaID); alpha != nullptr && (int) *alpha >= 0)
        {
            row.key.hasAlpha = true;
            row.key.alpha = (int) *alpha;
        }

        rows.push_back (std::move (row));
    }

    if (const auto comparison = ListboxSorter::forPatchSortId (sortId); comparison != nullptr)
        std::sort (rows.begin(), rows.end(), [comparison] (const Row& a, const Row& b)
                   { return comparison (a.key, b.key) < 0; });

    patchTree.removeAllChildren (nullptr);

    for (const auto& row : rows)
    {
        juce::ValueTree child (row.name);
        child.setProperty (pathID, row.entry[pathID], nullptr);
        child.setProperty (favID, row.key.favourite ? 1 : 0, nullptr);

        if (row.key.hasAlpha)
            child.setProperty (alphaID, row.key.alpha, nullptr);

        patchTree.appendChild (child, nullptr);
    }

    if (onPatchListChanged != nullptr)
        onPatchListChanged();
}

juce::String LibraryFilterModel::getPatchName (int row) const
{
    const auto child = patchTree.getChild (row);
    return child.isValid() ? child.getType().toString() : juce::String();
}

int LibraryFilterModel::findPatchRow (const juce::String& name) const
{
    if (name.isEmpty())
        return -1;

    return patchTree.indexOf (patchTree.getChildWithName (name));
}

juce::String LibraryFilterModel::getNeighbour (const juce::String& name, int delta) const
{
    const auto row = findPatchRow (name);

    if (row < 0)
        return {};

    return getPatchName (row + delta);
}
