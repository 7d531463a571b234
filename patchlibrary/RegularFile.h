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

/** What tells one content of a regular file from another without reading it: every write
    changes its change time (which no one can set back), and a file replaced is another file. */
struct FileStamp
{
    juce::int64 device = 0, inode = 0, size = -1, modifiedNs = 0, changedNs = 0;

    /** False for a file that is not there or not a regular file. */
    bool isRegular() const noexcept { return size >= 0; }

    bool operator== (const FileStamp& other) const noexcept
    {
        return device == other.device && inode == other.inode && size == other.size
            && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
    }

    bool operator!= (const FileStamp& other) const noexcept { return ! operator== (other); }
};

/** The stamp of the regular file a path names, links followed; an invalid one for anything else. */
inline FileStamp stampOfFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return {};

#if JUCE_LINUX || JUCE_BSD
    struct stat info
    {
    };

    if (stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return {};

    return { (juce::int64) info.st_dev, (juce::int64) info.st_ino, (juce::int64) info.st_size,
             (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec,
             (juce::int64) info.st_ctim.tv_sec * 1000000000 + info.st_ctim.tv_nsec };
#else
    if (! file.existsAsFile())
        return {};

    return { 0, (juce::int64) file.getFileIdentifier(), file.getSize(), file.getLastModificationTime().toMilliseconds() * 1000000, 0 };
#endif
}

/** juce::File::isAChildOf by the paths' text alone: the framework's walks up the file's folders
    one File at a time, which a library of thousands asks of every entry. */
inline bool isInsideFolder (const juce::File& file, const juce::File& folder)
{
    const auto& parent = folder.getFullPathName();

    if (parent.isEmpty())
        return false;

    const auto& path = file.getFullPathName();

    if (parent.endsWithChar (juce::File::getSeparatorChar()))
        return path.length() > parent.length() && path.startsWith (parent);

    return path.length() > parent.length() + 1 && path.startsWith (parent)
        && path[parent.length()] == juce::File::getSeparatorChar();
}
