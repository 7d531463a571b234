#pragma once

#include <juce_core/juce_core.h>

namespace vellix::test
{
/** The PARAM element with this id anywhere below e (a session's or a patch's XML), or null. */
inline const juce::XmlElement* findParamElement (const juce::XmlElement& e, const juce::String& id)
{
    if (e.hasTagName ("PARAM") && e.getStringAttribute ("id") == id)
        return &e;

    for (const auto* child : e.getChildIterator())
        if (const auto* found = findParamElement (*child, id))
            return found;

    return nullptr;
}
} // namespace vellix::test
