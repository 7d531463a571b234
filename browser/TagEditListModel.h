#pragma once

#include "browser/ListSelection.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

/** One tag list of the save panel without its display: "NO TAG" and the tags the library's
    patches use, the rows' `selected` flags mirrored from the list's selection (which the save
    panel turns into the form), and the names selected before a rebuild so they can be chosen
    again. Types and Timbres take up to ten tags.

    The list's selection drives it: the list reports each change to selectedRowsChanged.
    Message thread only. */
class TagEditListModel
{
public:
    explicit TagEditListModel (const juce::Identifier& treeType, juce::StringArray factoryCollectionOrder = {});

    void setSelection (ListSelection* listSelection) { selection = listSelection; }

    int getNumRows() const { return dataTree.getNumChildren(); }
    juce::String getRowName (int row) const;
    /** The row of a tag, or -1. */
    int findRow (const juce::String& name) const;

    /** Rebuilds the rows from the library entries' `key` (or `key0` ... `key9`), keeping the
        selected names for updatePaintedRows. Empty tags and "Init" never become rows. */
    void setDataList (const juce::ValueTree& library, const juce::String& key, bool multiKey);

    /** Adds rows for tags that no library entry has (a form's own), selecting none. */
    void addRowsQuietly (const juce::StringArray& tags);

    /** Collections in factory order, then by name; other lists by name; "NO TAG" first. */
    void sortData();

    void setToNoTag();
    /** Deselects every row (the rows' flags follow as for a click). */
    void clearSelection();
    void setToValue (int row, bool deselectOthersFirst);

    /** The list's report of a selection change. */
    void selectedRowsChanged (int lastRow);

    /** After a click: a command-click that left nothing selected brings "NO TAG" back. */
    void rowClicked (int row, juce::ModifierKeys modifiers);

    /** What the list's asynchronous refresh does first: "NO TAG" when nothing is selected. */
    void ensureSelection();

    /** Selects the rows named before the last rebuild, without marking them. */
    void updatePaintedRows();

    /** Selects a row without marking it (showing a patch's tags). */
    void selectQuietly (int row);

    /** A new tag as it will be stored: trimmed; empty when refused (blank, a comma, or a name
        the lists reserve: "NO TAG", "ALL", "Init"). */
    static juce::String checkNewTag (const juce::String& typed);

    /** Whether one more tag may be picked: always, unless the list takes ten at most and ten
        are picked. */
    bool canPickAnother() const;

    /** Adds a checked tag as a row and selects it. @returns false, adding nothing, when it
        already existed or when no other tag may be picked (see canPickAnother) */
    bool addTag (const juce::String& tag);

    /** Why a typed tag was not added to a list holding ten picked tags (`tagsName`, as
        "types"), for the user. */
    static juce::String tooManyTagsMessage (const juce::String& tagsName, const juce::String& tag);

    /** Asked to post the list's asynchronous refresh. */
    std::function<void()> onRefreshNeeded;

    static constexpr int maxSelections = 10;
    static const juce::Identifier noTagID;

    juce::ValueTree dataTree;
    juce::StringArray factoryOrder;
    bool limitSelections = false;
    bool isRestoringSelection = false;
    juce::StringArray rememberedSelection { juce::String() };

private:
    void doRowSelected (int lastRow);
    void markRows();
    void refresh();
    int numPickedTags() const;

    ListSelection* selection = nullptr;
    /** The list's selection as last reported within the limit: what a change that picks too
        many goes back to. */
    juce::SparseSet<int> acceptedRows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagEditListModel)
};
