#include "patchlibrary/FreedesktopTrash.h"

#include "patchlibrary/RegularFile.h"

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#endif

namespace
{
#if JUCE_LINUX || JUCE_BSD
constexpr int maxNameTries = 10000;
const char* const infoExtension = ".trashinfo";

juce::File filesFolder (const juce::File& trash) { return trash.getChildFile ("files"); }
juce::File infoFolder (const juce::File& trash) { return trash.getChildFile ("info"); }

bool isTaken (const juce::File& f)
{
    return f.exists() || f.isSymbolicLink();
}

juce::String candidateName (const juce::String& fileName, int number)
{
    if (number < 2)
        return fileName;

    // A hidden file's leading dot is not an extension.
    const auto dot = fileName.lastIndexOfChar ('.');
    const auto base = dot > 0 ? fileName.substring (0, dot) : fileName;
    const auto extension = dot > 0 ? fileName.substring (dot) : juce::String();
    return base + " (" + juce::String (number) + ")" + extension;
}

juce::String systemError()
{
    return juce::String (std::strerror (errno));
}

/** Makes the folder, private to the user as the trash wants it, when it is missing. */
bool makeFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;

    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || folder.isDirectory();
}

/** Writes all of `bytes` to an open file, going on after a short write until the system says
    why it cannot take more (a full disk, the file-size limit: errno tells). */
bool writeWhole (int fd, const char* bytes, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, bytes, size);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
        {
            if (written == 0)
                errno = ENOSPC;

            return false;
        }

        bytes += written;
        size -= (size_t) written;
    }

    return true;
}

/** Writes the bytes into an open new file and closes it: true only when both went without
    error, as a close may be the first to hear that the data did not fit. */
bool writeWholeAndClose (int fd, const std::string& bytes)
{
    const auto written = writeWhole (fd, bytes.data(), bytes.size());
    const auto writeError = errno;

    if (::close (fd) != 0 && written)
        return false;

    errno = writeError;
    return written;
}

enum class Claim
{
    claimed,
    taken,
    failed
};

/** Puts a complete info file under `target` only when no file of that name is there: the
    text goes into a temporary file, which is then linked to the name (link never replaces).
    An info file that could not be written whole is never put in place: without it nothing
    could be restored. */
Claim claimInfoFile (const juce::File& target, const juce::String& text, juce::String& error)
{
    const auto folder = target.getParentDirectory().getFullPathName();
    const auto cannotWrite = [&error, &folder]
    { error = "the trash's info file cannot be written in " + folder + ": " + systemError(); };

    const auto utf8 = text.toStdString();
    auto pattern = (folder + "/.trashinfo-partial-XXXXXX").toStdString();
    const auto temporaryFd = ::mkstemp (pattern.data());

    if (temporaryFd < 0)
    {
        cannotWrite();
        return Claim::failed;
    }

    const juce::File temporary (juce::String (juce::CharPointer_UTF8 (pattern.c_str())));

    if (! writeWholeAndClose (temporaryFd, utf8))
    {
        cannotWrite();
        temporary.deleteFile();
        return Claim::failed;
    }

    const auto linked = ::link (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
    const auto linkError = errno;
    temporary.deleteFile();

    if (linked)
        return Claim::claimed;

    if (linkError == EEXIST)
        return Claim::taken;

    // A file system without hard links: an exclusive create claims the name instead.
    if (linkError == EPERM || linkError == EOPNOTSUPP || linkError == ENOSYS)
    {
        const auto fd = ::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);

        if (fd < 0)
        {
            if (errno == EEXIST)
                return Claim::taken;

            cannotWrite();
            return Claim::failed;
        }

        if (writeWholeAndClose (fd, utf8))
            return Claim::claimed;

        cannotWrite();
        target.deleteFile();
        return Claim::failed;
    }

    errno = linkError;
    cannotWrite();
    return Claim::failed;
}

/** Copies a regular file to `to`, which must not exist yet: every byte written and the copy
    closed without error, or no copy is left and `error` says why. */
