#include "patchlibrary/PatchFolderWalk.h"

#include <vector>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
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

    const auto what = juce::File::findFilesAndDirectories | (includeHidden ? 0 : juce::File::ignoreHiddenFiles);
    std::vector<juce::File> waiting { folder };

    while (! waiting.empty())
    {
        const auto current = waiting.back();
        waiting.pop_back();

        for (const auto& entry : juce::RangedDirectoryIterator (current, false, "*", what))
        {
            if (shouldStop != nullptr && shouldStop())
                return Outcome::stopped;

            if (--entriesLeft < 0 || (deadlineMs > 0.0 && juce::Time::getMillisecondCounterHiRes() > deadlineMs))
                return Outcome::cutShort;

            if (! entry.isDirectory())
                visit (entry.getFile());
            else if (enterOnce (entry.getFile(), false))
                waiting.push_back (entry.getFile());
        }
    }

    return Outcome::complete;
}
