#include "patchlibrary/AtomicFileWrite.h"

#include "patchlibrary/RegularFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#if ! JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace AtomicFileWrite
{
namespace
{
std::atomic<juce::int64> syncsAsked { 0 };

#if ! JUCE_WINDOWS
/** fsync, counted. */
int syncDescriptor (int fd)
{
    ++syncsAsked;
    return ::fsync (fd);
}

/** The target's owner and permission bits on the temporary file that will replace it. Best
    effort: a file system without owners or modes (a FAT stick) refuses, and its files have
    none to keep; only the superuser gives a file to another owner. */
void takeOwnerAndMode (int fd, const juce::File& target)
{
    struct stat kept;

    if (::stat (target.getFullPathName().toRawUTF8(), &kept) != 0 || ! S_ISREG (kept.st_mode))
        return;

    struct stat made;

    if (::fstat (fd, &made) == 0 && (made.st_uid != kept.st_uid || made.st_gid != kept.st_gid))
        if (::fchown (fd, kept.st_uid, kept.st_gid) != 0)
            (void) ::fchown (fd, (uid_t) -1, kept.st_gid);

    // After the owner: a change of owner clears the set-id bits.
    (void) ::fchmod (fd, kept.st_mode & 07777);
}
#endif
} // namespace

juce::String systemText (int errorNumber)
{
    return juce::String (std::strerror (errorNumber));
}

juce::int64 syncCalls() noexcept
{
    return syncsAsked.load();
}

juce::File fileToReplace (const juce::File& file)
{
    if (! file.isSymbolicLink())
        return file;

    // With every folder link on the way followed too, so that a link's ".." is taken where
    // the link really lies, as the system takes it.
    if (const auto real = realFileOf (file); real != juce::File())
        return real;

    // A link to nothing yet. A loop of links names no file; its first link is replaced then.
    auto target = file;

    for (int hops = 0; hops < 40 && target.isSymbolicLink(); ++hops)
    {
        const auto folder = realFileOf (target.getParentDirectory());

        if (folder == juce::File())
            break;

        target = folder.getChildFile (target.getNativeLinkedTarget());
    }

    return target.isSymbolicLink() ? file : target;
}

#if ! JUCE_WINDOWS
namespace
{
/** Closes the descriptor: true when neither the work before (`error`) nor the close failed,
    else false with the first failure's reason. */
bool closeAndTell (int fd, int error, juce::String& whyNot)
{
    if (::close (fd) != 0 && error == 0)
        error = errno;

    if (error == 0)
        return true;

    whyNot = systemText (error);
    return false;
}
} // namespace

bool writeWhole (const juce::TemporaryFile& temporary, const void* data, size_t numBytes, juce::String& whyNot, Sync sync)
{
    const auto fd = ::open (temporary.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    if (fd < 0)
    {
        whyNot = systemText (errno);
        return false;
    }

    takeOwnerAndMode (fd, temporary.getTargetFile());

    // The framework's stream reports neither a short write nor a failed close: a full disk or
    // a file-size limit often shows as one of those first.
    auto bytes = static_cast<const char*> (data);
    auto left = numBytes;
    auto error = 0;

    while (left > 0 && error == 0)
    {
        const auto written = ::write (fd, bytes, left);

        if (written < 0 && errno == EINTR)
            continue;

        if (written < 0)
            error = errno;
        else if (written == 0)
            error = ENOSPC;

        if (written > 0)
        {
            bytes += written;
            left -= (size_t) written;
        }
    }

    if (error == 0 && sync == Sync::now && syncDescriptor (fd) != 0)
        error = errno;

    return closeAndTell (fd, error, whyNot);
}

bool replaceTarget (const juce::TemporaryFile& temporary, juce::String& whyNot)
{
    // Both lie in one folder, so the system's rename replaces the target in one step.
    if (::rename (temporary.getFile().getFullPathName().toRawUTF8(), temporary.getTargetFile().getFullPathName().toRawUTF8()) == 0)
        return true;

    whyNot = systemText (errno);
    return false;
}

bool syncFile (const juce::File& file, juce::String& whyNot)
{
    // A descriptor opened after the write still hears of a write-back error nobody has seen.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
    {
        whyNot = systemText (errno);
        return false;
    }

    const auto error = syncDescriptor (fd) != 0 ? errno : 0;
    return closeAndTell (fd, error, whyNot);
}

bool syncFileSystem (int folderDescriptor, juce::String& whyNot)
{
#if JUCE_LINUX
    ++syncsAsked;

    if (::syncfs (folderDescriptor) == 0)
        return true;

    whyNot = systemText (errno);
#else
    juce::ignoreUnused (folderDescriptor);
    whyNot = systemText (ENOSYS);
#endif
    return false;
}

bool syncFolder (const juce::File& folder)
{
    const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd < 0)
        return false;

    const auto synced = syncDescriptor (fd) == 0;
    return ::close (fd) == 0 && synced;
}
#else
bool writeWhole (const juce::TemporaryFile& temporary, const void* data, size_t numBytes, juce::String& whyNot, Sync)
{
    const auto file = temporary.getFile();

    {
        juce::FileOutputStream out (file);

        if (out.openedOk())
        {
            out.setPosition (0);
            out.truncate();
            out.write (data, numBytes);
            out.flush();
        }

        if (out.getStatus().failed())
        {
            whyNot = out.getStatus().getErrorMessage();
            return false;
        }
    }

    // The stream does not report a short write of its last buffer.
    if (const auto size = file.getSize(); size != (juce::int64) numBytes)
    {
        whyNot = "only " + juce::String (size) + " of " + juce::String ((juce::int64) numBytes) + " bytes could be written";
        return false;
    }

    return true;
}

bool replaceTarget (const juce::TemporaryFile& temporary, juce::String& whyNot)
{
    if (temporary.overwriteTargetFileWithTemporary())
        return true;

    whyNot = "the file could not be replaced";
    return false;
}

bool syncFile (const juce::File&, juce::String&)
{
    return true;
}

bool syncFileSystem (int, juce::String& whyNot)
{
    whyNot = "not supported";
    return false;
}

bool syncFolder (const juce::File&)
{
    return true;
}
#endif
} // namespace AtomicFileWrite
