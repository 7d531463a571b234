#include "patchlibrary/FreedesktopTrash.h"

#include "patchlibrary/RegularFile.h"

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

enum class Claim
{
    claimed,
    taken,
    failed
};

/** Puts a complete info file under `target` only when no file of that name is there: the
    text goes into a temporary file, which is then linked to the name (link never replaces). */
Claim claimInfoFile (const juce::File& target, const juce::String& text, juce::String& error)
{
    const auto temporary = target.getParentDirectory().getNonexistentChildFile (".trashinfo-partial", {}, false);

    if (! temporary.replaceWithText (text, false, false, "\n"))
    {
        error = "the trash's info folder cannot be written: " + target.getParentDirectory().getFullPathName();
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

            error = systemError();
            return Claim::failed;
        }

        const auto utf8 = text.toStdString();
        const auto written = ::write (fd, utf8.data(), utf8.size()) == (ssize_t) utf8.size();
        const auto closed = ::close (fd) == 0;

        if (written && closed)
            return Claim::claimed;

        target.deleteFile();
        error = "the trash's info file cannot be written: " + target.getFullPathName();
        return Claim::failed;
    }

    errno = linkError;
    error = systemError();
    return Claim::failed;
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
            result.error = renameError == EXDEV ? juce::String ("it cannot be copied into the trash") : systemError();

            // Another file system: copied in, then deleted, so the home trash holds it all the same.
            // Only a regular file is copied: opening a pipe would wait for a writer.
            const auto moved = renameError == EXDEV && isRegularFile (file) && file.copyFileTo (target) && file.deleteFile();

            if (! moved)
            {
                if (file.existsAsFile())
                    target.deleteFile();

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
