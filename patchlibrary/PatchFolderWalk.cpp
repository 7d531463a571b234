#include "patchlibrary/PatchFolderWalk.h"

#include "patchlibrary/RegularFile.h"
#include "patchlibrary/SystemFileSystems.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#include <dirent.h>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#endif

PatchFolderWalk::PatchFolderWalk (int budget, double secondsBudget, std::function<bool()> stopRequested)
    : entryBudget (budget)
    , shouldStop (std::move (stopRequested))
{
    if (secondsBudget > 0.0)
        deadlineMs = juce::Time::getMillisecondCounterHiRes() + secondsBudget * 1000.0;
}

bool PatchFolderWalk::enterOnce (const juce::File& folder, bool followLink, FolderId& id)
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    struct stat info
    {
    };

    const auto path = folder.getFullPathName().toRawUTF8();

    if ((followLink ? stat (path, &info) : lstat (path, &info)) != 0 || ! S_ISDIR (info.st_mode))
        return false;

    if (SystemFileSystems::holds (folder))
        return false;

    id = { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino };
    const auto [found, isNew] = entered.emplace (id, walks);

    // What an earlier walk left unmet there is not met here either: said, so that nobody takes
    // it for gone.
    if (! isNew && found->second != walks && metWhole.count (id) == 0)
        passedOver.push_back (folder);

    return isNew;
#else
    juce::ignoreUnused (followLink, id);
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

        if (entries.size() > (size_t) mostEntriesOfOneFolder)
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

bool PatchFolderWalk::comesFirst (const Listed& a, const Listed& b)
{
    // Each folder's own files and folders by name, then its linked folders by name: a link out
    // to "/" spends the budget only after what lies beside it.
    const auto aLinked = a.kind == Listed::Kind::linkedFolder, bLinked = b.kind == Listed::Kind::linkedFolder;
    return aLinked != bLinked ? bLinked : a.name.compare (b.name) < 0;
}

PatchFolderWalk::Listed::Kind PatchFolderWalk::kindOf (const juce::File& entry)
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    struct stat info
    {
    };

    const auto path = entry.getFullPathName().toRawUTF8();

    if (lstat (path, &info) != 0)
        return Listed::Kind::file;

    if (S_ISDIR (info.st_mode))
        return Listed::Kind::folder;

    return S_ISLNK (info.st_mode) && stat (path, &info) == 0 && S_ISDIR (info.st_mode) ? Listed::Kind::linkedFolder
                                                                                       : Listed::Kind::file;
#else
    return entry.isDirectory() ? Listed::Kind::folder : Listed::Kind::file;
#endif
}

bool PatchFolderWalk::met (const juce::File& folder, const juce::File& goOnFrom, const juce::File& stoppedAt, const juce::File& entry)
{
    const auto startPath = juce::File::addTrailingSeparator (folder.getFullPathName());

    const auto namesBelow = [&startPath] (const juce::File& file)
    {
        juce::StringArray names;

        if (file.getFullPathName().startsWith (startPath))
            names = juce::StringArray::fromTokens (file.getFullPathName().substring (startPath.length()),
                                                   juce::File::getSeparatorString(), {});

        names.removeEmptyStrings();
        return names;
    };

    // In the walk's order: a folder before what it holds, and where two paths part, as the walk
    // sorts that folder's entries (an entry gone is taken for a file, as there).
    const auto comesBefore = [&folder] (const juce::StringArray& a, const juce::StringArray& b)
    {
        auto parent = juce::File::addTrailingSeparator (folder.getFullPathName());

        for (int i = 0; i < juce::jmin (a.size(), b.size()); ++i)
        {
            if (a[i] != b[i])
            {
                const auto kindAt = [&parent] (const juce::String& name)
                { return kindOf (juce::File::createFileWithoutCheckingPath (parent + name)); };

                return comesFirst ({ a[i], kindAt (a[i]) }, { b[i], kindAt (b[i]) });
            }

            parent += a[i] + juce::File::getSeparatorString();
        }

        return a.size() < b.size();
    };

    const auto names = namesBelow (entry);

    if (names.isEmpty())
        return false;

    // A walk going on from anywhere but below the folder starts at its beginning, and one that
    // stopped at the folder itself met nothing of it.
    const auto from = namesBelow (goOnFrom);
    const auto metSinceFrom = from.isEmpty() || ! comesBefore (names, from);
    const auto metBeforeStop = stoppedAt == juce::File() || comesBefore (names, namesBelow (stoppedAt));
    return metSinceFrom && metBeforeStop;
}

