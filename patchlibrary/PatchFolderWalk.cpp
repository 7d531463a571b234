#include "patchlibrary/PatchFolderWalk.h"

#include <memory>
#include <vector>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#include <dirent.h>
#include <sys/stat.h>
#endif

PatchFolderWalk::PatchFolderWalk (int entryBudget, double secondsBudget, std::function<bool()> stopRequested)
    : entriesLeft (entryBudget)
    , shouldStop (std::move (stopRequested))
{
    if (secondsBudget > 0.0)
        deadlineMs = juce::Time::getMillisecondCounterHiRes() + secondsBudget * 1000.0;
}

bool PatchFolderWalk::enterOnce (const juce::File& folder, bool isStart)
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    struct stat info
    {
    };

    // The start is looked at through its link; below it a link is the folder's own entry.
    const auto path = folder.getFullPathName().toRawUTF8();

    if ((isStart ? stat (path, &info) : lstat (path, &info)) != 0 || ! S_ISDIR (info.st_mode))
        return false;

    return entered.insert ({ (juce::uint64) info.st_dev, (juce::uint64) info.st_ino }).second;
#else
    return folder.isDirectory() && (isStart || ! folder.isSymbolicLink());
#endif
}

PatchFolderWalk::Outcome PatchFolderWalk::walk (const juce::File& folder,
                                                bool includeHidden,
                                                const std::function<void (const juce::File&)>& visit)
{
    if (! enterOnce (folder, true))
        return Outcome::complete;

    std::vector<juce::File> waiting { folder };

    // One step of the budget per entry met, folders included.
    const auto takeStep = [this]
    {
        if (shouldStop != nullptr && shouldStop())
            return Outcome::stopped;

        if (--entriesLeft < 0 || (deadlineMs > 0.0 && juce::Time::getMillisecondCounterHiRes() > deadlineMs))
            return Outcome::cutShort;

        return Outcome::complete;
    };

    while (! waiting.empty())
    {
        const auto current = waiting.back();
        waiting.pop_back();

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
        // The entry's type as the folder lists it, without a look at each entry: a walk of a
        // large tree spends its time there.
        auto* listing = opendir (current.getFullPathName().toRawUTF8());

        if (listing == nullptr)
            continue;

        const std::unique_ptr<DIR, int (*) (DIR*)> closer (listing, closedir);

        while (const auto* entry = readdir (listing))
        {
            const juce::String name (juce::CharPointer_UTF8 (entry->d_name));

            if (name == "." || name == ".." || (! includeHidden && name.startsWithChar ('.')))
                continue;

            if (const auto step = takeStep(); step != Outcome::complete)
                return step;

            // As the name stands: getChildFile would read a leading '~' as the home folder.
            const auto file = juce::File::createFileWithoutCheckingPath (juce::File::addTrailingSeparator (current.getFullPathName()) + name);
            auto isFolder = entry->d_type == DT_DIR;

            if (entry->d_type == DT_UNKNOWN)
            {
                struct stat info
                {
                };

                isFolder = lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode);
            }

            if (! isFolder)
                visit (file);
            else if (enterOnce (file, false))
                waiting.push_back (file);
        }
#else
        const auto what = juce::File::findFilesAndDirectories | (includeHidden ? 0 : juce::File::ignoreHiddenFiles);

        for (const auto& entry : juce::RangedDirectoryIterator (current, false, "*", what))
        {
            if (const auto step = takeStep(); step != Outcome::complete)
                return step;

            if (! entry.isDirectory())
                visit (entry.getFile());
            else if (enterOnce (entry.getFile(), false))
                waiting.push_back (entry.getFile());
        }
#endif
    }

    return Outcome::complete;
}
