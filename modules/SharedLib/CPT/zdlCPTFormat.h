#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

#if ! JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

/** Layout constants of the image archive and the few file calls its reader needs. */
namespace zandrel::zdl::cpt
{
constexpr juce::uint64 blockSize = 4096;
constexpr juce::uint32 magic = 0xF00B04FFu;
constexpr juce::uint16 majorVersion = 5;
constexpr juce::uint16 minorVersion = 0;

constexpr juce::uint64 headerStart = blockSize; // magic, version, size
constexpr juce::uint64 infoChunkStart = 4108; // "INFO", length, content
constexpr juce::uint64 infoContentStart = 4116;

// A table entry holds its type (2), name length (4), name, offset, size, id and
// parent id (4 each): a name-less entry still takes 22 bytes of the file.
constexpr juce::uint64 fixedEntryBytes = 22;

// Names are paths of a few dozen characters; anything longer is a damaged table.
constexpr juce::uint32 maxNameLength = 4096;

inline juce::uint64 roundUpToBlock (juce::uint64 n) noexcept
{
    return (n + blockSize - 1) / blockSize * blockSize;
}

/** Whether a regular file (not a folder, pipe or device) is at the path. */
inline bool isRegularFile (const juce::String& path)
{
#if JUCE_WINDOWS
    return juce::File (path).existsAsFile();
#else
    struct stat info = {};
    return ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#endif
}

/** Opens a regular file for binary reading; null for anything else. A named pipe would block
    the opening until some writer came, a device would never end: both count as missing. */
inline std::FILE* openForReading (const juce::String& path)
{
#if JUCE_WINDOWS
    return _wfopen (path.toWideCharPointer(), L"rb");
#else
    struct stat info = {};

    // Looked at before opening, so that no device is opened; checked again on what was opened,
    // since the name may have been given to something else in between.
    if (::stat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return nullptr;

    const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return nullptr;

    const auto flags = ::fcntl (fd, F_GETFL);

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || flags < 0 || ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    {
        ::close (fd);
        return nullptr;
    }

    if (auto* file = ::fdopen (fd, "rb"))
        return file;

    ::close (fd);
    return nullptr;
#endif
}

/** Positions the file; returns 0 or the positioning call's error result. */
inline int seekTo (std::FILE* f, juce::uint64 position)
{
#if JUCE_WINDOWS
    return _fseeki64 (f, (__int64) position, SEEK_SET);
#else
    return fseeko (f, (off_t) position, SEEK_SET);
#endif
}

/** Size of an open file in bytes, or -1. */
inline juce::int64 sizeOfOpenFile (std::FILE* f)
{
#if JUCE_WINDOWS
    if (_fseeki64 (f, 0, SEEK_END) != 0)
        return -1;
    return (juce::int64) _ftelli64 (f);
#else
    if (fseeko (f, 0, SEEK_END) != 0)
        return -1;
    return (juce::int64) ftello (f);
#endif
}

struct FileCloser
{
    void operator() (std::FILE* f) const noexcept
    {
        if (f != nullptr)
            std::fclose (f);
    }
};

using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

/** The whole content of a regular file, or false for anything else or a failed read. */
inline bool readWholeFile (const juce::String& path, juce::MemoryBlock& content)
{
    content.reset();
    FileHandle file (openForReading (path));

    if (file == nullptr)
        return false;

    const auto size = sizeOfOpenFile (file.get());

    if (size < 0 || seekTo (file.get(), 0) != 0)
        return false;

    content.setSize ((size_t) size);
    return std::fread (content.getData(), 1, content.getSize(), file.get()) == content.getSize();
}
} // namespace zandrel::zdl::cpt
