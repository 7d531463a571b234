#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace vellix::bench
{
/** Settings and patch folders of the benchmark's own, never the user's: a fresh temporary
    folder the processor's settings and data paths point into, removed at the end. */
struct BenchFolders
{
    explicit BenchFolders (const juce::String& name)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, "", false))
    {
        ::setenv ("XDG_CONFIG_HOME", folder.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", folder.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    }

    ~BenchFolders() { folder.deleteRecursively(); }

    const juce::File folder;
};
} // namespace vellix::bench
