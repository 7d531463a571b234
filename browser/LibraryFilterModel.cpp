/*
 * Filters a patch library for the browser and produces the list of patches that pass. setLibrary
 * turns each library entry into a Record of numbered tag ids and keeps one NameSlot per distinct
 * patch name; slots carry over from one library to the next. It then computes one Stage per
 * column: the records that pass that column's choices, applied to the previous column's stage. A
 * change of choice filters again from that column, and each column to its right lists the tags its
 * input holds and passes that input through unchanged. rebuildPatchList applies the search text to
 * the last stage, orders the rows by the kept name order and the sort id, and refills patchTree.
 * TextIndex tables map texts to numbers; their keys point into strings held by a TagTable or a
 * NameSlot.
 */
#include "browser/LibraryFilterModel.h"

#include "browser/ListboxSorter.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PerUserBrowserState.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace
{
namespace IDs = PerUserBrowserState::IDs;

// Upper bound on the numbered properties read per entry: only "types0" to "types31" and "timbres0"
// to "timbres31" are looked at.
constexpr int maxNumberedTags = 32;

// Marks an erased cell of a TextIndex.
const char erasedText[] = "";

struct NumberedKeys
{
    // Builds the identifiers once, for example "types0" … "types31" from "types", so reading an
    // entry constructs no Identifier.
    explicit NumberedKeys (const juce::String& base)
    {
        for (int i = 0; i < maxNumberedTags; ++i)
            keys[(size_t) i] = juce::Identifier (base + juce::String (i));
    }

    std::array<juce::Identifier, maxNumberedTags> keys;
};

// Function-local static, built on the first call and shared by every later call.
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
        // Stops at the first gap: an entry holding types0, types1 and types3 yields only the first
        // two.
        const auto* value = entry.getPropertyPointer (key);

        if (value == nullptr)
            return;

        f (value->toString());
    }
}

// Tree type of each FilterColumnModel, in Column order.
const std::array<juce::Identifier, LibraryFilterModel::numFilterColumns> treeTypes {
    juce::Identifier ("Col_VT"), juce::Identifier ("Cat_VT"), juce::Identifier ("Type_VT"), juce::Identifier ("Timbre_VT")
};

// Property of the interface state holding each column's stored choices, in Column order;
// storedNames reads these and renameChosenCollection writes the first.
const std::array<juce::Identifier, LibraryFilterModel::numFilterColumns> selectionKeys {
    IDs::colLBState, IDs::catLBState, IDs::typLBState, IDs::timLBState
};
/** Sorts slots by a byte string of each, comparing the first 16 bytes as two numbers held
    beside the slot pointers: comparing through the pointers would miss the cache each time. */
template <typename Slot, typename BytesOf>
void sortByBytes (std::vector<Slot*>& slots, BytesOf&& bytesOf)
{
    struct Item
    {
        uint64_t head[2] {};
        std::string_view bytes;
        Slot* slot;
    };

    std::vector<Item> items;
    items.reserve (slots.size());

    for (auto* slot : slots)
    {
        // The bytes are held as a string_view, so whatever bytesOf returns must outlive the sort.
        Item item { {}, bytesOf (*slot), slot };

        // Packs the bytes big-endian: byte i goes into head[i / 8], shifted left by 56 - 8 * (i %
        // 8). Byte 0 is therefore the most significant, and comparing the numbers gives byte
        // order; "AB" gives head[0] = 0x4142000000000000 and head[1] = 0.
        for (size_t i = 0; i < std::min (item.bytes.size(), (size_t) 16); ++i)
            item.head[i / 8] |= (uint64_t) (unsigned char) item.bytes[i] << (56 - 8 * (i % 8));

        items.push_back (item);
    }

    // Bytes are never 0, so the padding of a short head sorts it first, as a shorter string.
    std::sort (items.begin(), items.end(), [] (const Item& a, const Item& b)
               {
                   if (a.head[0] != b.head[0])
                       return a.head[0] < b.head[0];
                   if (a.head[1] != b.head[1])
                       return a.head[1] < b.head[1];
                   // Equal heads: when both strings run past 16 bytes, their tails decide;
                   // otherwise the shorter string is a prefix of the other and comes first.
                   return a.bytes.size() > 16 && b.bytes.size() > 16 ? a.bytes.substr (16) < b.bytes.substr (16) : a.bytes.size() < b.bytes.size(); });

    // Writes the pointers back into the caller's vector, now in byte order.
    for (size_t i = 0; i < items.size(); ++i)
        slots[i] = items[i].slot;
}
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
        // Each column gets its tree type, the shared interface state and its stored-choice key.
        column = std::make_unique<FilterColumnModel> (treeTypes[(size_t) c], guiProperties, selectionKeys[(size_t) c]);
        // The callback captures this; the model owns the columns, so the callback cannot outlive
        // it.
        column->onSelectionChanged = [this, c]
        { columnChanged ((Column) c); };
    }

    // Only the collection column takes the factory order.
    columns[collectionColumn]->factoryOrder = std::move (factoryOrder);
}

