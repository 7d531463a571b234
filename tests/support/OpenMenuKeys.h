#pragma once

#include "MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellix::test
{
/** Waits for a menu to open, then picks its item at `index` (from 0) with the keys, as a user
    would. @returns false when no menu opened */
inline bool pickInOpenMenuWithKeys (int index)
{
    if (! pumpUntil ([]
                     { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }))
        return false;

    auto* menu = juce::ModalComponentManager::getInstance()->getModalComponent (0);

    for (int i = 0; i <= index; ++i)
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));

    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    return true;
}
} // namespace vellix::test
