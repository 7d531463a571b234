#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Holds one of the browser's popup menus with the item height it is shown at (which follows
    the browser's font size) and the id of the item to tick. Owned by value; a menu still
    open when its owner goes is dismissed first, so no menu calls into a dead owner. */
class TransformablePopup
{
public:
    TransformablePopup() = default;
    ~TransformablePopup();

    /** Shows the menu next to the mouse, asynchronously; the callback gets the chosen id, or 0 when
        the menu was dismissed. The component lends its look-and-feel. */
    void showPopupMenu (std::function<void (int)> callback, juce::Component* component);

    /** Ticks the item whose id is currentItemId and unticks every other item with an id;
        nothing changes while currentItemId is 0 or the menu has no real item. */
    void applyTicks();

    /** The screen area a menu is shown against: beside the pointer, so that no item lies
        under it when the menu opens. */
    static juce::Rectangle<int> areaBesidePointer (juce::Point<int> pointer);

    /** The item height the menu is shown with. */
    int getShownItemHeight() const noexcept { return (int) itemHeight; }

    /** The browser's popup item height: the y of (50, 50) under the transform, times the
        font multiplier. */
    static float itemHeightFor (const juce::AffineTransform& transform, float fontMultiplier);

    /** Appends an item with an id and its own action. */
    void addItem (int itemId, const juce::String& text, std::function<void()> action);

    juce::PopupMenu menu;
    float itemHeight = 30.0f;
    int currentItemId = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (TransformablePopup)
};