void PatchFolderWalk::setStarts (const juce::Array<juce::File>& folders)
{
    startsReal.clear();

    for (const auto& start : folders)
        if (start.getFullPathName().isNotEmpty())
            startsReal.addIfNotAlreadyThere (realFileOf (start).getFullPathName());

    startsReal.removeEmptyStrings();
}

PatchFolderWalk::Outcome PatchFolderWalk::walk (const juce::File& folder,
                                                bool includeHidden,
                                                const std::function<void (const juce::File&)>& visit,
                                                const juce::File& goOnFrom)
{
    entriesLeft = entryBudget;
    stoppedAt = juce::File();
    steppedPast.clear();
    passedOver.clear();
    ++walks;

    FolderId startId;

    if (! enterOnce (folder, true, startId))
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

    const auto startReal = realFileOf (folder).getFullPathName();

    // How many folders below `tree` the walk of that tree meets the folder `real` (both paths
    // with their links followed); -1 when it does not: outside it, or below a hidden folder.
    const auto depthBelow = [includeHidden] (const juce::String& tree, const juce::String& real)
    {
        const auto prefix = juce::File::addTrailingSeparator (tree);

        if (tree.isEmpty() || ! juce::File::addTrailingSeparator (real).startsWith (prefix))
            return -1;

        auto below = juce::StringArray::fromTokens (real.substring (prefix.length()), juce::File::getSeparatorString(), {});
        below.removeEmptyStrings();

        if (! includeHidden)
            for (const auto& name : below)
                if (name.startsWithChar ('.'))
                    return -1;

        return below.size();
    };

    const auto isBefore = comesFirst;

    // As the name stands: getChildFile would read a leading '~' as the home folder.
    const auto childOf = [] (const juce::File& parent, const juce::String& name)
    { return juce::File::createFileWithoutCheckingPath (juce::File::addTrailingSeparator (parent.getFullPathName()) + name); };

    struct Level
    {
        juce::File folder;
        FolderId id;
        bool whole = true; // every entry below it met by this walk so far
        std::vector<Listed> entries;
        size_t next = 0;
        int goOnDepth = -1; // its index in goOnPath while it lies on that path
        int links = 0; // linked folders on the way from the start
        std::vector<std::pair<size_t, juce::String>> linked; // each linked folder's entry, and where it leads
    };

    std::vector<Level> levels;

    // A folder reached through several links is walked through one: the link that reaches it
    // through the fewest linked folders, then the fewest folders, from the start, of the links
    // of the folders on the way down (the first in the walk's order on a tie); the start's own
    // tree reaches it through none. So a link out to "/" shows each folder under its plain path
    // there, never through a link that leads back into it (a process's folders link to every
    // folder it has open), and a walk going on from an earlier one decides as that one did,
    // from the folders on its way alone.
    const auto walkThrough = [&] (size_t levelIndex, size_t entryIndex)
    {
        const auto& of = levels[levelIndex].linked;
        const auto link = std::find_if (of.begin(), of.end(), [entryIndex] (const auto& l)
                                        { return l.first == entryIndex; });

        if (link == of.end() || link->second.isEmpty() || depthBelow (startReal, link->second) >= 0)
            return false;

        // Another listed folder's tree is met under the path the user listed.
        for (const auto& other : startsReal)
            if (other != startReal && depthBelow (other, link->second) >= 0)
                return false;

        std::pair<int, int> best { std::numeric_limits<int>::max(), 0 };
        std::pair<size_t, size_t> bestLink;

        for (size_t k = 0; k < levels.size(); ++k)
        {
            for (const auto& [index, real] : levels[k].linked)
            {
                const auto below = depthBelow (real, link->second);
                const std::pair<int, int> cost { levels[k].links + 1, (int) k + 1 + below };

                if (below >= 0 && cost < best)
                {
                    best = cost;
                    bestLink = { k, index };
                }
            }
        }

        return bestLink == std::pair<size_t, size_t> { levelIndex, entryIndex };
    };

    // Something below every folder being walked now goes unmet in this walk.
    const auto notWhole = [&levels]
    {
        for (auto& level : levels)
            level.whole = false;
    };

    // Enters a folder met (or, on the path to where an earlier walk stopped, met then): a
    // cut that comes while its names are read comes before its first entry, so it is met again.
    const auto enter = [&] (const juce::File& entered, const FolderId& id, int goOnDepth, int links)
    {
        Level level { entered, id, true, {}, 0, goOnDepth, links, {} };

        if (const auto outcome = list (entered, includeHidden, level.entries); outcome != Outcome::complete)
        {
            // Too many names to be sorted and walked: named, and the walk goes on after it,
            // where it would hold up the rest of the tree at every walk.
            if (level.entries.size() > (size_t) mostEntriesOfOneFolder)
            {
                steppedPast.push_back (entered);
                notWhole();
                return Outcome::complete;
            }

            stoppedAt = entered;
            return outcome;
        }

        std::stable_sort (level.entries.begin(), level.entries.end(), isBefore);

        // Where each link leads, with a look at the stop and the time now and then, as the names.
        for (size_t i = 0; i < level.entries.size(); ++i)
        {
            if (level.entries[i].kind != Listed::Kind::linkedFolder)
                continue;

            level.linked.emplace_back (i, realFileOf (childOf (entered, level.entries[i].name)).getFullPathName());

            if (const auto outcome = level.linked.size() % 256 == 0 ? checkStopAndTime() : Outcome::complete; outcome != Outcome::complete)
            {
                stoppedAt = entered;
                return outcome;
            }
        }

        // Entries before the one an earlier walk stopped at were met then (one gone since is
        // taken for what most entries are, not a linked folder).
        if (goOnDepth >= 0 && goOnDepth < goOnPath.size())
        {
            Listed stopped { goOnPath[goOnDepth], Listed::Kind::file };

            for (const auto& entry : level.entries)
                if (entry.name == stopped.name)
                    stopped.kind = entry.kind;

            level.next = (size_t) (std::lower_bound (level.entries.begin(), level.entries.end(), stopped, isBefore) - level.entries.begin());
            level.whole = level.next == 0;
        }

        levels.push_back (std::move (level));
        return Outcome::complete;
    };

    if (const auto outcome = enter (folder, startId, goOnPath.isEmpty() ? -1 : 0, 0); outcome != Outcome::complete)
        return outcome;

    while (! levels.empty())
    {
        auto& level = levels.back();

        if (level.next >= level.entries.size())
        {
            if (level.whole)
                metWhole.insert (level.id);
            else if (levels.size() > 1)
                levels[levels.size() - 2].whole = false;

            levels.pop_back();
            continue;
        }

        const auto entryIndex = level.next++;
        const auto entry = level.entries[entryIndex];
        const auto goOnDepth = level.goOnDepth;
        const auto file = childOf (level.folder, entry.name);
        const auto isLinked = entry.kind == Listed::Kind::linkedFolder;
        const auto links = level.links + (isLinked ? 1 : 0);
        FolderId id;
        const auto enters = [&]
        {
            const auto passed = passedOver.size();
            const auto entering = (! isLinked || walkThrough (levels.size() - 1, entryIndex)) && enterOnce (file, isLinked, id);

            if (passedOver.size() != passed)
                notWhole();

            return entering;
        };

        // A folder on the way down to where an earlier walk stopped was met by that walk.
        if (entry.kind != Listed::Kind::file && goOnDepth >= 0 && goOnDepth + 1 < goOnPath.size() && entry.name == goOnPath[goOnDepth])
        {
            if (enters())
                if (const auto outcome = enter (file, id, goOnDepth + 1, links); outcome != Outcome::complete)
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
        else if (enters())
            if (const auto outcome = enter (file, id, -1, links); outcome != Outcome::complete)
                return outcome;
    }

    return Outcome::complete;
}
