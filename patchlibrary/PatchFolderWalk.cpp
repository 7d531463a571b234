#include "patchlibrary/PatchFolderWalk.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#include <dirent.h>
#include <sys/stat.h>
#endif

/** One entry of a folder's listing, as the walk goes on with it. */
struct PatchFolderWalk::Entry
{
    enum class Kind
    {
        file, // anything that is not a folder, linked files and dangling links included
        folder,
        linkedFolder
    };

    juce::String name;
    Kind kind = Kind::file;
};

PatchFolderWalk::PatchFolderWalk (int budget, double secondsBudget, std::function<bool()> stopRequested)
    : entryBudget (budget)
    , shouldStop (std::move (stopRequested))
{
    if (secondsBudget > 0.0)
        deadlineMs = juce::Time::getMillisecondCounterHiRes() + secondsBudget * 1000.0;
}

PatchFolderWalk::Outcome PatchFolderWalk::takeStep()
{
    if (shouldStop != nullptr && shouldStop())
        return Outcome::stopped;

    if (--entriesLeft < 0 || (deadlineMs > 0.0 && juce::Time::getMillisecondCounterHiRes() > deadlineMs))
        return Outcome::cutShort;

    return Outcome::complete;
}

bool PatchFolderWalk::enterOnce (const juce::File& folder, bool followLink)
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    struct stat info
    {
    };

    const auto path = folder.getFullPathName().toRawUTF8();

    if ((followLink ? stat (path, &info) : lstat (path, &info)) != 0 || ! S_ISDIR (info.st_mode))
        return false;

    return entered.insert ({ (juce::uint64) info.st_dev, (juce::uint64) info.st_ino }).second;
#else
    juce::ignoreUnused (followLink);
    return folder.isDirectory();
#endif
}

PatchFolderWalk::Outcome PatchFolderWalk::list (const juce::File& folder, bool includeHidden, std::vector<Entry>& entries)
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    auto* listing = opendir (folder.getFullPathName().toRawUTF8());

    if (listing == nullptr)
        return Outcome::complete;

    const std::unique_ptr<DIR, int (*) (DIR*)> closer (listing, closedir);
    const auto prefix = juce::File::addTrailingSeparator (folder.getFullPathName());

    while (const auto* item = readdir (listing))
    {
        const juce::String name (juce::CharPointer_UTF8 (item->d_name));

        if (name == "." || name == ".." || (! includeHidden && name.startsWithChar ('.')))
            continue;

        if (const auto step = takeStep(); step != Outcome::complete)
            return step;

        // The type the listing gives, without a look at each entry (a large walk spends its time
        // there); a look only where it gives none, and at a link, to tell a linked folder.
        auto type = item->d_type;
        const auto path = prefix + name;
        struct stat info
        {
        };

        if (type == DT_UNKNOWN && lstat (path.toRawUTF8(), &info) == 0)
            type = S_ISDIR (info.st_mode) ? DT_DIR : (S_ISLNK (info.st_mode) ? DT_LNK : DT_REG);

        auto kind = Entry::Kind::file;

        if (type == DT_DIR)
            kind = Entry::Kind::folder;
        else if (type == DT_LNK && stat (path.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode))
            kind = Entry::Kind::linkedFolder;

        entries.push_back ({ name, kind });
    }
#else
    const auto what = juce::File::findFilesAndDirectories | (includeHidden ? 0 : juce::File::ignoreHiddenFiles);

    for (const auto& item : juce::RangedDirectoryIterator (folder, false, "*", what))
    {
        if (const auto step = takeStep(); step != Outcome::complete)
            return step;

        // Without a folder's identity a loop of links cannot be told: no linked folder is entered.
        if (item.isDirectory() && item.getFile().isSymbolicLink())
            continue;

        const auto kind = item.isDirectory() ? Entry::Kind::folder : Entry::Kind::file;
        entries.push_back ({ item.getFile().getFileName(), kind });
    }
#endif

    return Outcome::complete;
}

PatchFolderWalk::Outcome PatchFolderWalk::walk (const juce::File& folder,
                                                bool includeHidden,
                                                const std::function<void (const juce::File&)>& visit)
{
    entriesLeft = entryBudget;

    if (! enterOnce (folder, true))
        return Outcome::complete;

    // Folders reached without a link first, deepest first; linked ones after all of them, in
    // the order they were met, each entered only if its real folder was not reached already.
    std::vector<juce::File> waiting { folder };
    std::deque<juce::File> linked;
    std::vector<Entry> entries;

    while (! waiting.empty() || ! linked.empty())
    {
        juce::File current;

        if (! waiting.empty())
        {
            current = waiting.back();
            waiting.pop_back();
        }
        else
        {
            current = linked.front();
            linked.pop_front();

            if (! enterOnce (current, true))
                continue;
        }

        entries.clear();
        const auto outcome = list (current, includeHidden, entries);

        std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b)
                   { return a.name < b.name; });

        // As the name stands: getChildFile would read a leading '~' as the home folder.
        const auto prefix = juce::File::addTrailingSeparator (current.getFullPathName());
        const auto childOf = [&prefix] (const Entry& entry)
        { return juce::File::createFileWithoutCheckingPath (prefix + entry.name); };

        // What was met before a walk was cut short is visited all the same.
        for (const auto& entry : entries)
            if (entry.kind == Entry::Kind::file)
                visit (childOf (entry));

        if (outcome != Outcome::complete)
            return outcome;

        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
            if (entry->kind == Entry::Kind::folder && enterOnce (childOf (*entry), false))
                waiting.push_back (childOf (*entry));

        for (const auto& entry : entries)
            if (entry.kind == Entry::Kind::linkedFolder)
                linked.push_back (childOf (entry));
    }

    return Outcome::complete;
}
