#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

/** A walk through a folder and its subfolders that always ends, at any folder size.

    A linked folder is walked like any folder, under the path it is reached by, each real
    folder once (known by its device and inode) in the walks of one object: a loop of links or
    a folder mounted inside itself adds nothing, and of two walks reaching one folder the first
    walks it (the second names it when the first left some of it unmet). Within a walk a folder is reached under the path a user knows it by: its own path
    in the start's tree (or another start's, see setStarts), else through the fewest linked folders, then the fewest folders, so a
    link that leads back into a tree being walked adds nothing. The system's own file systems
    (/proc, /sys, /dev and their kind, see SystemFileSystems) are never entered.

    The order is fixed, so that a walk cut short can go on later where it stopped: in each
    folder its files and folders by name, a subfolder's entries right where the subfolder
    comes, then its linked folders by name, so that a link out to "/" spends the budget only
    after what lies beside it.

    Each entry met, file or folder, is one step of the walk's budget of entries; the time is
    shared by every walk of one object. Once either is spent, or once a stop is asked for, the
    walk ends between two entries and says so, and whoever walked keeps what it did not reach
    as it was. A folder named as the start may itself be a link.

    A folder holding more entries directly inside it than a walk lists (see
    setMostEntriesOfOneFolder) is stepped past: the walk goes on after it and names it (see
    getSteppedPast), so that it never holds up the rest of its tree. */
class PatchFolderWalk
{
public:
    enum class Outcome
    {
        complete, // every entry below the folder was met
        cutShort, // the budget ran out (or its time did): some entries were not met
        stopped // a stop was asked for
    };

    /** A budget of entries for each walk and of seconds (0: no limit of time) for all the walks
        of this object, and a test for a stop, asked at every entry. */
    PatchFolderWalk (int entryBudget, double secondsBudget, std::function<bool()> stopRequested);

    /** Calls `visit` with every file below `folder` (linked files included, as they are named
        here), hidden entries skipped unless `includeHidden`. A folder an earlier walk of this
        object entered is not walked again (see getPassedOver). Given `goOnFrom`, an entry below `folder` where an
        earlier walk stopped (see getStoppedAt), only that entry and those after it are met,
        wherever it still is or would be. */
    Outcome walk (const juce::File& folder,
                  bool includeHidden,
                  const std::function<void (const juce::File&)>& visit,
                  const juce::File& goOnFrom = {});

    /** The folders this object walks besides the one at hand (every patch directory of a
        scan): a link leading into one of them adds nothing, its folders being met under the
        path the user listed. Only folders that will be walked belong here. */
    void setStarts (const juce::Array<juce::File>& folders);

    /** After a walk that did not complete: the first entry it did not meet, where a later walk
        goes on; empty after a complete one. */
    juce::File getStoppedAt() const { return stoppedAt; }

    /** The folders the last walk stepped past, each holding more entries directly inside it
        than a walk lists: nothing below them was met. */
    const std::vector<juce::File>& getSteppedPast() const { return steppedPast; }

    /** The folders the last walk did not enter, under the paths it reached them by, because an
        earlier walk of this object entered them without meeting everything below them (it was
        cut short, went on from an earlier walk, or stepped past a folder there): what lies
        below them may be there though neither walk met it. */
    const std::vector<juce::File>& getPassedOver() const { return passedOver; }

    /** Whether a walk of `folder` that went on from `goOnFrom` (empty: from its start) and
        stopped at `stoppedAt` (empty: it reached the end) met `entry`, or would have met it
        had it been there, in the order the folder's entries stand in now. A folder the walk
        stepped past is not looked at here. */
    static bool met (const juce::File& folder, const juce::File& goOnFrom, const juce::File& stoppedAt, const juce::File& entry);

    /** How many entries directly inside one folder a walk lists at most (maxEntriesOfOneFolder
        unless set). */
    void setMostEntriesOfOneFolder (int most) { mostEntriesOfOneFolder = most; }

    /** Budgets for walks on a thread nobody waits for (a scan in the background, a refresh
        with its progress) and for a walk on a thread a host or the interface waits for, which
        may only take a moment. */
    static constexpr int backgroundEntries = 50000;
    static constexpr int momentEntries = 10000;
    static constexpr double momentSeconds = 0.25;

    /** A folder holding more entries than this directly inside it is not walked (its names are
        read and sorted before the first of them is met): the walk steps past it. */
    static constexpr int maxEntriesOfOneFolder = 1 << 20;

private:
    struct Listed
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

    const int entryBudget;
    int mostEntriesOfOneFolder = maxEntriesOfOneFolder;
    int entriesLeft = 0;
    double deadlineMs = 0.0;
    std::function<bool()> shouldStop;
    using FolderId = std::pair<juce::uint64, juce::uint64>; // device and inode

    std::map<FolderId, int> entered; // each folder entered, with the number of the walk that did
    std::set<FolderId> metWhole; // folders below which a walk met every entry
    int walks = 0;
    juce::StringArray startsReal;
    juce::File stoppedAt;
    std::vector<juce::File> steppedPast;
    std::vector<juce::File> passedOver;

    static bool comesFirst (const Listed& a, const Listed& b);
    static Listed::Kind kindOf (const juce::File& entry);
    bool enterOnce (const juce::File& folder, bool followLink, FolderId& id);
    Outcome list (const juce::File& folder, bool includeHidden, std::vector<Listed>& entries) const;
    Outcome takeStep();
    Outcome checkStopAndTime() const;
};
