#pragma once

#include <juce_core/juce_core.h>

/** The word a start-up gives when it could not use its patch files: which files (or which
    patch folder) could not be used, and which patch plays instead. */
namespace StartUpNotice
{
/** How the notice names a file: a patch folder by its full path, a patch file by its name. */
juce::String describe (const juce::File& file, bool isPatchFolder);

/** Empty when nothing was unusable; a built-in patch is called so. Without a patch playing
    (another has replaced it since) the notice names only what could not be used. */
juce::String compose (const juce::StringArray& unusable, const juce::String& playing, bool builtIn);
} // namespace StartUpNotice
