/*
 * Keeps the patch directory list in order: rows 0 and 1 are fixed slots that become empty rather
 * than vanish, and rows from 2 on are extras that are appended and removed. Adding, replacing and
 * resetting all run the overlap check, which looks for a listed folder equal to, inside or around
 * the new one. That check skips empty slots and an excepted row.
 */
#include "browser/DirectoryListRules.h"

namespace DirectoryListRules
{
int findOverlappingRow (const juce::Array<juce::File>& directories, const juce::File& dir, int except)
{
    for (int i = 0; i < directories.size(); ++i)
    {
        const auto& listed = directories.getReference (i);

        if (i == except || listed.getFullPathName().isEmpty())
            continue;

        if (listed == dir || dir.isAChildOf (listed) || listed.isAChildOf (dir))
            return i;
    }

    return -1;
}

bool overlapsListed (const juce::Array<juce::File>& directories, const juce::File& dir, int except)
{
    return findOverlappingRow (directories, dir, except) >= 0;
}

Outcome addDirectory (juce::Array<juce::File>& directories, const juce::File& dir)
{
    // An exact match is tested first, so adding a folder that is already listed is ignored rather
    // than refused by the overlap test.
    if (directories.contains (dir))
        return Outcome::ignored;

    if (dir.getFullPathName().isEmpty() || overlapsListed (directories, dir))
        return Outcome::refused;

    directories.add (dir);
    return Outcome::added;
}

Outcome insertDirectory (juce::Array<juce::File>& directories, const juce::File& dir, int selectedRow)
{
    // Rows 2 and up are extras, so a selection there appends; a selection of 0 or 1 replaces that
    // slot when it exists, and -1 appends.
    if (selectedRow >= 2)
        return addDirectory (directories, dir);

    const auto replacing = juce::isPositiveAndBelow (selectedRow, directories.size());

    // The row being replaced is left out of the check, so a slot may take a folder inside its own
    // old folder.
    if (dir.getFullPathName().isEmpty() || overlapsListed (directories, dir, replacing ? selectedRow : -1))
        return Outcome::refused;

    if (replacing)
        directories.set (selectedRow, dir);
    else
        directories.add (dir);

    return Outcome::added;
}

bool replacesListedFolder (const juce::Array<juce::File>& directories, int selectedRow)
{
    return (selectedRow == 0 || selectedRow == 1) && selectedRow < directories.size()
        && directories.getReference (selectedRow).getFullPathName().isNotEmpty();
}

void removeRow (juce::Array<juce::File>& directories, int row)
{
    // Rows 0 and 1 are blanked in place so that the rows after them keep their numbers and labels.
    if (row >= 2 && row < directories.size())
        directories.remove (row);
    else if (row == 0 || row == 1)
        if (row < directories.size())
            directories.set (row, juce::File());
}

ResetOverlap reset (juce::Array<juce::File>& directories, const juce::Array<juce::File>& defaults)
{
    // Works on a copy so the list is left untouched when a default is refused; a list shorter than
    // two rows grows to two, with missing defaults becoming empty slots.
    auto after = directories;

    for (int i = 0; i < 2; ++i)
    {
        const auto value = i < defaults.size() ? defaults[i] : juce::File();

        if (i < after.size())
            after.set (i, value);
        else
            after.add (value);
    }

    // Only a row that changes is checked: one that keeps its folder adds no overlap.
    for (int i = 0; i < 2; ++i)
    {
        const auto& restored = after.getReference (i);

        if (restored.getFullPathName().isEmpty() || (i < directories.size() && directories.getReference (i) == restored))
            continue;

        if (const auto row = findOverlappingRow (after, restored, i); row >= 0)
            return { i, after[row] };
    }

    directories = std::move (after);
    return {};
}

bool differs (const juce::Array<juce::File>& now, const juce::Array<juce::File>& atOpen)
{
    return now != atOpen;
}

juce::String rowText (const juce::Array<juce::File>& directories, int row, bool selected)
{
    if (! juce::isPositiveAndBelow (row, directories.size()))
        return {};

    return rowLabel (row) + "|  " + directories[row].getFullPathName() + (selected ? "   [EDIT]" : "");
}

juce::String rowLabel (int row)
{
    return row == 0 ? juce::String ("Factory Directory")
        : row == 1  ? juce::String ("User Directory")
                    : "Extra Directory " + juce::String (row - 1);
}
} // namespace DirectoryListRules
