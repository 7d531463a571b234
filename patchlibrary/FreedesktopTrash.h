#pragma once

#include <juce_core/juce_core.h>

/** Moves files into the user's home trash as the freedesktop.org trash specification lays it
    out, so that a file manager lists what was deleted and can restore it: the file goes into
    `Trash/files/` under a name free there, and `Trash/info/` gets a `.trashinfo` of that name
    holding the original path and the time of deletion. Both folders are made when missing.

    The info file is written first and claimed atomically (a complete temporary file linked to
    its name, which fails when the name is taken), and removed again when the move fails. A file
    on another file system than the trash is copied in and then deleted, so every file of this
    library ends in the one home trash. An info file or a copy that cannot be written whole (a
    full disk) stops the move: the file stays where it was, nothing of it is left in the trash,
    and the result says why in the system's words. On systems without this layout the system's
    own trash is used. */
class FreedesktopTrash
{
public:
    struct Result
    {
        bool moved = false;
        juce::File trashedFile; // where the file went
        juce::File infoFile;
        juce::String error; // why it stays, when it does
    };

    /** `$XDG_DATA_HOME/Trash`, or `~/.local/share/Trash` when that variable is not set. */
    static juce::File getHomeTrash();

    /** Moves a file into a trash folder laid out as above; `now` is the deletion time noted. */
    static Result moveToTrash (const juce::File& file, const juce::File& trash, juce::Time now);

    /** Into the home trash, now (the system's trash where there is no home trash). */
    static Result moveToTrash (const juce::File& file);

    /** The `.trashinfo` text for a file deleted at a local time. */
    static juce::String createInfoText (const juce::File& original, juce::Time deletionTime);

    /** An absolute path with every byte but the unreserved characters of a URL and '/'
        written as %XX. */
    static juce::String encodePath (const juce::String& absolutePath);
};
