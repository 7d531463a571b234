#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

/** A walk through a folder and its subfolders that always ends, at any folder size.

    A linked folder is walked like any folder, under the path it is reached by, but only after
    every folder the walk reaches without a link: a folder reached both ways is walked once,
    under its own path. No real folder is entered twice by the walks of one object (it is known
    by its device and inode): a link back up into the folder, a loop of links or a folder
    mounted inside itself adds nothing, and of two walks reaching one folder the first walks it.
    The entries of a folder are taken in the order of their names, so a folder that two links
    lead to is walked under the same one every time.

    Each entry met, file or folder, is one step of the walk's budget of entries; the time is
    shared by every walk of one object. Once either is spent (a link to "/" spends them), or
    once a stop is asked for, the walk ends between two entries and says so, and whoever walked
    keeps what it did not reach as it was. A folder named as the start may itself be a link. */
class PatchFolderWalk
{
public:
    enum class Outcome
    {
        complete, // every entry below the folder was met
        cutShort, // the budget ran out (or its time did): some entries were not met
        stopped // a stop was asked for
    };

    /** A budget of entries for each walk, of seconds (0: no limit of time) for all the walks of
        this object, and a test for a stop, asked at every entry. */
    PatchFolderWalk (int entryBudget, double secondsBudget, std::function<bool()> stopRequested);

    /** Calls `visit` with every file below `folder` (linked files included, as they are named
        here), hidden entries skipped unless `includeHidden`. A folder an earlier walk of this
        object entered is not walked again. */
    Outcome walk (const juce::File& folder, bool includeHidden, const std::function<void (const juce::File&)>& visit);

    /** Budgets for walks on a thread nobody waits for (a scan in the background, a refresh
        with its progress) and for a walk on a thread a host or the interface waits for, which
        may only take a moment. */
    static constexpr int backgroundEntries = 50000;
    static constexpr int momentEntries = 10000;
    static constexpr double momentSeconds = 0.25;

private:
    const int entryBudget;
    int entriesLeft = 0;
    double deadlineMs = 0.0;
    std::function<bool()> shouldStop;
    std::set<std::pair<juce::uint64, juce::uint64>> entered;

    struct Entry;

    Outcome takeStep();
    bool enterOnce (const juce::File& folder, bool followLink);
    Outcome list (const juce::File& folder, bool includeHidden, std::vector<Entry>& entries);
};