bool copyWhole (const juce::File& from, const juce::File& to, juce::String& error)
{
    const auto cannotCopy = [&error] (const juce::String& why)
    { error = "it cannot be copied into the trash: " + why; };

    // Only a regular file is opened: opening a pipe to read would wait for a writer, and one
    // put in the file's place meanwhile is not waited for either (non-blocking, then checked).
    if (! isRegularFile (from))
    {
        cannotCopy ("it is not a regular file");
        return false;
    }

    const auto in = ::open (from.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);
    struct stat info
    {
    };

    if (in < 0 || ::fstat (in, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        cannotCopy (in < 0 ? systemError() : juce::String ("it is not a regular file"));

        if (in >= 0)
            ::close (in);

        return false;
    }

    const auto out = ::open (to.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0644);

    if (out < 0)
    {
        cannotCopy (systemError());
        ::close (in);
        return false;
    }

    std::vector<char> buffer (64 * 1024);
    auto copied = true;

    for (;;)
    {
        const auto got = ::read (in, buffer.data(), buffer.size());

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0 || ! writeWhole (out, buffer.data(), (size_t) got))
        {
            copied = got == 0;
            break;
        }
    }

    const auto copyError = errno;
    const auto closed = ::close (out) == 0;

    if (! copied)
        errno = copyError;

    const auto why = systemError();
    ::close (in);

    if (copied && closed)
        return true;

    cannotCopy (why);
    to.deleteFile();
    return false;
}
#endif
} // namespace

juce::File FreedesktopTrash::getHomeTrash()
{
    auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});

    // The freedesktop.org trash layout ignores a relative value.
    if (dataHome.isEmpty() || ! juce::File::isAbsolutePath (dataHome))
        dataHome = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share").getFullPathName();

    return juce::File (dataHome).getChildFile ("Trash");
}

juce::String FreedesktopTrash::encodePath (const juce::String& absolutePath)
{
    static const char* const unreserved = "-_.!~*'()/";
    const auto* utf8 = absolutePath.toRawUTF8();
    juce::String encoded;

    for (auto* p = utf8; *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;

        if (juce::CharacterFunctions::isLetterOrDigit ((char) c) && c < 0x80)
            encoded << (char) c;
        else if (c < 0x80 && std::strchr (unreserved, (int) c) != nullptr)
            encoded << (char) c;
        else
            encoded << "%" << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }

    return encoded;
}

juce::String FreedesktopTrash::createInfoText (const juce::File& original, juce::Time deletionTime)
{
    return "[Trash Info]\nPath=" + encodePath (original.getFullPathName())
        + "\nDeletionDate=" + deletionTime.formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
}

FreedesktopTrash::Result FreedesktopTrash::moveToTrash (const juce::File& file, const juce::File& trash, juce::Time now)
{
    Result result;

    if (! file.existsAsFile())
    {
        result.error = "there is no file at " + file.getFullPathName();
        return result;
    }

#if JUCE_LINUX || JUCE_BSD
    // The data folder may not exist yet on a new account; the trash itself is the user's alone.
    if (! trash.getParentDirectory().createDirectory().wasOk() || ! makeFolder (trash)
        || ! makeFolder (filesFolder (trash)) || ! makeFolder (infoFolder (trash)))
    {
        result.error = "the trash folder cannot be made: " + trash.getFullPathName();
        return result;
    }

    const auto text = createInfoText (file, now);

    for (int number = 1; number < maxNameTries; ++number)
    {
        const auto name = candidateName (file.getFileName(), number);
        const auto target = filesFolder (trash).getChildFile (name);

        if (isTaken (target))
            continue;

        const auto info = infoFolder (trash).getChildFile (name + infoExtension);
        const auto claim = claimInfoFile (info, text, result.error);

        if (claim == Claim::taken)
            continue;

        if (claim == Claim::failed)
            return result;

        if (::rename (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        {
            const auto renameError = errno;
            result.error = systemError();

            // Another file system: copied in, then deleted, so the home trash holds it all the same.
            auto moved = renameError == EXDEV && copyWhole (file, target, result.error);

            if (moved && ! file.deleteFile())
            {
                result.error = "it cannot be removed from its folder: " + systemError();
                target.deleteFile();
                moved = false;
            }

            if (! moved)
            {
                info.deleteFile();
                return result;
            }
        }

        result.error.clear();
        result.moved = true;
        result.trashedFile = target;
        result.infoFile = info;
        return result;
    }

    result.error = "no free name in the trash for " + file.getFileName();
    return result;
#else
    juce::ignoreUnused (trash, now);
    result.moved = file.moveToTrash() && ! file.exists();

    if (! result.moved)
        result.error = "the system's trash refused it";

    return result;
#endif
}

FreedesktopTrash::Result FreedesktopTrash::moveToTrash (const juce::File& file)
{
    return moveToTrash (file, getHomeTrash(), juce::Time::getCurrentTime());
}