bool LibraryFilterModel::NameSlot::operator<(const NameSlot& other) const
{
    // When both names have a key, the keys compare as bytes. Otherwise both names fall back to
    // ListboxSorter::compareNames on their lowercased text.
    if (hasKey && other.hasKey)
        return key < other.key;

    // The lowercase copy is cached in the mutable field; an empty cache means it has not been made
    // yet. Slot names are never empty, because setLibrary skips unnamed entries.
    for (const auto* slot : { this, &other })
        if (slot->lowerName.isEmpty())
            slot->lowerName = slot->name.toLowerCase();

    return ListboxSorter::compareNames (lowerName, other.lowerName) < 0;
}

LibraryFilterModel::TextIndex::Key LibraryFilterModel::TextIndex::Key::of (const juce::String& text)
{
    // FNV-1a, measuring the length on the way.
    Key key;
    // The key points into the String's UTF-8 buffer, so it stays valid only while that string, or
    // a copy sharing its text, lives.
    key.text = text.toRawUTF8();
    uint64_t hash = 14695981039346656037ull;
    const auto* p = key.text;

    for (; *p != 0; ++p)
        hash = (hash ^ (unsigned char) *p) * 1099511628211ull;

    key.length = (size_t) (p - key.text);
    key.hash = hash;
    return key;
}

size_t LibraryFilterModel::TextIndex::locate (const Key& key) const
{
    // Linear probing over a power-of-two table: start at hash & mask and step by one with
    // wrap-around. This needs a non-empty table with at least one never-used cell, which
    // findOrAdd's load limit keeps.
    const auto mask = cells.size() - 1;

    for (auto i = (size_t) key.hash & mask;; i = (i + 1) & mask)
    {
        const auto& cell = cells[i];

        // A never-used cell ends the search. Erased cells have non-null text and value -1, so they
        // are stepped over and never returned.
        if (cell.key.text == nullptr)
            return i;

        // Hash and length are compared first, so memcmp runs only on likely matches.
        if (cell.value >= 0 && cell.key.hash == key.hash && cell.key.length == key.length
            && std::memcmp (cell.key.text, key.text, key.length) == 0)
            return i;
    }
}

int LibraryFilterModel::TextIndex::find (const Key& key) const
{
    // An empty table answers -1 without probing; a miss lands on a never-used cell, whose value is
    // -1.
    return cells.empty() ? -1 : cells[locate (key)].value;
}

int LibraryFilterModel::TextIndex::findOrAdd (const Key& key, int value)
{
    // At most half the cells in use, so that a search soon meets an unused one.
    if ((numUsed + 1) * 2 > cells.size())
        rehash (std::max ((size_t) 16, (size_t) juce::nextPowerOfTwo ((int) (numHeld + 1) * 4)));

    auto& cell = cells[locate (key)];

    // A live match returns its stored number and ignores `value`.
    if (cell.key.text != nullptr)
        return cell.value;

    // locate only returns a never-used cell here, so erased cells are reclaimed only by a rehash.
    cell.key = key;
    cell.value = value;
    ++numUsed;
    ++numHeld;
    return value;
}

