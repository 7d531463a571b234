#include "patchlibrary/PatchLibraryPaths.h"

#include "plugin/Paths.h"

namespace PatchLibraryPaths
{
juce::File getDefaultRoot()
{
    return Paths::getFactoryDataFolder();
}

// Siblings, not nested: a folder inside another would be scanned twice and its patches
// reported as duplicates of themselves.
juce::File getFactoryPatchFolder (const juce::File& root)
{
    return root.getChildFile ("Patches");
}

juce::File getUserPatchFolder (const juce::File& root)
{
    return root.getChildFile ("User Patches");
}

juce::File getLibraryFile (const juce::File& root)
{
    return root.getChildFile ("UPB_md_lib.xml");
}

juce::Array<juce::File> getDefaultDirectories (const juce::File& root)
{
    return { getFactoryPatchFolder (root), getUserPatchFolder (root) };
}
} // namespace PatchLibraryPaths
