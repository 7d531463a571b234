#pragma once

#include <juce_core/juce_core.h>

/** The word a start-up gives when it could not use its files: which files (or which patch
    folder) could not be used, which patch plays instead, and where the copy of a patch library
    that had to be rebuilt is kept. */
namespace StartUpNotice
{
/** How the notice names a file: a patch folder by its full path, a patch file by its name. */
juce::String describe (const juce::File& file, bool isPatchFolder);

/** That the patch library could not be used and was rebuilt, naming the copy of the old one by
    its full path; without a copy (none could be written) the rebuilt one is not saved. */
juce::String describeRebuiltLibrary (const juce::File& keptCopy);

/** That the patch library holds only part of these folders (full paths), which hold too many
    files to be read at once, and that the rest follows; empty for none. */
juce::String describeIndexedInPart (const juce::StringArray& folders);

/** Empty when nothing was unusable, no library was rebuilt and nothing is indexed in part; a
    built-in patch is called so. Without a patch playing (another has replaced it since) the
    notice names only what could not be used. The word on a rebuilt library, when there is
    one, comes first, the word on folders indexed in part last. */
juce::String compose (const juce::StringArray& unusable,
                      const juce::String& playing,
                      bool builtIn,
                      const juce::String& rebuiltLibrary = {},
                      const juce::String& indexedInPart = {});
} // namespace StartUpNotice