void LibraryFilterModel::TextIndex::erase (const Key& key)
{
    if (cells.empty())
        return;

    auto& cell = cells[locate (key)];

    // Non-null text means locate found a live match. The cell is marked erased with a non-null
    // pointer so that later probes keep walking past it; numUsed does not change.
    if (cell.key.text != nullptr)
    {
        cell.key.text = erasedText;
        cell.value = -1;
        --numHeld;
    }
}

void LibraryFilterModel::TextIndex::clear()
{
    // Frees the storage; the next findOrAdd rehashes to 16 cells.
    cells.clear();
    numUsed = 0;
    numHeld = 0;
}

void LibraryFilterModel::TextIndex::rehash (size_t numCells)
{
    auto old = std::move (cells);
    cells.assign (numCells, {});
    numUsed = 0;
    numHeld = 0;

    // Only live cells are reinserted, so after a rehash numUsed equals numHeld and no erased cells
    // remain.
    for (const auto& cell : old)
        if (cell.value >= 0)
        {
            cells[locate (cell.key)] = cell;
            ++numUsed;
            ++numHeld;
        }
}

void LibraryFilterModel::TagTable::clear()
{
    names.clear();
    ids.clear();
}

int LibraryFilterModel::TagTable::idOf (const juce::String& tag)
{
    // A new tag is offered the next id, names.size(), so ids run densely from 0 in the order tags
    // are first met. The empty text of a missing property gets an id like any other tag.
    const auto id = ids.findOrAdd (TextIndex::Key::of (tag), (int) names.size());

    // The index views the tag's text, which the copy kept here shares.
    if (id == (int) names.size())
        names.push_back (tag);

    return id;
}

int LibraryFilterModel::TagTable::find (const juce::String& tag) const
{
    // -1 for a tag no entry of the current library holds.
    return ids.find (TextIndex::Key::of (tag));
}

