#pragma once

#include "browser/FilterColumnModel.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/** The library panel's filtering without its display: four tag columns (collection,
    category, types, timbres), each narrowing the columns to its right, and the patch
    column they leave, narrowed by the search text and sorted.

    A column lists the tags of the patches that pass the columns to its left; choosing tags
    in a column keeps the patches holding one of them, or, for types and timbres in AND mode,
    all of them, and resets the columns to its right to "ALL". A search text keeps the
    patches whose name contains it, ignoring case; a leading "~" searches the whole library
    instead of the filtered patches.

    The choices (tag names, the full search text with its "~") live in the browser's
    interface state, the AND/OR modes and the sort in the per-user state, so a reopened
    browser shows what was left. Message thread only. */
class LibraryFilterModel
{
public:
    enum Column
    {
        collectionColumn = 0,
        categoryColumn,
        typesColumn,
        timbresColumn,
        numFilterColumns
    };

    /** @param guiProperties   the browser's interface state (may be null in tests)
        @param perUserState    the per-user state holding AND/OR and sort (may be null)
        @param factoryOrder    collections listed first, in this order */
    LibraryFilterModel (std::shared_ptr<juce::ValueTree> guiProperties,
                        std::shared_ptr<juce::ValueTree> perUserState,
                        juce::StringArray factoryOrder);

    FilterColumnModel& getColumn (Column column) { return *columns[(size_t) column]; }

    /** Reads a new library: rebuilds every column, keeping the chosen tags that still exist. */
    void setLibrary (const juce::ValueTree& libraryTree);

    /** Restores the choices stored in the interface and per-user states. */
    void restoreState();

    /** After a collection was renamed: the stored Collection choice names it by its new name
        (in place of the old one among several, alone otherwise). The next setLibrary shows it. */
    void renameChosenCollection (const juce::String& oldName, const juce::String& newName);

    void setAndMode (Column column, bool isAnd);
    bool isAndMode (Column column) const;

    /** The search box's whole text; "~" first searches the whole library. */
    void setSearchText (const juce::String& fullText);
    const juce::String& getSearchText() const noexcept { return searchBoxText; }

    void setSortId (int newSortId);
    int getSortId() const noexcept { return sortId; }

    /** Re-reads the column choices and the patches after the library's entries changed in
        place (a favourite or a rank). */
    void refreshPatchList() { rebuildPatchList(); }

    /** The listed patches: one child per patch, its type the patch name, with `path`,
        `favourite` and, for ranked patches, `alpha`. The same tree for the model's life. */
    juce::ValueTree patchTree { "Patch_VT" };

    juce::String getPatchName (int row) const;
    int findPatchRow (const juce::String& name) const;
    /** The library entry a row lists (the first of its name) as the last setLibrary read it,
        found without a walk of the library; invalid when there is no such row. */
    juce::ValueTree getPatchEntry (int row) const;
    /** The listed patch before (delta -1) or after (+1) the named one; empty at either end
        and when the named patch is not listed (no wrap-around). */
    juce::String getNeighbour (const juce::String& name, int delta) const;

    /** Called after every rebuild of the patch list. */
    std::function<void()> onPatchListChanged;

private:
    /** Text to a number, by open addressing: a rebuild looks up every name and tag of the
        library once, so this is its hottest path. A key views text its owner keeps alive. */
    class TextIndex
    {
    public:
        struct Key
        {
            const char* text = nullptr;
            size_t length = 0;
            uint64_t hash = 0;

            static Key of (const juce::String& text);
        };

        /** The number stored for the key, or -1. */
        int find (const Key& key) const;
        /** The number stored for the key; stores `value` first when there is none. */
        int findOrAdd (const Key& key, int value);
        void erase (const Key& key);
        void clear();

    private:
        struct Cell
        {
            Key key; // text null: never used
            int value = -1; // -1 with text: erased
        };

        void rehash (size_t numCells);
        size_t locate (const Key& key) const;

        std::vector<Cell> cells;
        size_t numUsed = 0; // held and erased cells
        size_t numHeld = 0;
    };

    /** One distinct patch name: its row, made once, and its place in natural order. Kept from
        one library to the next, so that a library whose names barely changed makes rows and
        sorts only for its new names. */
    struct NameSlot
    {
        juce::String name;
        TextIndex::Key text; // views name
        int index = 0; // in slotStore
        juce::ValueTree row;
        std::string key; // see ListboxSorter::makeNameKey
        bool hasKey = false;
        mutable juce::String lowerName; // made when compared without a key
        int record = -1; // the entry that lists it in the current library

        /** Natural order, ignoring case. */
        bool operator<(const NameSlot& other) const;
    };

    /** The tags of one column, numbered in the order they were met in the current library. */
    struct TagTable
    {
        void clear();
        int idOf (const juce::String& tag);
        int find (const juce::String& tag) const;

        std::vector<juce::String> names;
        TextIndex ids;
    };

    /** What the filters read of one library entry, taken once per library. */
    struct Record
    {
        juce::ValueTree entry;
        NameSlot* slot = nullptr; // null when not listed: no name, or a repeat of an earlier one
        int collection = 0;
        int category = 0;
        int firstTag = 0; // into tagIds: the types, then the timbres
        int numTypes = 0;
        int numTimbres = 0;
        int namePosition = 0; // in nameOrder, when listed
    };

    using Stage = std::vector<int>; // indices into records

    /** Drops a name the library no longer holds. */
    void forget (NameSlot& slot);
    void columnChanged (Column column);
    void rebuildFrom (Column column);
    Stage filterStage (const Stage& input, Column column) const;
    juce::StringArray collectTags (const Stage& input, Column column) const;
    void rebuildPatchList();
    juce::StringArray storedNames (Column column) const;

    std::shared_ptr<juce::ValueTree> guiProperties;
    std::shared_ptr<juce::ValueTree> perUserState;
    std::array<std::unique_ptr<FilterColumnModel>, numFilterColumns> columns;
    std::array<Stage, numFilterColumns> stages;
    juce::ValueTree libraryTree;
    std::vector<Record> records;
    std::vector<int> tagIds;
    std::array<TagTable, numFilterColumns> tags;
    TextIndex slotsByName;
    std::vector<std::unique_ptr<NameSlot>> slotStore;
    std::vector<int> freeSlots;
    std::vector<NameSlot*> nameOrder; // the listed names in natural order, ties in library order
    std::vector<int> recordsByName; // the records of nameOrder, read without visiting the names
    Stage library;
    bool typesAnd = false;
    bool timbresAnd = false;
    juce::String searchBoxText;
    int sortId = 4;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryFilterModel)
};
