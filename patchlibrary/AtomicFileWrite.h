#pragma once

#include <juce_core/juce_core.h>

/** The two steps of an atomic write of a file the user owns (a patch, the library, the
    settings): the bytes into a temporary file beside it, then that file over the target. Each
    step that fails says why in the system's words, the error of the very call that failed
    ("No space left on device", "File too large"), taken as it failed, so that whoever tells the
    user carries it as data.
*/
namespace AtomicFileWrite
{
/** Writes every byte into `file` (created, or emptied), pushes it to the disk and closes it.
    A short write goes on until the system takes the rest or says why it cannot.
    @returns true only when all of it is there; else false with `whyNot` set */
bool writeWhole (const juce::File& file, const void* data, size_t numBytes, juce::String& whyNot);

/** Moves the temporary file over its target.
    @returns true when the target holds it; else false with `whyNot` set */
bool replaceTarget (const juce::TemporaryFile& temporary, juce::String& whyNot);

/** The system's words for an error number, for a write refused before any call was made
    (a folder where the file goes: EISDIR) in the words the call would have given. */
juce::String systemText (int errorNumber);
} // namespace AtomicFileWrite
