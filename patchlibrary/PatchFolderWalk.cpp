#include "patchlibrary/PatchFolderWalk.h"

#include <algorithm>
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

PatchFolderWalk::Outcome PatchFolderWalk::checkStopAndTime() const
{
    if (shouldStop != nullptr && shouldStop())
        return Outcome::stopped;

    if (deadlineMs > 0.0 && juce::Time::getMillisecondCounterHiRes() > deadlineMs)
        return Outcome::cutShort;

    return Outcome::complete;
}

PatchFolderWalk::Outcome PatchFolderWalk::takeStep()
{
    // One step of the budget per entry met, folders included.
    if (const auto outcome = checkStopAndTime(); outcome != Outcome::complete)
        return outcome;

    return --entriesLeft < 0 ? Outcome::cutShort : Outcome::complete;
}

PatchFolderWalk::Outcome PatchFolderWalk::list (const juce::File& folder, bool includeHidden, std::vector<Listed>& entries) const
{
    entries.clear();

    // Names only are read here, a few thousand a look at the stop and the time.
    const auto add = [&] (const juce::String& name, bool isFolder)
    {
        if (name == "." || name == ".." || (! includeHidden && name.startsWithChar ('.')))
            return Outcome::complete;

        entries.push_back ({ name, isFolder });

        if (entries.size() > (size_t) maxEntriesOfOneFolder)
            return Outcome::cutShort;

        return entries.size() % 4096 == 0 ? checkStopAndTime() : Outcome::complete;
    };

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    auto* listing = opendir (folder.getFullPathName().toRawUTF8());

    if (listing == nullptr)
        return Outcome::complete;

    const std::unique_ptr<DIR, int (*) (DIR*)> closer (listing, closedir);

    while (const auto* entry = readdir (listing))
    {
        const juce::String name (juce::CharPointer_UTF8 (entry->d_name));

        // The entry's type as the folder lists it, without a look at each entry: a walk of a
        // large tree spends its time there.
        auto isFolder = entry->d_type == DT_DIR;

        if (entry->d_type == DT_UNKNOWN)
        {
            struct stat info
            {
            };

            const auto path = juce::File::addTrailingSeparator (folder.getFullPathName()) + name;
            isFolder = lstat (path.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode);
        }

        if (const auto outcome = add (name, isFolder); outcome != Outcome::complete)
            return outcome;
    }
#else
    const auto what = juce::File::findFilesAndDirectories | (includeHidden ? 0 : juce::File::ignoreHiddenFiles);

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", what))
        if (const auto outcome = add (entry.getFile().getFileName(), entry.isDirectory()); outcome != Outcome::complete)
            return outcome;
#endif

    std::sort (entries.begin(), entries.end(), [] (const Listed& a, const Listed& b)
               { return a.name.compare (b.name) < 0; });
    return Outcome::complete;
}

PatchFolderWalk::Outcome PatchFolderWalk::walk (const juce::File& folder,
                                                bool includeHidden,
                                                const std::function<void (const juce::File&)>& visit,
                                                const juce::File& goOnFrom)
{
    stoppedAt = juce::File();

    if (! enterOnce (folder, true))
        return Outcome::complete;

    // The names leading from the start down to the entry to go on from, one a level.
    const auto startPath = juce::File::addTrailingSeparator (folder.getFullPathName());
    juce::StringArray goOnPath;

    if (goOnFrom.getFullPathName().startsWith (startPath))
    {
        goOnPath = juce::StringArray::fromTokens (goOnFrom.getFullPathName().substring (startPath.length()),
                                                  juce::File::getSeparatorString(), {});
        goOnPath.removeEmptyStrings();
    }

    struct Level
    {
        juce::File folder;
        std::vector<Listed> entries;
        size_t next = 0;
        int goOnDepth = -1; // its index in goOnPath while it lies on that path
    };

    std::vector<Level> levels;

    // Enters a folder met (or, on the path to where an earlier walk stopped, met then): a
    // cut that comes while its names are read comes before its first entry, so it is met again.
    const auto enter = [&] (const juce::File& entered, int goOnDepth)
    {
        Level level { entered, {}, 0, goOnDepth };

        if (const auto outcome = list (entered, includeHidden, level.entries); outcome != Outcome::complete)
        {
            stoppedAt = entered;
            return outcome;
        }

        // Entries before the one an earlier walk stopped at were met then.
        if (goOnDepth >= 0 && goOnDepth < goOnPath.size())
        {
            const auto& name = goOnPath[goOnDepth];
            level.next = (size_t) (std::lower_bound (level.entries.begin(), level.entries.end(), name, [] (const Listed& a, const juce::String& b)
                                                     { return a.name.compare (b) < 0; })
                                   - level.entries.begin());
        }

        levels.push_back (std::move (level));
        return Outcome::complete;
    };

    if (const auto outcome = enter (folder, goOnPath.isEmpty() ? -1 : 0); outcome != Outcome::complete)
        return outcome;

    while (! levels.empty())
    {
        auto& level = levels.back();

        if (level.next >= level.entries.size())
        {
            levels.pop_back();
            continue;
        }

        const auto entry = level.entries[level.next++];
        const auto goOnDepth = level.goOnDepth;

        // As the name stands: getChildFile would read a leading '~' as the home folder.
        const auto file = juce::File::createFileWithoutCheckingPath (juce::File::addTrailingSeparator (level.folder.getFullPathName()) + entry.name);

        // A folder on the way down to where an earlier walk stopped was met by that walk.
        if (entry.isFolder && goOnDepth >= 0 && goOnDepth + 1 < goOnPath.size() && entry.name == goOnPath[goOnDepth])
        {
            if (enterOnce (file, false))
                if (const auto outcome = enter (file, goOnDepth + 1); outcome != Outcome::complete)
                    return outcome;

            continue;
        }

        if (const auto step = takeStep(); step != Outcome::complete)
        {
            stoppedAt = file;
            return step;
        }

        if (! entry.isFolder)
            visit (file);
        else if (enterOnce (file, false))
            if (const auto outcome = enter (file, -1); outcome != Outcome::complete)
                return outcome;
    }

    return Outcome::complete;
}
