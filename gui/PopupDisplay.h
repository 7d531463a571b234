#pragma once

#include "gui/Display.h"

#include <functional>

namespace zandrel::gui
{
/** A value display with a menu of values; subclasses fill the menu and open it on a
    right-click or command-click. */
class PopupDisplay : public Display
{
public:
    PopupDisplay() = default;

    /** Opens the menu asynchronously; the callback gets the chosen item's id (0 when dismissed). */
    void showPopupMenu (std::function<void (int)> callback);

    juce::PopupMenu menu;
    float menuItemHeight = 30.0f;
};
} // namespace zandrel::gui
