#pragma once

#include <juce_core/juce_core.h>

/** Holds a per-user file (the library file, props.xml) for one read, merge and write, against
    other instances in this process and in others (two tracks of one song, two hosts): an
    exclusive lock on the folder that holds the file, taken by every instance before it reads
    what it merges and let go after the new file is in place, so that no write falls between
    another's read and its write. Where the path is a link, the folder is that of the file the
    link leads to (see writtenFileFor). The folder must exist to be locked. A lock held too
    long (a writer that hangs) is waited for a bounded while; the write then goes on without
    it, as a write before locks did.
*/
class StoredFileLock
{
public:
    explicit StoredFileLock (const juce::File& file);
    ~StoredFileLock();

    bool isHeld() const noexcept { return descriptor >= 0; }

    /** Makes the folder that holds the file, and the folders above it, where they are missing:
        true when it is there after. Another instance making the same folders at the same
        moment is no failure; a plain create gives up at the first folder the other made first
        and leaves the rest unmade, so that the write after it would go on unlocked.
        @param whyNot  when given, set to the system's reason when a folder cannot be made */
    static bool createFolderFor (const juce::File& file, juce::String* whyNot = nullptr);

    /** The file a write to `file` replaces: the file the links at the end of the path lead to,
        one after another (a link to nothing yet leads to the file its first write makes), or
        the path itself when it is no link. Writes fill their temporary file beside it, as a
        rename replaces only on its own file system and replacing the link would cut the
        user's link (a library kept in a synced folder); the lock is on its folder, so that
        the lock covers those temporary files and instances naming the file through different
        links wait for each other. */
    static juce::File writtenFileFor (const juce::File& file);

    /** How long a lock another instance holds is waited for. */
    static constexpr int waitMs = 3000;

private:
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (StoredFileLock)
};
