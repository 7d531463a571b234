#include "browser/TransformablePopup.h"

TransformablePopup::~TransformablePopup()
{
    juce::PopupMenu::dismissAllActiveMenus();
    menu.setLookAndFeel (nullptr);
}

static bool hasRealItem (const juce::PopupMenu& menu)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (! it.getItem().isSeparator)
            return true;

    return false;
}

void TransformablePopup::applyTicks()
{
    if (currentItemId <= 0 || ! hasRealItem (menu))
        return;

    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        auto& item = it.getItem();

        if (item.itemID != 0)
            item.isTicked = item.itemID == currentItemId;
    }
}

void TransformablePopup::showPopupMenu (std::function<void (int)> callback, juce::Component* component)
{
    applyTicks();
    menu.setLookAndFeel (component != nullptr ? &component->getLookAndFeel() : nullptr);
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withStandardItemHeight (getShownItemHeight())
                            .withTargetScreenArea (areaBesidePointer (juce::Desktop::getMousePosition())),
                        [callback = std::move (callback)] (int result)
                        {
                            if (callback != nullptr)
                                callback (result);
                        });
}

juce::Rectangle<int> TransformablePopup::areaBesidePointer (juce::Point<int> pointer)
{
    // A menu opening right at the pointer has its first item under it: highlighted at once,
    // and chosen by a release that only meant to open the menu. The menu opens a few pixels
    // to the right of and below this area's corner instead.
    constexpr int gap = 4;
    return { pointer.x + gap, pointer.y, 1, gap };
}

float TransformablePopup::itemHeightFor (const juce::AffineTransform& transform, float fontMultiplier)
{
    return juce::Point<float> (50.0f, 50.0f).transformedBy (transform).y * fontMultiplier;
}

void TransformablePopup::addItem (int itemId, const juce::String& text, std::function<void()> action)
{
    juce::PopupMenu::Item item (text);
    item.itemID = itemId;
    item.action = std::move (action);
    menu.addItem (std::move (item));
}
