#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellix::test
{
/** The first descendant of the component with this name and type, depth first. */
template <typename Type = juce::Component>
Type* findComponent (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* typed = dynamic_cast<Type*> (child); typed != nullptr && child->getName() == name)
            return typed;

        if (auto* found = findComponent<Type> (*child, name))
            return found;
    }

    return nullptr;
}
} // namespace vellix::test
