#pragma once

#include <juce_core/juce_core.h>

/** A copy of a file the user may want back (a library or settings file about to be rebuilt),
    kept beside it. A copy that is not complete is never left behind: it would look like a
    backup and hold nothing.
*/
namespace KeptCopy
{
/** Copies the file to `target` through a temporary file beside it, which takes the target's
    name only once its bytes are those of the file. On any failure (a full disk, a short write)
    nothing is left at the temporary name and nothing is created at `target`.
    @returns true only when `target` holds the file's content */
bool copyChecked (const juce::File& source, const juce::File& target);

/** Keeps a copy of the file as its name followed by `suffix` (a free name like it when that is
    taken, "name(2)suffix" and on). A copy with the same content already there is kept as it
    is, so that starts which keep finding the same file do not pile up copies.
    @returns the copy holding the file's content, or an empty File when none could be kept */
juce::File keepBeside (const juce::File& file, const juce::String& suffix);

/** True when both files exist and hold the same bytes. */
bool haveSameContent (const juce::File& a, const juce::File& b);

/** Removes the hidden temporary files that atomic writes of `file`, and of copies kept beside
    it as keepBeside names them with `copySuffix`, fill before they take their name: left when
    a write was killed. Where `file` is a link, those beside the file it leads to as well, where
    its writes fill them. Names are matched strictly; nothing else is touched. Under the lock
    writes of the file take (StoredFileLock), so that no write under way loses its temporary
    file; without the lock nothing can tell, and nothing is removed. */
void removeLeftoverTemporaryFiles (const juce::File& file, const juce::String& copySuffix);
} // namespace KeptCopy
