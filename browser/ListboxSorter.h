#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string>

/** Orders of the browser's list rows. A row's text is the type of its tree; "ALL" heads every
    filter column. Names compare naturally and ignoring case, so "Pad 2" comes before "pad 10".

    The comparators suit juce::ValueTree::sort; RowKey carries what they read, so that a long
    list is sorted by sortRows with each row read once. */
namespace ListboxSorter
{
/** What an order reads of one row. */
struct RowKey
{
    juce::String lowerName;
    std::string nameKey; // see makeNameKey; compared in place of lowerName when both rows have one
    bool hasNameKey = false;
    bool isAll = false;
    bool hasColOrder = false;
    int colOrder = 0;
    bool hasAlpha = false;
    int alpha = 0;
    bool favourite = false;

    static RowKey of (const juce::ValueTree& row);
};

/** Natural order of two lower-case names: negative, zero or positive. */
int compareNames (const juce::String& lowerFirst, const juce::String& lowerSecond);

/** A key whose plain byte order is compareNames' order of the names in lower case (equal keys
    where it answers zero), so that a long list sorts with byte compares. Only names of ASCII
    characters have one: false for any other, which must be compared with compareNames. */
bool makeNameKey (const juce::String& name, std::string& key);

int compareAtoZ (const RowKey& first, const RowKey& second);
int compareZtoA (const RowKey& first, const RowKey& second);
int compareCollection (const RowKey& first, const RowKey& second);
int compareAlpha (const RowKey& first, const RowKey& second);
int compareFav (const RowKey& first, const RowKey& second);

/** The patch column's order for a sort id: 1 A-Z, 2 Z-A, 3 favourites, 4 alpha patches;
    null for any other id (the order is left as it is). */
using KeyComparison = int (*) (const RowKey&, const RowKey&);
KeyComparison forPatchSortId (int sortId);

/** Sorts the children of a tree into the order juce::ValueTree::sort gives with a comparator
    of `comparison`, and without undo (rows that compare equal end where it puts
    them), reading each row once and moving the rows in one pass: that sort reads both rows
    at every comparison and moves each row with a search. */
void sortRows (juce::ValueTree& rows, KeyComparison comparison);

/** Sorts the children of a tree by a patch sort id (see forPatchSortId), as sortRows does. */
void sortPatchRows (juce::ValueTree& rows, int sortId);
} // namespace ListboxSorter
