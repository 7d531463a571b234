/*
 * Shared helpers for the browser model tests. makeEntry builds one metadata entry, and rowNames
 * reads back the names of a tree whose children are typed by name. FilterHarness builds a
 * LibraryFilterModel and puts a FakeListSelection under each filter column. Tests drive the
 * harness through click and choose, which update the selection before the column hears of the
 * click, then read rows and patches back as name lists.
 */
#pragma once

#include "browser/LibraryFilterModel.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PerUserBrowserState.h"
#include "support/FakeListSelection.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace vellix::test
{
/** One library entry as the metadata library holds it. */
inline juce::ValueTree makeEntry (const juce::String& name,
                                  const juce::String& collection,
                                  const juce::String& category,
                                  const juce::StringArray& types = {},
                                  const juce::StringArray& timbres = {},
                                  bool favourite = false,
                                  int alpha = -1)
{
    // The path is derived from the name, so "Pad" gives "/patches/Pad.xml". The favourite flag is
    // stored as the string "1" or "0".
    juce::ValueTree entry (MdlChildID);
    entry.setProperty (nameID, name, nullptr);
    entry.setProperty (pathID, "/patches/" + name + ".xml", nullptr);
    entry.setProperty (collectionID, collection, nullptr);
    entry.setProperty (categoryID, category, nullptr);
    entry.setProperty (favID, favourite ? "1" : "0", nullptr);

    // Tags become numbered properties types0, types1 and so on, and likewise timbres0 onwards.
    // alphaID is set only for 0 or more, so the default -1 leaves the property absent.
    for (int i = 0; i < types.size(); ++i)
        entry.setProperty ("types" + juce::String (i), types[i], nullptr);

    for (int i = 0; i < timbres.size(); ++i)
        entry.setProperty ("timbres" + juce::String (i), timbres[i], nullptr);

    if (alpha >= 0)
        entry.setProperty (alphaID, alpha, nullptr);

    return entry;
}

inline juce::StringArray rowNames (const juce::ValueTree& tree)
{
    juce::StringArray names;

    for (const auto& child : tree)
        names.add (child.getType().toString());

    return names;
}

/** The filter model with a scripted selection under each column, as the panel wires it. */
struct FilterHarness
{
    // guiProperties and perUserState are declared before model, which is built from both, so they
    // must keep that order.
    explicit FilterHarness (std::shared_ptr<juce::ValueTree> gui = std::make_shared<juce::ValueTree> (PerUserBrowserState::createDefaultGuiProperties()),
                            std::shared_ptr<juce::ValueTree> perUser = std::make_shared<juce::ValueTree> (PerUserBrowserState::createDefaults ({})))
        : guiProperties (std::move (gui))
        , perUserState (std::move (perUser))
        , model (guiProperties, perUserState, { "Init" })
    {
        for (int c = 0; c < LibraryFilterModel::numFilterColumns; ++c)
        {
            auto& column = model.getColumn ((LibraryFilterModel::Column) c);
            // Each selection asks its column for the row count and passes changes back through
            // selectedRowsChanged. The lambdas hold references to columns owned by model, which
            // lives as long as the harness.
            selections[(size_t) c] = std::make_unique<FakeListSelection> (
                [&column]
                { return column.getNumRows(); },
                [&column] (int lastRow)
                { column.selectedRowsChanged (lastRow); },
                true);
            column.setSelection (selections[(size_t) c].get());
        }
    }

    FilterColumnModel& column (LibraryFilterModel::Column c) { return model.getColumn (c); }
    FakeListSelection& selection (LibraryFilterModel::Column c) { return *selections[(size_t) c]; }

    /** A click on the row of a tag, with the list's own rules and the column's. */
    void click (LibraryFilterModel::Column c, const juce::String& name, juce::ModifierKeys mods = {})
    {
        const auto row = column (c).findRow (name);
        ASSERT_GE (row, 0) << name;
        // The list selection is updated first, so rowClicked sees the rows this click already
        // selected.
        selection (c).selectRowsBasedOnModifierKeys (row, mods, false);
        column (c).rowClicked (row, mods);
    }

    /** Chooses tags in a column the way a user does: a click, then command-clicks. */
    void choose (LibraryFilterModel::Column c, const juce::StringArray& names)
    {
        // The first name is a plain click that replaces the selection; the rest are command-clicks
        // that add to it.
        for (int i = 0; i < names.size(); ++i)
            click (c, names[i], i == 0 ? juce::ModifierKeys() : juce::ModifierKeys (juce::ModifierKeys::commandModifier));
    }

    juce::StringArray rows (LibraryFilterModel::Column c) { return rowNames (column (c).dataTree); }
    juce::StringArray patches() const { return rowNames (model.patchTree); }

    std::shared_ptr<juce::ValueTree> guiProperties;
    std::shared_ptr<juce::ValueTree> perUserState;
    LibraryFilterModel model;
    std::array<std::unique_ptr<FakeListSelection>, LibraryFilterModel::numFilterColumns> selections;
};
} // namespace vellix::test
