#pragma once

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#endif

/** Whether the file is a regular file, following symbolic links. Readers of patch folders and
    of the user's data files open only such files: opening a named pipe waits for a writer
    that never comes, and a device or socket is never a patch, whatever its name. */
inline bool isRegularFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return false;

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    struct stat info
    {
    };

    return stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#else
    return file.existsAsFile();
#endif
}

/** The file a path names, with every link on the way and at its end followed; a default file
    where it names nothing. */
inline juce::File realFileOf (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return {};

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    char resolved[PATH_MAX];

    if (realpath (file.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return {};

    return juce::File (juce::String (juce::CharPointer_UTF8 (resolved)));
#else
    return file.getLinkedTarget();
#endif
}
