#include "patchlibrary/PatchFolderWalk.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#include <dirent.h>
#include <sys/stat.h>
#endif

PatchFolderWalk::PatchFolderWalk (int budget, double secondsBudget, std::function<bool()> stopRequested)
    : entryBudget (budget)
    , shouldStop (std::move (stopRequested))
{
    if (secondsBudget > 0.0)
        deadlineMs = juce::Time::getMillisecondCounterHiRes() + secondsBudget * 1000.0;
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
    const auto add = [&] (const juce::String& name, Listed::Kind kind)
    {
        entries.push_back ({ name, kind });

        if (entries.size() > (size_t) maxEntriesOfOneFolder)
            return Outcome::cutShort;

        return entries.size() % 4096 == 0 ? checkStopAndTime() : Outcome::complete;
    };

    const auto skipped = [includeHidden] (const juce::String& name)
    { return name == "." || name == ".." || (! includeHidden && name.startsWithChar ('.')); };

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    auto* listing = opendir (folder.getFullPathName().toRawUTF8());

    if (listing == nullptr)
        return Outcome::complete;

    const std::unique_ptr<DIR, int (*) (DIR*)> closer (listing, closedir);
    const auto prefix = juce::File::addTrailingSeparator (folder.getFullPathName());

    while (const auto* item = readdir (listing))
    {
        const juce::String name (juce::CharPointer_UTF8 (item->d_name));

        if (skipped (name))
            continue;

        // The type the listing gives, without a look at each entry (a large walk spends its time
        // there); a look only where it gives none, and at a link, to tell a linked folder.
        auto type = item->d_type;
        const auto path = prefix + name;
        struct stat info
        {
        };

        if (type == DT_UNKNOWN && lstat (path.toRawUTF8(), &info) == 0)
            type = S_ISDIR (info.st_mode) ? DT_DIR : (S_ISLNK (info.st_mode) ? DT_LNK : DT_REG);

        auto kind = Listed::Kind::file;

        if (type == DT_DIR)
            kind = Listed::Kind::folder;
        else if (type == DT_LNK && stat (path.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode))
            kind = Listed::Kind::linkedFolder;

        if (const auto outcome = add (name, kind); outcome != Outcome::complete)
            return outcome;
    }
#else
    const auto what = juce::File::findFilesAndDirectories | (includeHidden ? 0 : juce::File::ignoreHiddenFiles);

    for (const auto& item : juce::RangedDirectoryIterator (folder, false, "*", what))
    {
        // Without a folder's identity a loop of links cannot be told: no linked folder is entered.
        if (item.isDirectory() && item.getFile().isSymbolicLink())
            continue;

        const auto kind = item.isDirectory() ? Listed::Kind::folder : Listed::Kind::file;

        if (const auto outcome = add (item.getFile().getFileName(), kind); outcome != Outcome::complete)
            return outcome;
    }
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
    entriesLeft = entryBudget;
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

    // As the name stands: getChildFile would read a leading '~' as the home folder.
    const auto childOf = [] (const juce::File& parent, const juce::String& name)
    { return juce::File::createFileWithoutCheckingPath (juce::File::addTrailingSeparator (parent.getFullPathName()) + name); };

    // Linked folders wait until every folder reached without a link was walked, in the order
    // they were met; each comes with the depth of the path to go on from that it lies on.
    std::deque<std::pair<juce::File, int>> linked;

    // An earlier walk that stopped inside a linked folder had walked every folder reached
    // without a link: this one goes on in that linked folder, then in the linked folders met
    // after it beside the path down to it.
    auto topGoOnDepth = goOnPath.isEmpty() ? -1 : 0;

    for (int depth = 0; depth + 1 < goOnPath.size(); ++depth)
    {
        auto parent = folder;

        for (int i = 0; i < depth; ++i)
            parent = childOf (parent, goOnPath[i]);

        if (! childOf (parent, goOnPath[depth]).isSymbolicLink())
            continue;

        std::vector<Listed> entries;

        for (int d = depth; d >= 0; --d, parent = parent.getParentDirectory())
        {
            if (list (parent, includeHidden, entries) != Outcome::complete)
                break;

            for (const auto& entry : entries)
                if (entry.kind == Listed::Kind::linkedFolder && entry.name.compare (goOnPath[d]) > 0)
                    linked.emplace_back (childOf (parent, entry.name), -1);
        }

        auto linkedRoot = folder;

        for (int i = 0; i <= depth; ++i)
            linkedRoot = childOf (linkedRoot, goOnPath[i]);

        linked.emplace_front (linkedRoot, depth + 1);
        topGoOnDepth = -2; // the folders reached without a link were all walked
        break;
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

        // Entries before the one an earlier walk stopped at were met then; the linked folders
        // among them were still waiting, unless they lead down to where it stopped.
        if (goOnDepth >= 0 && goOnDepth < goOnPath.size())
        {
            const auto& name = goOnPath[goOnDepth];
            level.next = (size_t) (std::lower_bound (level.entries.begin(), level.entries.end(), name, [] (const Listed& a, const juce::String& b)
                                                     { return a.name.compare (b) < 0; })
                                   - level.entries.begin());

            for (size_t i = 0; i < level.next; ++i)
                if (level.entries[i].kind == Listed::Kind::linkedFolder)
                    linked.emplace_back (childOf (entered, level.entries[i].name), -1);
        }

        levels.push_back (std::move (level));
        return Outcome::complete;
    };

    // Walks one tree in order, the folder named first, the linked ones last.
    const auto walkTree = [&] (const juce::File& top, int goOnDepth)
    {
        levels.clear();

        if (const auto outcome = enter (top, goOnDepth); outcome != Outcome::complete)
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
            const auto entryGoOnDepth = level.goOnDepth;
            const auto file = childOf (level.folder, entry.name);

            // A folder on the way down to where an earlier walk stopped was met by that walk.
            if (entry.kind == Listed::Kind::folder && entryGoOnDepth >= 0 && entryGoOnDepth + 1 < goOnPath.size()
                && entry.name == goOnPath[entryGoOnDepth])
            {
                if (enterOnce (file, false))
                    if (const auto outcome = enter (file, entryGoOnDepth + 1); outcome != Outcome::complete)
                        return outcome;

                continue;
            }

            if (const auto step = takeStep(); step != Outcome::complete)
            {
                stoppedAt = file;
                return step;
            }

            if (entry.kind == Listed::Kind::file)
                visit (file);
            else if (entry.kind == Listed::Kind::linkedFolder)
                linked.emplace_back (file, -1);
            else if (enterOnce (file, false))
                if (const auto outcome = enter (file, -1); outcome != Outcome::complete)
                    return outcome;
        }

        return Outcome::complete;
    };

    if (topGoOnDepth != -2)
        if (const auto outcome = walkTree (folder, topGoOnDepth); outcome != Outcome::complete)
            return outcome;

    while (! linked.empty())
    {
        const auto [next, goOnDepth] = linked.front();
        linked.pop_front();

        // A linked folder the walk already reached, by a link or without one, adds nothing.
        if (! enterOnce (next, true))
            continue;

        if (const auto outcome = walkTree (next, goOnDepth); outcome != Outcome::complete)
            return outcome;
    }

    return Outcome::complete;
}
