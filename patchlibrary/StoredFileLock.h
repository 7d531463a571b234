#pragma once

#include <juce_core/juce_core.h>

/** Holds a per-user file (the library file, props.xml) for one read, merge and write, against
    other instances in this process and in others (two tracks of one song, two hosts): an
    exclusive lock on the folder that holds the file, taken by every instance before it reads
    what it merges and let go after the new file is in place, so that no write falls between
    another's read and its write. The folder must exist to be locked. A lock held too long (a
    writer that hangs) is waited for a bounded while; the write then goes on without it, as a
    write before locks did.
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
        and leaves the rest unmade, so that the write after it would go on unlocked. */
    static bool createFolderFor (const juce::File& file);

    /** How long a lock another instance holds is waited for. */
    static constexpr int waitMs = 3000;

private:
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (StoredFileLock)
};
