#include "patchlibrary/StoredFileLock.h"

#include "patchlibrary/AtomicFileWrite.h"

#include <cerrno>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

StoredFileLock::StoredFileLock (const juce::File& file)
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    // The folder, not the file: the file is replaced by every write, and a lock file beside it
    // would be one more file in the user's folder. A lock on an open description is
    // exclusive between descriptors of one process too, so instances in one host wait as well.
    const auto folder = writtenFileFor (file).getParentDirectory().getFullPathName();
    const auto opened = open (folder.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (opened < 0)
        return;

    const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) waitMs;

    for (;;)
    {
        if (flock (opened, LOCK_EX | LOCK_NB) == 0)
        {
            descriptor = opened;
            return;
        }

        if ((errno != EWOULDBLOCK && errno != EINTR) || juce::Time::getMillisecondCounter() >= giveUpAt)
            break;

        juce::Thread::sleep (2);
    }

    close (opened);
#else
    juce::ignoreUnused (file);
#endif
}

juce::File StoredFileLock::writtenFileFor (const juce::File& file)
{
    return AtomicFileWrite::fileToReplace (file);
}

bool StoredFileLock::createFolderFor (const juce::File& file, juce::String* whyNot)
{
    juce::Array<juce::File> missing;

    for (auto folder = writtenFileFor (file).getParentDirectory(); ! folder.isDirectory(); folder = folder.getParentDirectory())
    {
        if (folder == folder.getParentDirectory())
        {
            if (whyNot != nullptr)
                *whyNot = AtomicFileWrite::systemText (ENOENT);

            return false;
        }

        missing.insert (0, folder);
    }

    // Top down, so that each is made in a folder that is there; one another instance made
    // meanwhile counts as made.
    for (const auto& folder : missing)
    {
        if (const auto made = folder.createDirectory(); made.failed() && ! folder.isDirectory())
        {
            if (whyNot != nullptr)
                *whyNot = made.getErrorMessage();

            return false;
        }
    }

    return true;
}

StoredFileLock::~StoredFileLock()
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    if (descriptor >= 0)
    {
        flock (descriptor, LOCK_UN);
        close (descriptor);
    }
#endif
}
