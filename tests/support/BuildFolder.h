#pragma once

#include <juce_core/juce_core.h>

namespace vellix::test
{
/** The build tree: the folder above the test binary that holds CMakeCache.txt. */
inline juce::File buildFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();

    while (folder != folder.getParentDirectory() && ! folder.getChildFile ("CMakeCache.txt").existsAsFile())
        folder = folder.getParentDirectory();

    return folder;
}

/** Where the tests leave the pictures they paint, for a person to look at. */
inline juce::File screenshotFolder() { return buildFolder().getChildFile ("screenshots"); }
} // namespace vellix::test
