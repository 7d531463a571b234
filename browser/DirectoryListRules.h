#pragma once

#include <juce_core/juce_core.h>

/** The add-collection menu's rules for the list of patch directories (0 factory, 1 user,
    2 and up extra), without a display. Paths compare as the file system does (on Linux two
    folders differing only in letter case are two folders), and a folder that contains a
    listed one is refused like one inside it: overlapping folders would be scanned twice. */
namespace DirectoryListRules
{
enum class Outcome
{
    added,
    ignored, // already listed
    refused // inside, or containing, a listed directory
};

/** Whether `dir` is a listed directory, lies inside one, or contains one. Empty entries (a
    removed factory or user row) are skipped; `except` is a row to leave out (one being
    replaced). */
bool overlapsListed (const juce::Array<juce::File>& directories, const juce::File& dir, int except = -1);

/** The first row overlapping `dir` as overlapsListed finds it; -1 when none does. */
int findOverlappingRow (const juce::Array<juce::File>& directories, const juce::File& dir, int except = -1);

/** Appends an extra directory. */
Outcome addDirectory (juce::Array<juce::File>& directories, const juce::File& dir);

/** The add button's choice: with an extra row selected, appends; with the factory or user
    row selected, replaces it; with none, appends. */
Outcome insertDirectory (juce::Array<juce::File>& directories, const juce::File& dir, int selectedRow);

/** Whether insertDirectory with this selection puts the folder in place of a listed one. */
bool replacesListedFolder (const juce::Array<juce::File>& directories, int selectedRow);

/** Removes the row: extra rows leave the list, factory and user rows become empty. */
void removeRow (juce::Array<juce::File>& directories, int row);

/** A default that a reset cannot put back: its row, and the listed directory it overlaps. */
struct ResetOverlap
{
    int row = -1; // -1: none
    juce::File listed;
};

/** Rows 0 and 1 back to the defaults; extra rows stay. A default that would overlap another
    listed directory (an extra folder inside the default User folder, say) is refused as adding
    it would be, since the inner folder would be scanned twice: the list stays as it is, and
    the overlap is returned. */
ResetOverlap reset (juce::Array<juce::File>& directories, const juce::Array<juce::File>& defaults);

/** A row's label: "Factory Directory", "User Directory" or "Extra Directory n". */
juce::String rowLabel (int row);

/** Whether the list differs from the one the menu opened with (count or any entry). */
bool differs (const juce::Array<juce::File>& now, const juce::Array<juce::File>& atOpen);

/** A row's text: label, a bar, two spaces, the path, and "   [EDIT]" when selected. */
juce::String rowText (const juce::Array<juce::File>& directories, int row, bool selected);
} // namespace DirectoryListRules
