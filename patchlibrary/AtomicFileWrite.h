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
/** When a written file is pushed to the disk. */
enum class Sync
{
    now, // before the write returns: a single file's write
    byCaller // the caller pushes a batch of files at once (see PatchWriteBatch) before it renames any
};

/** The file a write to `file` replaces: the file the links at the end of the path lead to,
    one after another (a link to nothing yet leads to the file its first write makes), or the
    path itself when it is no link. Replacing the link itself would cut the user's link, and a
    link's ".." is taken where the link really lies, as the system takes it. */
juce::File fileToReplace (const juce::File& file);

/** Writes every byte into the temporary file (created, or emptied), pushes it to the disk
    unless the caller does, and closes it. The file takes the permission bits, and where the
    system lets it the owner and group, of the target it will replace, so that a private file
    stays private; a new file is created as the framework creates files (0644 less the umask).
    A short write goes on until the system takes the rest or says why it cannot.
    @returns true only when all of it is there; else false with `whyNot` set */
bool writeWhole (const juce::TemporaryFile& temporary, const void* data, size_t numBytes, juce::String& whyNot,
                 Sync sync = Sync::now);

/** Moves the temporary file over its target.
    @returns true when the target holds it; else false with `whyNot` set */
bool replaceTarget (const juce::TemporaryFile& temporary, juce::String& whyNot);

/** Pushes a written, closed file to the disk.
    @returns false with `whyNot` set when the system says its data may not be there */
bool syncFile (const juce::File& file, juce::String& whyNot);

/** Pushes everything written to the file system that holds the open folder `folderDescriptor`
    to the disk, at once. Where the system reports write-back errors of that file system (Linux
    5.8 on), an error met since the descriptor was opened fails it.
    @returns false with `whyNot` set when it failed or the system has no such call */
bool syncFileSystem (int folderDescriptor, juce::String& whyNot);

/** Pushes a folder's entries (names that renames gave) to the disk; true when it did. */
bool syncFolder (const juce::File& folder);

/** How often this process has asked the system to push files, folders or file systems to the
    disk, across threads: what a batch of writes saves shows here. */
juce::int64 syncCalls() noexcept;

/** The system's words for an error number, for a write refused before any call was made
    (a folder where the file goes: EISDIR) in the words the call would have given. */
juce::String systemText (int errorNumber);
} // namespace AtomicFileWrite
