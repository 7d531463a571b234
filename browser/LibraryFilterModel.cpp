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
    : guiProperties (std::move (guiPropertiesToUse))
    , perUserState (std::move (perUserStateToUse))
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
    records.clear();
    records.reserve ((size_t) libraryTree.getNumChildren());
    library.clear();

    juce::HashMap<juce::String, int> listed;

    for (const auto& entry : libraryTree)
    {
        Record record;
        record.entry = entry;
        record.name = entry[nameID].toString();
        record.collection = entry[collectionID].toString();
        record.category = entry[categoryID].toString();
        forEachNumberedTag (entry, typeKeys(), [&] (const juce::String& tag)
                            { record.types.add (tag); });
        forEachNumberedTag (entry, timbreKeys(), [&] (const juce::String& tag)
                            { record.timbres.add (tag); });

        // A patch without a name cannot be a row; a repeated name is listed once, the first.
        if (record.name.isNotEmpty() && ! listed.contains (record.name))
        {
            listed.set (record.name, 1);
            record.row = juce::ValueTree (record.name);
        }

        library.push_back ((int) records.size());
        records.push_back (std::move (record));
    }

    // Natural order of the names, once: every sort of the patch column compares ranks.
    {
        std::vector<std::pair<juce::String, int>> byName;
        byName.reserve (records.size());

        for (size_t i = 0; i < records.size(); ++i)
            byName.emplace_back (records[i].name.toLowerCase(), (int) i);

        std::sort (byName.begin(), byName.end(), [] (const auto& a, const auto& b)
                   { return ListboxSorter::compareNames (a.first, b.first) < 0; });

        for (size_t rank = 0; rank < byName.size(); ++rank)
            records[(size_t) byName[rank].second].nameRank = (int) rank;
    }

    // Every collection of the library is a row, whatever the other columns hold.
    juce::StringArray collections;
    juce::HashMap<juce::String, int> seen;

    for (const auto& record : records)
        if (! seen.contains (record.collection))
        {
            seen.set (record.collection, 1);
            collections.add (record.collection);
        }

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

void LibraryFilterModel::renameChosenCollection (const juce::String& oldName, const juce::String& newName)
{
    if (guiProperties == nullptr)
        return;

    auto names = storedNames (collectionColumn);

    if (const auto index = names.indexOf (oldName); index >= 0)
        names.set (index, newName);
    else
        names = juce::StringArray (newName);

    names.removeDuplicates (false);
    juce::Array<juce::var> stored;

    for (const auto& name : names)
        stored.add (name);

    guiProperties->setProperty (IDs::colLBState, stored, nullptr);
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
        for (const auto index : input)
        {
            const auto& record = records[(size_t) index];

            if (chosen.contains (column == collectionColumn ? record.collection : record.category))
                output.push_back (index);
        }

        return output;
    }

    const auto isAnd = isAndMode (column);

    for (const auto index : input)
    {
        const auto& held = column == typesColumn ? records[(size_t) index].types : records[(size_t) index].timbres;
        const auto holds = [&held] (const juce::String& tag)
        { return held.contains (tag); };

        if (isAnd ? std::all_of (chosen.begin(), chosen.end(), holds) : std::any_of (chosen.begin(), chosen.end(), holds))
            output.push_back (index);
    }

    return output;
}

juce::StringArray LibraryFilterModel::collectTags (const Stage& input, Column column) const
{
    juce::StringArray tags;
    juce::HashMap<juce::String, int> seen;

    const auto add = [&] (const juce::String& tag)
    {
        if (tag.isNotEmpty() && ! seen.contains (tag))
        {
            seen.set (tag, 1);
            tags.add (tag);
        }
    };

    for (const auto index : input)
    {
        const auto& record = records[(size_t) index];

        if (column == categoryColumn)
            add (record.category);
        else if (column == typesColumn)
            for (const auto& tag : record.types)
                add (tag);
        else if (column == timbresColumn)
            for (const auto& tag : record.timbres)
                add (tag);
    }

    return tags;
}

void LibraryFilterModel::rebuildPatchList()
{
    const auto wholeLibrary = searchBoxText.startsWithChar ('~');
    const auto searchFor = wholeLibrary ? searchBoxText.substring (1) : searchBoxText;
    const auto& source = wholeLibrary ? library : stages[timbresColumn];

    struct Row
    {
        const Record* record;
        bool favourite;
        bool hasAlpha;
        int alpha;
    };

    std::vector<Row> rows;
    rows.reserve (source.size());

    for (const auto index : source)
    {
        const auto& record = records[(size_t) index];

        if (! record.row.isValid())
            continue;

        if (searchFor.isNotEmpty() && ! record.name.containsIgnoreCase (searchFor))
            continue;

        // Favourites and ranks are read now: the browser changes them in the library's entries.
        Row row { &record, (bool) record.entry[favID], false, 0 };

        if (const auto* alpha = record.entry.getPropertyPointer (alphaID); alpha != nullptr && (int) *alpha >= 0)
        {
            row.hasAlpha = true;
            row.alpha = (int) *alpha;
        }

        rows.push_back (row);
    }

    // The same orders as ListboxSorter's, on the names' precomputed natural ranks.
    const auto byName = [] (const Row& a, const Row& b)
    { return a.record->nameRank < b.record->nameRank; };

    switch (sortId)
    {
        case 1:
            std::sort (rows.begin(), rows.end(), byName);
            break;
        case 2:
            std::sort (rows.begin(), rows.end(), [&] (const Row& a, const Row& b)
                       { return byName (b, a); });
            break;
        case 3:
            std::sort (rows.begin(), rows.end(), [&] (const Row& a, const Row& b)
                       { return a.favourite != b.favourite ? a.favourite : byName (a, b); });
            break;
        case 4:
            std::sort (rows.begin(), rows.end(), [&] (const Row& a, const Row& b)
                       {
                           if (a.hasAlpha != b.hasAlpha)
                               return a.hasAlpha;
                           if (a.hasAlpha && a.alpha != b.alpha)
                               return a.alpha < b.alpha;
                           return byName (a, b); });
            break;
        default:
            break;
    }

    patchTree.removeAllChildren (nullptr);

    for (const auto& row : rows)
    {
        auto child = row.record->row;
        child.setProperty (pathID, row.record->entry[pathID], nullptr);
        child.setProperty (favID, row.favourite ? 1 : 0, nullptr);

        if (row.hasAlpha)
            child.setProperty (alphaID, row.alpha, nullptr);
        else
            child.removeProperty (alphaID, nullptr);

        // Marks for a drag do not outlive a rebuild of the rows.
        child.removeProperty (multidragID, nullptr);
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
