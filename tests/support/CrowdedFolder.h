#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <unistd.h>

namespace vellix::test
{
/** Fills a folder with more small empty files than a walk in the background meets at once
    (60,000, none of them a patch file), named so that they come before a subfolder named
    "zz ..." in any walk: first by name, and before the subfolders of the folder they share.
    @returns false when they could not all be made */
inline bool crowdFolder (const juce::File& folder, int count = 60000)
{
    if (! folder.createDirectory().wasOk())
        return false;

    const auto prefix = juce::File::addTrailingSeparator (folder.getFullPathName()) + "a";

    for (int i = 0; i < count; ++i)
    {
        const auto handle = open ((prefix + juce::String (i).paddedLeft ('0', 5) + ".txt").toRawUTF8(), O_CREAT | O_WRONLY | O_EXCL, 0644);

        if (handle < 0)
            return false;

        close (handle);
    }

    return true;
}
} // namespace vellix::test
