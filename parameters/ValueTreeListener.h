#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace zandrel
{
/** Forwards a value tree's notifications to std::function members, so that a class can
    follow a tree without deriving from juce::ValueTree::Listener itself.
*/
class ValueTreeListener : public juce::ValueTree::Listener
{
public:
    ValueTreeListener() = default;

    ~ValueTreeListener() override
    {
        if (tree != nullptr)
            tree->removeListener (this);
    }

    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property) override
    {
        if (onPropertyChanged)
            onPropertyChanged (changedTree, property);
    }

    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
    {
        if (onChildAdded)
            onChildAdded (parent, child);
    }

    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int formerIndex) override
    {
        if (onChildRemoved)
            onChildRemoved (parent, child, formerIndex);
    }

    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree&) override {}

    std::function<void (juce::ValueTree&, const juce::Identifier&)> onPropertyChanged;
    std::function<void (juce::ValueTree&, juce::ValueTree&)> onChildAdded;
    std::function<void (juce::ValueTree&, juce::ValueTree&, int)> onChildRemoved;

    /** The tree the owner registered this listener with (not owned); it must outlive the listener. */
    juce::ValueTree* tree = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE (ValueTreeListener)
};
} // namespace zandrel
