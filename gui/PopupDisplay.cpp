/*
 * Opens the menu using this display's look-and-feel and item height; the float height is truncated
 * to an integer.
 */
#include "gui/PopupDisplay.h"

namespace zandrel::gui
{
void PopupDisplay::showPopupMenu (std::function<void (int)> callback)
{
    menu.setLookAndFeel (&getLookAndFeel());
    const auto options = juce::PopupMenu::Options().withStandardItemHeight ((int) menuItemHeight);
    menu.showMenuAsync (options, std::move (callback));
}
} // namespace zandrel::gui
