#pragma once

#include <juce_core/juce_core.h>

/** Where the patch library keeps its files, below one root folder: the factory patches, the
    user's patches beside them and the metadata library file. Plain path arithmetic, so that
    tests can use a temporary root. */
namespace PatchLibraryPaths
{
/** The per-user data folder of the product ($XDG_DATA_HOME/Zandrel/Vellix on Linux). */
juce::File getDefaultRoot();

juce::File getFactoryPatchFolder (const juce::File& root);
juce::File getUserPatchFolder (const juce::File& root);
juce::File getLibraryFile (const juce::File& root);

/** Factory, then User: the default patch directories. */
juce::Array<juce::File> getDefaultDirectories (const juce::File& root);
} // namespace PatchLibraryPaths
