/*
 * Imitates a list box's row selection without any display. Selected rows live in a SparseSet, the
 * row count is cached in totalItems, and lastRowSelected names the row last reported. Every public
 * change goes through selectRowInternal, deselectRow or deselectAllRows. Each of these calls
 * onChanged right after it changes the set, so a callback that selects again re-enters with the
 * state already updated.
 */
#pragma once

#include "browser/ListSelection.h"

#include <functional>
#include <limits>

namespace vellix::test
{
/** A list selection without a display that reports changes as a juce::ListBox does: the
    same conditions, the same `lastRow`, at the same moment (re-entrant reports included).
    A contract test runs one script against this and a real list box. */
class FakeListSelection final : public ListSelection
{
public:
    FakeListSelection (std::function<int()> numRows, std::function<void (int)> selectedRowsChanged, bool multiple)
        : getNumRows (std::move (numRows))
        , onChanged (std::move (selectedRowsChanged))
        , multipleSelection (multiple)
    {
    }

    void updateContent() override
    {
        // The row count is only refreshed here. Until this runs, selectRowInternal judges rows
        // against the old count.
        totalItems = getNumRows();

        // The set is kept sorted, so its last element is the highest selected row. Example: with
        // {2, 7} selected and a new count of 5, rows from 5 up are dropped, leaving {2}, and 2 is
        // reported.
        if (selected.size() > 0 && selected[selected.size() - 1] >= totalItems)
        {
            selected.removeRange ({ totalItems, std::numeric_limits<int>::max() });
            lastRowSelected = getSelectedRow (0);
            onChanged (lastRowSelected);
        }
    }

    void selectRow (int row, bool deselectOthersFirst) override { selectRowInternal (row, deselectOthersFirst); }

    void deselectRow (int row) override
    {
        if (selected.contains (row))
        {
            selected.removeRange ({ row, row + 1 });

            // Moves to the lowest row still selected, or -1 when none are left.
            if (row == lastRowSelected)
                lastRowSelected = getSelectedRow (0);

            onChanged (lastRowSelected);
        }
    }

    void deselectAllRows() override
    {
        if (! selected.isEmpty())
        {
            selected.clear();
            lastRowSelected = -1;
            onChanged (lastRowSelected);
        }
    }

    void flipRowSelection (int row) override
    {
        if (isRowSelected (row))
            deselectRow (row);
        else
            selectRowInternal (row, false);
    }

    void selectRangeOfRows (int firstRow, int lastRow) override
    {
        if (multipleSelection && firstRow != lastRow)
        {
            // Both ends are clamped to 0..count-1. With no rows the upper limit is raised to 0.
            const auto numRows = totalItems - 1;
            firstRow = juce::jlimit (0, juce::jmax (0, numRows), firstRow);
            lastRow = juce::jlimit (0, juce::jmax (0, numRows), lastRow);
            selected.addRange ({ juce::jmin (firstRow, lastRow), juce::jmax (firstRow, lastRow) + 1 });
            // The target row is removed so that selectRowInternal finds it unselected and reports
            // it. Example: 2 to 5 adds rows 2 to 5, drops 5, then selects 5 and reports 5.
            selected.removeRange ({ lastRow, lastRow + 1 });
        }

        selectRowInternal (lastRow, false);
    }

    void selectRowsBasedOnModifierKeys (int row, juce::ModifierKeys mods, bool isMouseUpEvent) override
    {
        // With multiple selection, command flips the row and shift extends from the last selected
        // row. Otherwise a popup click on a selected row changes nothing. A mouse-down on a
        // selected row keeps the other rows; the mouse-up then selects that row alone.
        if (multipleSelection && mods.isCommandDown())
            flipRowSelection (row);
        else if (multipleSelection && mods.isShiftDown() && lastRowSelected >= 0)
            selectRangeOfRows (lastRowSelected, row);
        else if (! mods.isPopupMenu() || ! isRowSelected (row))
            selectRowInternal (row, ! (multipleSelection && ! isMouseUpEvent && isRowSelected (row)));
    }

    juce::SparseSet<int> getSelectedRows() const override { return selected; }
    bool isRowSelected (int row) const override { return selected.contains (row); }
    int getNumSelectedRows() const override { return selected.size(); }

    int getSelectedRow (int index) const override
    {
        return juce::isPositiveAndBelow (index, selected.size()) ? selected[index] : -1;
    }

    // Gives -1 whenever the remembered row is not in the set.
    int getLastRowSelected() const override { return isRowSelected (lastRowSelected) ? lastRowSelected : -1; }

private:
    void selectRowInternal (int row, bool deselectOthersFirst)
    {
        if (! multipleSelection)
            deselectOthersFirst = true;

        // Reselecting a selected row changes nothing and reports nothing, unless others must be
        // cleared and more than one row is selected.
        if (! isRowSelected (row) || (deselectOthersFirst && getNumSelectedRows() > 1))
        {
            if (juce::isPositiveAndBelow (row, totalItems))
            {
                if (deselectOthersFirst)
                    selected.clear();

                selected.addRange ({ row, row + 1 });
                lastRowSelected = row;
                onChanged (row);
            }
            else if (deselectOthersFirst)
            {
                deselectAllRows();
            }
        }
    }

    std::function<int()> getNumRows;
    std::function<void (int)> onChanged;
    bool multipleSelection;
    juce::SparseSet<int> selected;
    int totalItems = 0;
    // -1 means no row has been selected.
    int lastRowSelected = -1;
};
} // namespace vellix::test
