#pragma once

#include <juce_core/juce_core.h>

namespace vellix::test
{
/** Folders linked into each other below `top`: `top` and each of `levels` folders kept in `store`
    hold two links to the next level, so a walk that took every path would meet 2^levels of them,
    and no file at all. */
inline bool makeLinkedFolders (const juce::File& top, const juce::File& store, int levels)
{
    auto folder = top;

    for (int level = 1; level <= levels; ++level)
    {
        const auto next = store.getChildFile ("Level " + juce::String (level));

        if (! folder.createDirectory() || ! next.createDirectory())
            return false;

        for (const auto* link : { "A", "B" })
            if (! next.createSymbolicLink (folder.getChildFile (link), false))
                return false;

        folder = next;
    }

    return true;
}
} // namespace vellix::test
