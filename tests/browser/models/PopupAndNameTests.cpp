/*
 * Checks how TransformablePopup's applyTicks sets the tick marks of its menu, sub-menus included,
 * and which names VOReze_UPB_List::checkCollectionName refuses. A name is refused when the check
 * returns a non-empty string.
 */
#include "browser/TransformablePopup.h"
#include "browser/VOReze_UPB_List.h"

#include <gtest/gtest.h>

namespace
{
// Collects each item's tick in menu order, sub-menus included, and skips entries with itemID 0
// such as separators.
std::vector<bool> ticks (const juce::PopupMenu& menu)
{
    std::vector<bool> result;

    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID != 0)
            result.push_back (it.getItem().isTicked);

    return result;
}
} // namespace

TEST (TransformablePopup, TicksTheCurrentItemOnlyWhenThereIsOne)
{
    struct Case
    {
        int current;
        std::vector<bool> expected; // items 1, 2, 3 and 4 (in a sub-menu); item 2 starts ticked
    };

    // Current id 0 leaves item 2's tick as it was, 3 and 4 move the tick, and 9 matches no item
    // and clears every tick.
    const Case cases[] = {
        { 0, { false, true, false, false } },
        { 3, { false, false, true, false } },
        { 4, { false, false, false, true } },
        { 9, { false, false, false, false } },
    };

    for (const auto& c : cases)
    {
        TransformablePopup popup;
        popup.addItem (1, "A - Z", [] {});
        popup.addItem (2, "Z - A", [] {});
        popup.menu.addSeparator();
        popup.addItem (3, "Favourites", [] {});
        juce::PopupMenu sub;
        sub.addItem (4, "Alpha Patches");
        popup.menu.addSubMenu ("More", sub);

        for (juce::PopupMenu::MenuItemIterator it (popup.menu, true); it.next();)
            it.getItem().isTicked = it.getItem().itemID == 2;

        popup.currentItemId = c.current;
        popup.applyTicks();
        EXPECT_EQ (ticks (popup.menu), c.expected) << c.current;
    }

    // A menu holding only a separator still goes through applyTicks, and a height of 52.5 is shown
    // as 52.
    TransformablePopup separators;
    separators.menu.addSeparator();
    separators.currentItemId = 1;
    separators.applyTicks();
    separators.itemHeight = 52.5f;
    EXPECT_EQ (separators.getShownItemHeight(), 52);
}

TEST (CollectionRename, NamesAreTrimmedAndReservedOrUnchangedNamesRefused)
{
    struct Case
    {
        const char* name;
        bool refused;
    };

    // Names are trimmed before the check. Reserved names and the current name must match exactly,
    // so "all" and "old" pass.
    const Case cases[] = {
        { "Keys", false }, { "  Keys  ", false }, { "", true }, { "   ", true }, { "ALL", true }, { "Init", true }, { "NO TAG", true }, { " Init ", true }, { "all", false }, // only the exact reserved rows are refused
        { "Old", true }, { " Old ", true }, { "old", false }, // its own name, exactly
    };

    for (const auto& c : cases)
        EXPECT_EQ (VOReze_UPB_List::checkCollectionName (c.name, "Old").isNotEmpty(), c.refused) << "'" << c.name << "'";
}
