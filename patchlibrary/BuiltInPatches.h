#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Patches compiled into the plug-in, for a start whatever the files on disk hold. */
namespace BuiltInPatches
{
/** The factory Init patch, the very file installed with the factory patches (written by the
    patch generator from its source), as a `patch` tree. */
juce::ValueTree createInit();
} // namespace BuiltInPatches
