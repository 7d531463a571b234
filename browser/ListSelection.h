#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The selection of a list's rows, as the browser's list models drive and read it. The real
    one is a juce::ListBox (ListBoxSelection); tests use a scripted stand-in that reports
    changes in the same order, so that the models run without a display.

    Every change reports itself to the list's model (selectedRowsChanged) before the call
    returns, and a model may change the selection again from inside that report. */
class ListSelection
{
public:
    virtual ~ListSelection() = default;

    /** The number of rows has changed; rows beyond the new end leave the selection. */
    virtual void updateContent() = 0;
    virtual void selectRow (int row, bool deselectOthersFirst) = 0;
    virtual void deselectRow (int row) = 0;
    virtual void deselectAllRows() = 0;
    virtual void flipRowSelection (int row) = 0;
    virtual void selectRangeOfRows (int firstRow, int lastRow) = 0;
    /** What a click on a row does with these modifiers. */
    virtual void selectRowsBasedOnModifierKeys (int row, juce::ModifierKeys modifiers, bool isMouseUpEvent) = 0;

    virtual juce::SparseSet<int> getSelectedRows() const = 0;
    virtual bool isRowSelected (int row) const = 0;
    virtual int getNumSelectedRows() const = 0;
    virtual int getSelectedRow (int index) const = 0;
    /** The last row selected while it is still selected, else -1. */
    virtual int getLastRowSelected() const = 0;
};

/** The selection of a real list box. */
class ListBoxSelection final : public ListSelection
{
public:
    explicit ListBoxSelection (juce::ListBox& listToUse)
        : list (listToUse)
    {
    }

    void updateContent() override { list.updateContent(); }
    void selectRow (int row, bool deselectOthersFirst) override { list.selectRow (row, false, deselectOthersFirst); }
    void deselectRow (int row) override { list.deselectRow (row); }
    void deselectAllRows() override { list.deselectAllRows(); }
    void flipRowSelection (int row) override { list.flipRowSelection (row); }
    void selectRangeOfRows (int firstRow, int lastRow) override { list.selectRangeOfRows (firstRow, lastRow); }

    void selectRowsBasedOnModifierKeys (int row, juce::ModifierKeys modifiers, bool isMouseUpEvent) override
    {
        list.selectRowsBasedOnModifierKeys (row, modifiers, isMouseUpEvent);
    }

    juce::SparseSet<int> getSelectedRows() const override { return list.getSelectedRows(); }
    bool isRowSelected (int row) const override { return list.isRowSelected (row); }
    int getNumSelectedRows() const override { return list.getNumSelectedRows(); }
    int getSelectedRow (int index) const override { return list.getSelectedRow (index); }
    int getLastRowSelected() const override { return list.getLastRowSelected(); }

private:
    juce::ListBox& list;
};