void LibraryFilterModel::setLibrary (const juce::ValueTree& newLibrary)
{
    // Order matters: the per-library tables are reset, the entries are walked, the new names are
    // sorted and merged, and then the stored choices are applied to each column and its stage is
    // rebuilt.
    libraryTree = newLibrary;
    const auto numEntries = (size_t) libraryTree.getNumChildren();
    records.clear();
    records.reserve (numEntries);
    library.clear();
    library.reserve (numEntries);
    tagIds.clear();

    for (auto& table : tags)
        table.clear();

    // record -1 marks a kept slot as not yet claimed by the new library; slots still at -1 after
    // the walk are forgotten below.
    for (auto* slot : nameOrder)
        slot->record = -1;

    std::vector<NameSlot*> newNames;

    for (const auto& entry : libraryTree)
    {
        Record record;
        record.entry = entry;
        const auto index = (int) records.size();

        // A patch without a name cannot be a row; a repeated name is listed once, the first.
        if (const auto name = entry[nameID].toString(); name.isNotEmpty())
        {
            const auto text = TextIndex::Key::of (name);
            // The last freed slot index is reused, or else the index one past the end; it is
            // offered as the value for a new name.
            const auto free = freeSlots.empty() ? (int) slotStore.size() : freeSlots.back();
            const auto found = slotsByName.findOrAdd (text, free);

            // found == free only for a new name: a known name returns its own index, and that
            // index can never equal free, which is either past the end or erased from slotsByName.
            if (found == free)
            {
                // The index views the name's text, which the slot's copy shares.
                if (freeSlots.empty())
                    slotStore.emplace_back();
                else
                    freeSlots.pop_back();

                auto& stored = slotStore[(size_t) free];
                stored = std::make_unique<NameSlot>();
                stored->name = name;
                stored->text = text;
                stored->index = free;
                stored->hasKey = ListboxSorter::makeNameKey (name, stored->key);
                newNames.push_back (stored.get());
            }

            auto* slot = slotStore[(size_t) found].get();

            // The first entry with a name claims the slot; later entries with the same name keep a
            // null slot and never become rows.
            if (slot->record < 0)
            {
                slot->record = index;
                record.slot = slot;
            }
        }

        // A missing collection or category reads as empty text, which gets an id of its own.
        record.collection = tags[collectionColumn].idOf (entry[collectionID].toString());
        record.category = tags[categoryColumn].idOf (entry[categoryID].toString());
        // Each record owns a contiguous run of tagIds: its types, then its timbres. Example:
        // firstTag 10 with 2 types and 3 timbres puts the types at 10–11 and the timbres at 12–14.
        record.firstTag = (int) tagIds.size();
        forEachNumberedTag (entry, typeKeys(), [this] (const juce::String& tag)
                            { tagIds.push_back (tags[typesColumn].idOf (tag)); });
        record.numTypes = (int) tagIds.size() - record.firstTag;
        forEachNumberedTag (entry, timbreKeys(), [this] (const juce::String& tag)
                            { tagIds.push_back (tags[timbresColumn].idOf (tag)); });
        record.numTimbres = (int) tagIds.size() - record.firstTag - record.numTypes;

        // `library` is the identity stage 0 … n-1 that the collection column filters.
        library.push_back (index);
        records.push_back (std::move (record));
    }

    // Each row's type is its name, which joins JUCE's string pool: a sorted array, cheap to
    // insert into only in its own order.
    {
        // Orders the new names by their raw UTF-8 bytes before any row tree is made.
        sortByBytes (newNames, [] (const NameSlot& slot)
                     { return std::string_view (slot.text.text, slot.text.length); });

        for (auto* slot : newNames)
            slot->row = juce::ValueTree (slot->name);
    }

    // The names kept from the last library are in order already: only new names are sorted,
    // then merged in. Names gone from the library are forgotten.
    {
        const auto before = [] (const NameSlot* a, const NameSlot* b)
        { return *a < *b; };

        // Keys compare as bytes; the few names without one are compared as the sorter does.
        const auto keyed = std::stable_partition (newNames.begin(), newNames.end(), [] (const NameSlot* slot)
                                                  { return slot->hasKey; });
        std::vector<NameSlot*> keyless (keyed, newNames.end());
        newNames.erase (keyed, newNames.end());
        sortByBytes (newNames, [] (const NameSlot& slot)
                     { return std::string_view (slot.key); });
        std::sort (keyless.begin(), keyless.end(), before);
        const auto numKeyed = newNames.size();
        newNames.insert (newNames.end(), keyless.begin(), keyless.end());
        // Both halves are already in `before` order, so one merge orders all the new names; for
        // two keyed slots, byte order of the keys is the order `before` uses.
        std::inplace_merge (newNames.begin(), newNames.begin() + (std::ptrdiff_t) numKeyed, newNames.end(), before);
        std::vector<NameSlot*> kept;
        kept.reserve (nameOrder.size());

        // Kept slots are already in order. Unclaimed ones are forgotten, which erases their name
        // from slotsByName and frees their index.
        for (auto* slot : nameOrder)
        {
            if (slot->record >= 0)
                kept.push_back (slot);
            else
                forget (*slot);
        }

        nameOrder.resize (kept.size() + newNames.size());
        // std::merge needs kept and newNames both sorted by `before`, which the steps above
        // ensure.
        std::merge (kept.begin(), kept.end(), newNames.begin(), newNames.end(), nameOrder.begin(), before);

        // Names that compare equal ("Pad" and "pad") follow the library's order.
        for (size_t first = 0; first < nameOrder.size();)
        {
            auto last = first + 1;

            // In a sorted run, `! before(first, last)` means the two names compare equal, so the
            // loop finds the end of a run of equal names.
            while (last < nameOrder.size() && ! before (nameOrder[first], nameOrder[last]))
                ++last;

            if (last - first > 1)
                std::sort (nameOrder.begin() + (std::ptrdiff_t) first, nameOrder.begin() + (std::ptrdiff_t) last, [] (const NameSlot* a, const NameSlot* b)
                           { return a->record < b->record; });

            first = last;
        }

        recordsByName.clear();
        recordsByName.reserve (nameOrder.size());

        for (const auto* slot : nameOrder)
        {
            // Links each record to its place in name order, which rebuildPatchList sorts by.
            records[(size_t) slot->record].namePosition = (int) recordsByName.size();
            recordsByName.push_back (slot->record);
        }
    }

    // Every collection of the library is a row, whatever the other columns hold.
    juce::StringArray collections;

    for (const auto& collection : tags[collectionColumn].names)
        collections.add (collection);

    std::array<juce::StringArray, numFilterColumns> choices;

    // The stored choices of every column are read first, then applied as each column's list is
    // refilled.
    for (int c = 0; c < numFilterColumns; ++c)
        choices[(size_t) c] = storedNames ((Column) c);

    columns[collectionColumn]->setDataList (collections, true);
    columns[collectionColumn]->selectNames (choices[collectionColumn]);
    columns[collectionColumn]->storeSelection();
    // The collection column filters the whole library; each later column lists the tags of the
    // stage before it and then filters that stage.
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

void LibraryFilterModel::forget (NameSlot& slot)
{
    // The key is erased before the slot is destroyed, because the key points into the slot's name.
    slotsByName.erase (slot.text);
    freeSlots.push_back (slot.index);
    slotStore[(size_t) slot.index].reset();
}

void LibraryFilterModel::restoreState()
{
    if (perUserState != nullptr)
    {
        // A missing AndOrStates child reads as empty properties, so both modes stay OR.
        const auto andOr = perUserState->getChildWithName (IDs::AndOrStates);
        typesAnd = andOr[IDs::typeAndFilterState].toString() == "and";
        timbresAnd = andOr[IDs::timbreAndFilterState].toString() == "and";
        // A missing sort state reads as 0, outside 1–4, so rows then keep library order.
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

    // Only the stored choice changes; the column itself shows it at the next setLibrary. Example:
    // stored ["A", "B"], renaming B to C gives ["A", "C"]; stored ["X"] gives ["C"].
    auto names = storedNames (collectionColumn);

    if (const auto index = names.indexOf (oldName); index >= 0)
        names.set (index, newName);
    else
        names = juce::StringArray (newName);

    // Drops a repeat, case-sensitively, when the new name was already chosen.
    names.removeDuplicates (false);
    juce::Array<juce::var> stored;

    for (const auto& name : names)
        stored.add (name);

    guiProperties->setProperty (IDs::colLBState, stored, nullptr);
}

juce::StringArray LibraryFilterModel::storedNames (Column column) const
{
    // Without an interface state, the column's current selection stands in for the stored one.
    if (guiProperties == nullptr)
        return columns[(size_t) column]->getSelectedNames();

    juce::StringArray names;

    // A missing property gives an empty list; non-string items are skipped.
    if (const auto* stored = (*guiProperties)[selectionKeys[(size_t) column]].getArray())
        for (const auto& name : *stored)
            if (name.isString())
                names.add (name.toString());

    return names;
}

void LibraryFilterModel::setAndMode (Column column, bool isAnd)
{
    // Only types and timbres have a mode; other columns are ignored.
    if (column != typesColumn && column != timbresColumn)
        return;

    (column == typesColumn ? typesAnd : timbresAnd) = isAnd;

    if (perUserState != nullptr)
    {
        auto andOr = perUserState->getChildWithName (IDs::AndOrStates);

        // The mode is stored only if the AndOrStates child already exists, but it takes effect
        // either way.
        if (andOr.isValid())
            andOr.setProperty (column == typesColumn ? IDs::typeAndFilterState : IDs::timbreAndFilterState,
                               isAnd ? "and" : "or", nullptr);
    }

    // Filters again from this column, so the columns to its right are reset too.
    columnChanged (column);
}

bool LibraryFilterModel::isAndMode (Column column) const
{
    return column == typesColumn ? typesAnd : (column == timbresColumn && timbresAnd);
}

void LibraryFilterModel::setSearchText (const juce::String& fullText)
{
    // Only the patch list changes; the column stages stay as they are.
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

    // Re-sorts the rows already listed without filtering again; a later rebuildPatchList applies
    // its own order for ids 1–4.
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
    // Only this column filters by its choices; its input is the library for the collection column
    // and the previous stage otherwise.
    stages[(size_t) column] = filterStage (column == collectionColumn ? library : stages[(size_t) column - 1], column);

    for (int c = column + 1; c < numFilterColumns; ++c)
    {
        const auto& input = stages[(size_t) c - 1];
        // Each column to the right lists the tags of its new input, and its stage is that input
        // unchanged, so it passes everything.
        columns[(size_t) c]->setDataList (collectTags (input, (Column) c));
        columns[(size_t) c]->storeSelection();
        stages[(size_t) c] = input;
    }

    rebuildPatchList();
}

LibraryFilterModel::Stage LibraryFilterModel::filterStage (const Stage& input, Column column) const
{
    const auto& columnModel = *columns[(size_t) column];

    // All selected passes a copy of the input through.
    if (columnModel.isAllSelected())
        return input;

    const auto& table = tags[(size_t) column];
    std::vector<int> chosen; // -1 for a tag no patch holds

    for (const auto& name : columnModel.getSelectedNames())
        chosen.push_back (table.find (name));

    Stage output;

    if (column == collectionColumn || column == categoryColumn)
    {
        // One flag per tag id; a chosen name that no patch holds maps to -1 and marks nothing. A
        // column with nothing chosen and not "all" passes no record.
        std::vector<char> wanted (table.names.size(), 0);

        for (const auto id : chosen)
            if (id >= 0)
                wanted[(size_t) id] = 1;

        for (const auto index : input)
        {
            const auto& record = records[(size_t) index];

            if (wanted[(size_t) (column == collectionColumn ? record.collection : record.category)] != 0)
                output.push_back (index);
        }

        return output;
    }

    // AND needs every chosen id among the record's tags, so a chosen name no patch holds then
    // passes nothing. OR needs any one. With nothing chosen, AND passes every record and OR passes
    // none.
    const auto isAnd = isAndMode (column);

    for (const auto index : input)
    {
        const auto& record = records[(size_t) index];
        const auto* begin = tagIds.data() + record.firstTag + (column == typesColumn ? 0 : record.numTypes);
        const auto* end = begin + (column == typesColumn ? record.numTypes : record.numTimbres);
        const auto holds = [begin, end] (int id)
        { return std::find (begin, end, id) != end; };

        if (isAnd ? std::all_of (chosen.begin(), chosen.end(), holds) : std::any_of (chosen.begin(), chosen.end(), holds))
            output.push_back (index);
    }

    return output;
}

juce::StringArray LibraryFilterModel::collectTags (const Stage& input, Column column) const
{
    const auto& table = tags[(size_t) column];
    // Tags are listed in the order first met along the input, each once. The empty text of a
    // missing property is never listed.
    std::vector<char> seen (table.names.size(), 0);
    juce::StringArray found;

    const auto add = [&] (int id)
    {
        if (seen[(size_t) id] == 0)
        {
            seen[(size_t) id] = 1;

            if (table.names[(size_t) id].isNotEmpty())
                found.add (table.names[(size_t) id]);
        }
    };

    for (const auto index : input)
    {
        const auto& record = records[(size_t) index];

        if (column == categoryColumn)
        {
            add (record.category);
        }
        else
        {
            const auto* begin = tagIds.data() + record.firstTag + (column == typesColumn ? 0 : record.numTypes);
            const auto* end = begin + (column == typesColumn ? record.numTypes : record.numTimbres);

            for (const auto* id = begin; id != end; ++id)
                add (*id);
        }
    }

    return found;
}

void LibraryFilterModel::rebuildPatchList()
{
    // "~pad" searches every named patch for "pad" and ignores all column choices; "~" alone lists
    // every named patch.
    const auto wholeLibrary = searchBoxText.startsWithChar ('~');
    const auto searchFor = wholeLibrary ? searchBoxText.substring (1) : searchBoxText;
    const auto& source = wholeLibrary ? library : stages[timbresColumn];

    struct Row
    {
        const Record* record;
        const juce::var* path;
        bool favourite;
        bool hasAlpha;
        int alpha;
    };

    const auto isListed = [&searchFor] (const Record& record)
    { return record.slot != nullptr && (searchFor.isEmpty() || record.slot->name.containsIgnoreCase (searchFor)); };

    // Favourites and ranks are read now: the browser changes them in the library's entries.
    const auto rowOf = [] (const Record& record)
    {
        Row row { &record, record.entry.getPropertyPointer (pathID), (bool) record.entry[favID], false, 0 };

        if (const auto* alpha = record.entry.getPropertyPointer (alphaID); alpha != nullptr && (int) *alpha >= 0)
        {
            row.hasAlpha = true;
            row.alpha = (int) *alpha;
        }

        return row;
    };

    // Entries are read in the library's order, then placed in name order through the kept
    // order of records: nothing is compared again.
    std::vector<Row> rows;
    rows.reserve (source.size());

    for (const auto index : source)
        if (isListed (records[(size_t) index]))
            rows.push_back (rowOf (records[(size_t) index]));

    // Sort ids 1–4 start from name order; any other id leaves rows in library order.
    if (sortId >= 1 && sortId <= 4)
    {
        // A few rows (a search) sort by their place; many are picked from the whole order.
        if (rows.size() * 16 < recordsByName.size())
        {
            std::sort (rows.begin(), rows.end(), [] (const Row& a, const Row& b)
                       { return a.record->namePosition < b.record->namePosition; });
        }
        else
        {
            std::vector<int> rowOfRecord (records.size(), -1);

            for (size_t i = 0; i < rows.size(); ++i)
                rowOfRecord[(size_t) (rows[i].record - records.data())] = (int) i;

            std::vector<Row> inOrder;
            inOrder.reserve (rows.size());

            for (const auto index : recordsByName)
                if (const auto row = rowOfRecord[(size_t) index]; row >= 0)
                    inOrder.push_back (rows[(size_t) row]);

            rows = std::move (inOrder);
        }

        if (sortId == 2)
        {
            // Id 2 is name order reversed.
            std::reverse (rows.begin(), rows.end());
        }
        else if (sortId == 3)
        {
            // Id 3 puts favourites first; each group keeps name order.
            std::stable_partition (rows.begin(), rows.end(), [] (const Row& row)
                                   { return row.favourite; });
        }
        else if (sortId == 4)
        {
            // Id 4 puts ranked rows first, by ascending alpha with ties in name order, and then
            // the unranked rows in name order.
            const auto ranked = std::stable_partition (rows.begin(), rows.end(), [] (const Row& row)
                                                       { return row.hasAlpha; });
            std::stable_sort (rows.begin(), ranked, [] (const Row& a, const Row& b)
                              { return a.alpha < b.alpha; });
        }
    }

    patchTree.removeAllChildren (nullptr);
    const juce::var noPath;

    for (const auto& row : rows)
    {
        // The row tree is the slot's own and reappears across rebuilds, so each property is set or
        // removed every time rather than only added.
        auto child = row.record->slot->row;
        // A row whose entry has no path gets a void path.
        child.setProperty (pathID, row.path != nullptr ? *row.path : noPath, nullptr);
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
    // A row out of range gives an invalid child and so an empty name; getNeighbour relies on this
    // at both ends.
    return child.isValid() ? child.getType().toString() : juce::String();
}

int LibraryFilterModel::findPatchRow (const juce::String& name) const
{
    if (name.isEmpty())
        return -1;

    // An unlisted name gives an invalid child, whose index is -1.
    return patchTree.indexOf (patchTree.getChildWithName (name));
}

juce::ValueTree LibraryFilterModel::getPatchEntry (int row) const
{
    const auto name = getPatchName (row);

    if (name.isEmpty())
        return {};

    // Maps the row's name back through slotsByName to the record that claimed it.
    const auto slot = slotsByName.find (TextIndex::Key::of (name));

    if (slot < 0)
        return {};

    const auto record = slotStore[(size_t) slot]->record;
    return record >= 0 ? records[(size_t) record].entry : juce::ValueTree();
}

juce::String LibraryFilterModel::getNeighbour (const juce::String& name, int delta) const
{
    const auto row = findPatchRow (name);

    if (row < 0)
        return {};

    // Moving past either end returns an empty name, through getPatchName.
    return getPatchName (row + delta);
}
