#include "patchlibrary/VOReze_UPB_MDL_Manager.h"

#include "patchlibrary/CollectionTransfer.h"
#include "patchlibrary/FreedesktopTrash.h"
#include "patchlibrary/KeptCopy.h"
#include "patchlibrary/LibraryWorker.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "patchlibrary/PatchFolderWalk.h"
#include "patchlibrary/RegularFile.h"
#include "patchlibrary/StoredFileLock.h"
#include "patchlibrary/StoredLibraryMerge.h"
#include "patchlibrary/SystemFileSystems.h"
#include "patchlibrary/VOReze_AlertWithThread.h"
#include "patchlibrary/ZD_GzipHandler.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#include <unistd.h>
#endif

const juce::Identifier VOReze_UPB_MDL_Manager::FileID { "ZANDREL_COLLECTION" };

namespace
{
bool isUsableDirectory (const juce::File& directory)
{
    return directory.getFullPathName().isNotEmpty() && directory.isDirectory();
}

/** Whether the files inside a folder can be listed and looked at. */
bool canLookInside (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    // Without search permission a folder lists but its files seem missing.
    return access (folder.getFullPathName().toRawUTF8(), R_OK | X_OK) == 0;
#else
    return folder.hasReadAccess();
#endif
}

/** Tells a walk of these directories which of them it walks: a link in one into another is
    not followed, so that folder's patches are listed under the directory the user listed. */
void walkAll (PatchFolderWalk& walk, const juce::Array<juce::File>& directories)
{
    juce::Array<juce::File> walked;

    for (const auto& directory : directories)
        if (isUsableDirectory (directory) && canLookInside (directory))
            walked.add (directory);

    walk.setStarts (walked);
}

/** A stop asked of the task, or of whatever juce::Thread runs the scan (the first scan in the
    background): either ends it between two files, never in the middle of one. */
bool stopRequested (VOReze_AlertWithThread* task)
{
    return (task != nullptr && task->threadShouldExit()) || juce::Thread::currentThreadShouldExit();
}

/** The files a scan examines in one directory, in a stable order: regular files only, so
    that no pipe, socket or device in a patch folder is ever opened. The walk is the caller's,
    with its budget and its stop.
*/
PatchFolderWalk::Outcome listPatchFiles (const juce::File& directory,
                                         const juce::String& wildcard,
                                         PatchFolderWalk& walk,
                                         juce::Array<juce::File>& files,
                                         const juce::File& goOnFrom = {})
{
    juce::StringArray patterns;
    patterns.addTokens (wildcard, ";,", "\"'");
    patterns.trim();
    patterns.removeEmptyStrings();

    const auto addPatchFile = [&patterns, &files] (const juce::File& file)
    {
        const auto name = file.getFileName();
        const auto matches = std::any_of (patterns.begin(), patterns.end(), [&name] (const juce::String& pattern)
                                          { return name.matchesWildcard (pattern, ! juce::File::areFileNamesCaseSensitive()); });

        if (matches && isRegularFile (file))
            files.add (file);
    };

    const auto outcome = walk.walk (directory, false, addPatchFile, goOnFrom);
    files.sort();
    return outcome;
}

/** A walk of one directory for a scan, stopped by the scan's stop (see stopRequested). On a
    thread of its own a scan may walk a large folder; on any other (the message thread, or the
    host's thread creating an instance, which scans the Factory folder) it looks for a moment.
*/
PatchFolderWalk scanWalk (VOReze_AlertWithThread* task, int mostEntriesOfOneFolder, int mostEntriesOfOneWalk, double momentSeconds)
{
    const auto inBackground = task != nullptr || juce::Thread::getCurrentThread() != nullptr;
    const auto threadsBound = inBackground ? PatchFolderWalk::backgroundEntries : PatchFolderWalk::momentEntries;

    PatchFolderWalk walk (mostEntriesOfOneWalk > 0 ? mostEntriesOfOneWalk : threadsBound,
                          inBackground ? 0.0 : momentSeconds,
                          [task]
                          { return stopRequested (task); });
    walk.setMostEntriesOfOneFolder (mostEntriesOfOneFolder);
    return walk;
}

/** Whether anything stands at the path, a dangling link included. */
bool somethingAt (const juce::File& file)
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    struct stat info
    {
    };

    return lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
#else
    return file.exists();
#endif
}

/** How many entries a look for a patch file in a folder visits at most. A folder that large
    without one yet is taken for one without: its entries are kept, never dropped on a guess. */
constexpr int patchFileLookBound = 20000;

/** Patch directories from this index on are the extra ones a user added (0 Factory, 1 User). */
constexpr int firstExtraDirectory = 2;

bool holdsNothing (const juce::File& folder)
{
    const juce::RangedDirectoryIterator listing (folder, false, "*", juce::File::findFilesAndDirectories);
    return listing == juce::RangedDirectoryIterator();
}

/** A stored entry as its file holds it now, or an invalid tree where the file no longer holds a
    usable patch of its name. */
juce::ValueTree entryAsItsFileHoldsIt (const juce::ValueTree& entry)
{
    const auto path = entry[pathID].toString();
    const auto file = PatchFile::fileFromStoredPath (path);
    auto patch = PatchFile::readFile (file);

    if (! PatchFile::isPatchNamed (patch, entry[nameID].toString()) || VOReze_UPB_MDL_Manager::testForInvalidPatch (patch, file))
        return {};

    return VOReze_UPB_MDL_Manager::parsePatchMetadata (patch, path);
}

struct NameHash
{
    size_t operator() (const juce::String& name) const noexcept { return (size_t) name.hashCode64(); }
};

void removeAllEntries (juce::ValueTree& tree)
{
    for (auto i = tree.getNumChildren(); --i >= 0;)
        tree.removeChild (i, nullptr);
}

/** The library root's marks of the directories whose walk goes on, each pairs of full paths
    (the directory, where its walk stopped), so that a reader that does not know them keeps them
    as they are with the root's other properties: those it holds only in part, and those walked
    whole once whose walks go on in turns. */
const juce::Identifier indexedInPartID { "indexedInPart" };
const juce::Identifier walkedWholeGoesOnID { "walkedWholeGoesOn" };

void readMarks (const juce::ValueTree& library, const juce::Identifier& mark, VOReze_UPB_MDL_Manager::FoldersInPart& folders)
{
    if (const auto* pairs = library[mark].getArray())
    {
        for (const auto& pair : *pairs)
        {
            const auto* paths = pair.getArray();

            if (paths == nullptr || paths->size() != 2)
                continue;

            const auto folder = PatchFile::fileFromStoredPath (paths->getReference (0).toString());

            if (folder != juce::File())
                folders.push_back ({ folder, PatchFile::fileFromStoredPath (paths->getReference (1).toString()), mark == walkedWholeGoesOnID });
        }
    }
}

VOReze_UPB_MDL_Manager::FoldersInPart readWalksToGoOn (const juce::ValueTree& library)
{
    VOReze_UPB_MDL_Manager::FoldersInPart folders;
    readMarks (library, indexedInPartID, folders);
    readMarks (library, walkedWholeGoesOnID, folders);
    return folders;
}
} // namespace

VOReze_UPB_MDL_Manager::VOReze_UPB_MDL_Manager (juce::UndoManager* um, const juce::String& file)
    : undoManager (um)
    , libraryTree (MetadataLibraryID)
    , libraryFile (file)
{
    view.base = juce::ValueTree (MetadataLibraryID);
    libraryTree.addListener (this);
}

VOReze_UPB_MDL_Manager::~VOReze_UPB_MDL_Manager()
{
    // A heart clicked as the instance closes is stored all the same.
    finishBackgroundWork();
    worker.reset();
    libraryTree.removeListener (this);
}

void VOReze_UPB_MDL_Manager::valueTreePropertyChanged (juce::ValueTree& entry, const juce::Identifier& property)
{
    if (property != selectedID)
        ++indexVersion;

    // Whoever changes the root's mark (a load, a scan, a merge), other threads read it as set.
    if (entry == libraryTree && (property == indexedInPartID || property == walkedWholeGoesOnID))
    {
        auto folders = readWalksToGoOn (libraryTree);
        const juce::ScopedLock sl (foldersInPartLock);
        foldersInPart = std::move (folders);
        return;
    }

    // Only the selection flag of an entry selects a patch: a rank, a favourite or a
    // collection name that happens to read as true must not load (and replace) the sound.
    // A property of the root or of a nested child selects nothing.
    if (entry.getParent() != libraryTree || property != selectedID)
        return;

    if (! (bool) entry.getProperty (property))
        return;

    selectedNode = entry;

    // g++ 12 misreads the list's on-stack iterator registration as a dangling pointer.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    listeners.call ([&entry] (Listener& l)
                    { l.nodeSelected (entry); });
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

void VOReze_UPB_MDL_Manager::rescanFromPatchFiles (VOReze_AlertWithThread* task,
                                                   juce::Array<juce::File>& directoriesToScan,
                                                   juce::Array<juce::File>& workingList,
                                                   std::function<bool (juce::File)>& legacyTest)
{
    applyScan (scanPatchFiles (task, directoriesToScan, workingList, legacyTest, getWalksToGoOn()));
}

VOReze_UPB_MDL_Manager::FoldersInPart VOReze_UPB_MDL_Manager::getFoldersInPart() const
{
    auto folders = getWalksToGoOn();
    folders.erase (std::remove_if (folders.begin(), folders.end(), [] (const FolderInPart& f)
                                   { return f.whole; }),
                   folders.end());
    return folders;
}

VOReze_UPB_MDL_Manager::FoldersInPart VOReze_UPB_MDL_Manager::getWalksToGoOn() const
{
    const juce::ScopedLock sl (foldersInPartLock);
    return foldersInPart;
}

void VOReze_UPB_MDL_Manager::setFoldersInPart (const FoldersInPart& folders)
{
    writeMarks (libraryTree, folders);
}

void VOReze_UPB_MDL_Manager::writeMarks (juce::ValueTree& library, const FoldersInPart& folders)
{
    for (const auto whole : { false, true })
    {
        const auto& mark = whole ? walkedWholeGoesOnID : indexedInPartID;
        juce::Array<juce::var> pairs;

        for (const auto& folder : folders)
            if (folder.whole == whole)
                pairs.add (juce::Array<juce::var> { folder.folder.getFullPathName(), folder.stoppedAt.getFullPathName() });

        if (pairs.isEmpty())
            library.removeProperty (mark, nullptr);
        else
            library.setProperty (mark, pairs, nullptr);
    }
}

std::optional<VOReze_UPB_MDL_Manager::FolderInPart> VOReze_UPB_MDL_Manager::WalkedFolder::nextWalk() const
{
    // Cut short, it goes on from there, whole or still in part as it was.
    if (stoppedAt != juce::File())
        return FolderInPart { from.folder, stoppedAt, from.whole };

    // At the end of walks that went on from one another, every entry was met: it is whole, and
    // the next walk starts from its beginning again, as a Refresh of a folder too large for one
    // walk must, without it counting as held in part. Walked in one go, it needs no mark.
    if (from.stoppedAt != juce::File())
        return FolderInPart { from.folder, {}, true };

    return std::nullopt;
}

bool VOReze_UPB_MDL_Manager::ScanResult::reached (const juce::File& file) const
{
    for (const auto& folders : { &notIndexed, &metInPart })
        for (const auto& folder : *folders)
            if (isInsideFolder (file, folder))
                return false;

    // The first directory holding it walked where it lies, as the walks share their folders.
    for (const auto& walk : walked)
        if (isInsideFolder (file, walk.from.folder))
            return PatchFolderWalk::met (walk.from.folder, walk.from.stoppedAt, walk.stoppedAt, file);

    return true;
}

VOReze_UPB_MDL_Manager::PatchPlaces VOReze_UPB_MDL_Manager::placesNow() const
{
    return { directories != nullptr ? *directories : juce::Array<juce::File>(), wildcard, PatchFile::fileFromStoredPath (libraryFile),
             mostEntriesOfOneFolder, mostEntriesOfOneWalk, momentSeconds };
}

VOReze_UPB_MDL_Manager::ScanResult VOReze_UPB_MDL_Manager::scanPatchFiles (VOReze_AlertWithThread* task,
                                                                           const juce::Array<juce::File>& directoriesToScan,
                                                                           juce::Array<juce::File>& workingList,
                                                                           const std::function<bool (juce::File)>& legacyTest,
                                                                           const FoldersInPart& goOnFrom,
                                                                           double progressShare) const
{
    auto places = placesNow();
    places.directories = directoriesToScan;
    return scanPatchFilesIn (places, task, workingList, legacyTest, goOnFrom, progressShare);
}

VOReze_UPB_MDL_Manager::ScanResult VOReze_UPB_MDL_Manager::scanPatchFilesIn (const PatchPlaces& places,
                                                                             VOReze_AlertWithThread* task,
                                                                             juce::Array<juce::File>& workingList,
                                                                             const std::function<bool (juce::File)>& legacyTest,
                                                                             const FoldersInPart& goOnFrom,
                                                                             double progressShare)
{
    const auto& directoriesToScan = places.directories;

    // The new index is built apart and swapped in only when the scan completes: a stopped
    // scan must not replace a complete index, in memory or in the file the next start reads.
    ScanResult result;
    result.index = juce::ValueTree { MetadataLibraryID };
    std::set<juce::String> indexedNames;

    // Each directory is walked once, before any file is read, so that the progress knows the total.
    std::vector<juce::Array<juce::File>> listed;
    double total = 0.0;

    // One walk for all of them: a folder that links lead to from two directories is walked
    // once, under the first one's path, as the entry of its patch records it at every scan.
    auto walk = scanWalk (task, places.mostEntriesOfOneFolder, places.mostEntriesOfOneWalk, places.momentSeconds);
    walkAll (walk, directoriesToScan);

    for (const auto& directory : directoriesToScan)
    {
        if (! isUsableDirectory (directory))
            continue;

        // A directory whose walk goes on does so where it stopped; the rest of it was walked.
        const auto mark = std::find_if (goOnFrom.begin(), goOnFrom.end(), [&directory] (const FolderInPart& f)
                                        { return f.folder == directory; });
        const auto from = mark != goOnFrom.end() ? *mark : FolderInPart { directory, {}, false };

        const auto outcome = listPatchFiles (directory, places.wildcard, walk, listed.emplace_back(), from.stoppedAt);

        if (outcome == PatchFolderWalk::Outcome::stopped)
            return {};

        result.walked.push_back ({ from, outcome == PatchFolderWalk::Outcome::cutShort ? walk.getStoppedAt() : juce::File() });
        result.notIndexed.insert (result.notIndexed.end(), walk.getSteppedPast().begin(), walk.getSteppedPast().end());
        result.metInPart.insert (result.metInPart.end(), walk.getPassedOver().begin(), walk.getPassedOver().end());
        total += (double) listed.back().size();
    }

    int examined = 0;

    for (auto& files : listed)
    {
        workingList.swapWith (files);

        for (const auto& file : workingList)
        {
            if (stopRequested (task))
                return {};

            if (task != nullptr)
            {
                ++examined;
                task->progress = progressShare * (total > 0.0 ? (double) examined / total : 1.0);
            }

            if (legacyTest && legacyTest (file))
            {
                result.legacy.push_back (file);
                continue;
            }

            // Taken before the read: a write after it makes the file another than the one read.
            const auto stamp = stampOfFile (file);
            auto [patch, standing] = PatchFile::judgeFile (file);

            if (standing == PatchFile::Standing::withoutMetadata)
                continue;

            // Gone since the walk listed it (another instance deleted or moved it): there is
            // nothing left to list or to report.
            if (! isRegularFile (file))
                continue;

            const auto name = patch.getChildWithName (metaDataID)[nameID].toString();

            if (standing != PatchFile::Standing::usable || testForInvalidPatch (patch, file))
            {
                result.invalid.push_back (file);

                if (standing == PatchFile::Standing::damaged)
                    result.damaged.push_back (file);
            }
            else if (indexedNames.count (name) > 0)
                result.duplicates.push_back (file);
            else
            {
                indexedNames.insert (name);
                result.index.appendChild (parsePatchMetadata (patch, file.getFullPathName()), nullptr);
                result.readAt.emplace (file.getFullPathName(), stamp);
            }
        }
    }

    result.complete = true;
    return result;
}

void VOReze_UPB_MDL_Manager::applyScan (ScanResult scan)
{
    finishRefresh (prepareRefresh (beginRefresh(), std::move (scan)));
}

VOReze_UPB_MDL_Manager::RefreshStart VOReze_UPB_MDL_Manager::beginRefresh() const
{
    // The stored view's trees are replaced, never changed in place: sharing them is safe. What
    // the last Refresh read back is of no use to the next, which reads its own.
    StoredView stored { view.base, view.rebuiltOver, view.stamp, view.savedWhole, {}, {} };
    stored.ownWrites = view.ownWrites;

    return { StoredLibraryMerge::storedForm (libraryTree),
             std::move (stored),
             getWalksToGoOn(),
             indexVersion,
             viewChanges,
             placesNow() };
}

VOReze_UPB_MDL_Manager::Refreshed VOReze_UPB_MDL_Manager::prepareRefresh (RefreshStart start, ScanResult scan, VOReze_AlertWithThread* task)
{
    // The bar moves on through the work after the scan, which takes seconds at tens of
    // thousands of patches, up to just short of its end: the list is live only after finishRefresh.
    const auto from = task != nullptr ? task->progress.load() : 0.0;
    const auto done = [task, from] (double share)
    {
        if (task != nullptr)
            task->progress = from + (0.99 - from) * share;
    };

    auto refreshed = applyScanTo (start.index, std::move (start.stored), start.walks, start.places, std::move (scan));
    done (0.2);
    refreshed.version = start.version;
    refreshed.viewAt = start.viewAt;
    refreshed.begunFrom = start.index;

    if (! refreshed.complete)
        return refreshed;

    auto& stored = refreshed.stored;

    if (const auto& file = start.places.libraryFile; file != juce::File())
    {
        auto merged = refreshed.index.createCopy();

        if (mergeAndStore (file, merged, stored, refreshed.tookTheirs, start.version, start.index, refreshed.whyNotWritten, [&done] (double share)
                           { done (0.2 + 0.7 * share); }))
        {
            refreshed.written = true;

            // The stored view keeps what was written; the index in use gets trees of its own.
            if (refreshed.tookTheirs)
                refreshed.index = merged.createCopy();
        }
    }

    refreshed.changedPlaces = StoredLibraryMerge::changedPlaces (start.index, refreshed.index);
    refreshed.names.reserve ((size_t) refreshed.index.getNumChildren());

    for (const auto& entry : refreshed.index)
        if (const auto name = entry[nameID].toString(); name.isNotEmpty())
            refreshed.names.emplace_back (name);

    return refreshed;
}

void VOReze_UPB_MDL_Manager::finishRefresh (Refreshed refreshed)
{
    invalidFiles = std::move (refreshed.invalid);
    damagedFiles = std::move (refreshed.damaged);
    legacyFiles = std::move (refreshed.legacy);
    duplicateFiles = std::move (refreshed.duplicates);
    foldersCutShort = std::move (refreshed.cutShort);
    foldersNotIndexed = std::move (refreshed.notIndexed);

    if (! refreshed.complete)
        return;

    notStored.writeEnded (refreshed.written, refreshed.whyNotWritten);

    if (refreshed.written)
    {
        switch (endOwnWrite (refreshed.stored, refreshed.begunFrom, refreshed.version, refreshed.viewAt, false))
        {
            case OwnWriteEnd::inView:
                return;

            case OwnWriteEnd::takeIn:
                // Changed under the Refresh (this instance changed or stored meanwhile): the file
                // holds what the Refresh stored over that, taken in over the changes made since
                // on the library's thread (see whenBackgroundWorkDone).
                if (! storeWaits)
                    takeInInBackground();

                return;

            case OwnWriteEnd::inPlace:
                break;
        }
    }
    else if (changedSince (refreshed.version, refreshed.viewAt))
    {
        // Nothing stored, and the index changed meanwhile.
        takeInRefreshed (refreshed);
        return;
    }

    backgroundWorker();
    replaceView (std::move (refreshed.stored));
    std::swap (pooledNames, refreshed.names);

    // The same patches as before, in the same order (a Refresh that found nothing new): only
    // the entries that differ change.
    if (refreshed.changedPlaces.has_value())
    {
        StoredLibraryMerge::adoptChanged (libraryTree, refreshed.index, *refreshed.changedPlaces);

        // The current patch, marked, is the selected node as after any Refresh.
        if (const auto marked = libraryTree.getChildWithProperty (selectedID, true); marked.isValid())
            selectedNode = marked;

        return;
    }

    const auto selectedName = libraryTree.getChildWithProperty (selectedID, true)[nameID].toString();

    // The entries move over in one pass: the index the task built is no one else's.
    std::vector<juce::ValueTree> entries;
    entries.reserve ((size_t) refreshed.index.getNumChildren());

    for (const auto& entry : refreshed.index)
        entries.push_back (entry);

    refreshed.index.removeAllChildren (nullptr);
    StoredLibraryMerge::adoptRoot (libraryTree, refreshed.index);
    removeAllEntries (libraryTree);

    for (auto& entry : entries)
        libraryTree.appendChild (entry, nullptr);

    // The current patch stays marked as such.
    if (selectedName.isNotEmpty())
    {
        markSelected (selectedName);
        selectedNode = libraryTree.getChildWithProperty (selectedID, true);
    }
}

void VOReze_UPB_MDL_Manager::takeInRefreshed (Refreshed& refreshed)
{
    // The scan's result comes in over the changes made since the Refresh began, as another
    // instance's would.
    const auto merged = StoredLibraryMerge::merge (refreshed.begunFrom, StoredLibraryMerge::storedForm (libraryTree), refreshed.index, view.savedWhole);
    std::swap (pooledNames, refreshed.names);
    StoredLibraryMerge::adopt (libraryTree, merged);
}

// Not inlined: g++ 12 misreads the list's on-stack iterator registration as a dangling pointer,
// and a caller outside the pragma would be warned of it.
[[gnu::noinline]] void VOReze_UPB_MDL_Manager::tellEntriesChangedElsewhere()
{
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    listeners.call ([] (Listener& l)
                    { l.entriesChangedElsewhere(); });
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

VOReze_UPB_MDL_Manager::Refreshed VOReze_UPB_MDL_Manager::applyScanTo (const juce::ValueTree& before,
                                                                       StoredView stored,
                                                                       const FoldersInPart& walks,
                                                                       const PatchPlaces& places,
                                                                       ScanResult scan)
{
    Refreshed refreshed;
    refreshed.stored = std::move (stored);
    refreshed.invalid = std::move (scan.invalid);
    refreshed.damaged = std::move (scan.damaged);
    refreshed.legacy = std::move (scan.legacy);
    refreshed.duplicates = std::move (scan.duplicates);
    refreshed.complete = scan.complete;

    if (! scan.complete)
        return refreshed;

    // Where each walk goes on: after this scan's walk for a directory it walked, as it was for
    // one it could not walk that is still listed. A directory taken off the list loses its
    // mark: added again, it is walked from its start.
    auto& walksToGoOn = refreshed.walks;

    for (const auto& walked : scan.walked)
    {
        if (const auto next = walked.nextWalk())
        {
            walksToGoOn.push_back (*next);

            // Said only of a directory whose patches may be missing from the list.
            if (! next->whole)
                refreshed.cutShort.push_back (next->folder);
        }
    }

    for (const auto& folder : walks)
    {
        const auto walked = std::any_of (scan.walked.begin(), scan.walked.end(), [&folder] (const WalkedFolder& w)
                                         { return w.from.folder == folder.folder; });

        if (! walked && places.directories.contains (folder.folder))
            walksToGoOn.push_back (folder);
    }

    refreshed.notIndexed = scan.notIndexed;

    std::unordered_map<juce::String, juce::ValueTree, NameHash> scannedByName;
    scannedByName.reserve ((size_t) scan.index.getNumChildren());

    for (const auto& entry : scan.index)
        scannedByName.emplace (entry[nameID].toString(), entry);

    const auto scannedFileOf = [&scannedByName] (const juce::ValueTree& entry)
    {
        const auto found = scannedByName.find (entry[nameID].toString());
        return found != scannedByName.end() ? PatchFile::fileFromStoredPath (found->second[pathID].toString()) : juce::File();
    };

    // An entry whose own file is not there has been found elsewhere when the scan met a file
    // of its file name holding its patch.
    std::vector<StoredEntry> entries;
    FolderLooks looks;

    for (const auto& entry : before)
    {
        const auto file = PatchFile::fileFromStoredPath (entry[pathID].toString());
        const auto scanned = scannedFileOf (entry);

        // The scan has just read the patch of its name there: no look at the file is needed.
        auto placement = scanned != juce::File() && scanned == file ? Placement { Place::here, {} } : placeFile (file, places, &looks);
        auto followed = scanned != juce::File() && scanned.getFileName() == file.getFileName();

        // A look that ran out of its bounds before a patch file turned up says nothing of the
        // folder; a patch this scan indexed there says it holds some: the file was deleted.
        if (placement.place == Place::emptyFolder && ! placement.lookedThrough
            && std::any_of (scannedByName.begin(), scannedByName.end(), [&placement] (const auto& found)
                            { return isInsideFolder (PatchFile::fileFromStoredPath (found.second[pathID].toString()), placement.folder); }))
            placement = { Place::gone, {} };

        // An old copy outside the folders follows the scanned file only when that holds its patch.
        if (followed && placement.place == Place::here && directoryHolding (file, places.directories) == juce::File())
            followed = holdsSamePatch (PatchFile::readFile (scanned), entry, file);

        entries.push_back ({ entry, placement, followed, file });
    }

    // What the scan cannot see says nothing of its patches: their entries stay as they were,
    // favourites, ranks and collections included, as at a start. That is a folder that cannot
    // be looked into or holds no patch file (a drive away), a file that is not a regular one,
    // and a file outside the patch folders that is there or whose folder does not read. A
    // patch the scan indexed under such an entry's name is one the user can load: it takes
    // the entry's place. An entry outside the patch folders follows the scanned copy of its
    // file, keeping what the user gave it; an old copy must not hold the library.
    refreshed.index = juce::ValueTree (MetadataLibraryID);
    refreshed.index.copyPropertiesFrom (before, nullptr);
    std::set<juce::String> keptNames, followedNames;

    for (auto& stored : entries)
    {
        const auto& placement = stored.placement;
        const auto name = stored.entry[nameID].toString();
        const auto scanned = scannedFileOf (stored.entry);
        const auto outsideHere = placement.place == Place::here
            && directoryHolding (stored.file, places.directories) == juce::File();

        // Each entry is judged by itself: one of a folder holding no patch file is away even when
        // another of that folder turned up elsewhere (a copy of it, while the drive is unmounted).
        const auto outOfReach = placement.place == Place::away || placement.place == Place::unreadable
            || placement.place == Place::unknownFolder || placement.place == Place::emptyFolder;
        const auto keep = outsideHere || (outOfReach && scanned == juce::File());

        // Each directory is judged by its own walk: a file that walk did not reach (cut short by
        // its budget, gone on from an earlier walk, in a folder stepped past, or in one another
        // directory's walk entered and left unfinished) may be there still, and its entry stays
        // as it was; one it reached and did not index is gone.
        const auto notReached = scannedByName.count (name) == 0
            && ! scan.reached (stored.file);

        if (keep || notReached)
        {
            auto entry = stored.entry.createCopy();

            if (outsideHere && stored.followed)
            {
                entry.setProperty (pathID, scanned.getFullPathName(), nullptr);
                followedNames.insert (name);
            }

            refreshed.index.appendChild (entry, nullptr);
            keptNames.insert (name);
        }
    }

    writeMarks (refreshed.index, walksToGoOn);

    // The scan's entries move over: its index is no one else's.
    std::vector<juce::ValueTree> found;
    found.reserve ((size_t) scan.index.getNumChildren());

    for (const auto& entry : scan.index)
        found.push_back (entry);

    scan.index.removeAllChildren (nullptr);

    for (auto& entry : found)
    {
        const auto name = entry[nameID].toString();

        if (followedNames.count (name) > 0)
            continue;

        if (keptNames.count (name) > 0)
            refreshed.duplicates.push_back (PatchFile::fileFromStoredPath (entry[pathID].toString()));
        else
            refreshed.index.appendChild (entry, nullptr);
    }

    // What this instance itself changed and has not stored yet, against what the scan reads.
    refreshed.stored.readBack = StoredLibraryMerge::readBackOnly (refreshed.stored.base, before, refreshed.index);

    for (const auto& [name, entry] : scannedByName)
    {
        const auto path = entry[pathID].toString();

        if (const auto stamp = scan.readAt.find (path); stamp != scan.readAt.end())
            refreshed.stored.scannedFiles.emplace (path, std::pair { name, stamp->second });
    }

    return refreshed;
}

void VOReze_UPB_MDL_Manager::removePatchArray (juce::Array<juce::String> names, bool notify)
{
    removePatches (juce::StringArray (names), notify, [] (const juce::File& file)
                   { return FreedesktopTrash::moveToTrash (file); });
}

VOReze_UPB_MDL_Manager::Removal VOReze_UPB_MDL_Manager::removePatches (const juce::StringArray& names,
                                                                       bool notify,
                                                                       const TrashMover& trash)
{
    // Undo and redo would select patches whose files are now in the trash: the whole history
    // goes, as for any deletion.
    if (undoManager != nullptr)
        undoManager->clearUndoHistory();

    auto removing = beginRemoval (names);
    runRemoval (removing, trash);
    return finishRemoval (removing, notify);
}

namespace
{
/** Takes the children marked out of the tree in one pass: those after the first one going are
    taken off the end and the rest put back in their order, so that no removal shifts all that
    follows it (which would make a large deletion grow with the square of the library). */
int removeMarkedChildren (juce::ValueTree& tree, const std::vector<bool>& going)
{
    const auto first = (int) (std::find (going.begin(), going.end(), true) - going.begin());
    const auto count = tree.getNumChildren();

    if (first >= count)
        return 0;

    std::vector<juce::ValueTree> after;
    after.reserve ((size_t) (count - first));

    for (int i = first; i < count; ++i)
        after.push_back (tree.getChild (i));

    for (int i = count; --i >= first;)
        tree.removeChild (i, nullptr);

    int removed = 0;

    for (size_t i = 0; i < after.size(); ++i)
    {
        if (going[(size_t) first + i])
            ++removed;
        else
            tree.appendChild (after[i], nullptr);
    }

    return removed;
}

/** Marks, in one pass, the first entry of each name that `goes` asks about and answers true
    for (as a search by name finds it), and nothing else. */
template <typename Goes>
std::vector<bool> markFirstOfEachName (const juce::ValueTree& tree, Goes&& goes)
{
    std::vector<bool> going ((size_t) tree.getNumChildren(), false);
    std::unordered_set<juce::String, NameHash> seen;

    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto entry = tree.getChild (i);
        auto name = entry[nameID].toString();

        if (seen.insert (name).second)
            going[(size_t) i] = goes (name, entry);
    }

    return going;
}
} // namespace

VOReze_UPB_MDL_Manager::Removing VOReze_UPB_MDL_Manager::beginRemoval (const juce::StringArray& names) const
{
    Removing removing;
    removing.lastName = names.isEmpty() ? juce::String() : names[names.size() - 1];

    // The first entry of each name, as a search by name finds it.
    std::unordered_map<juce::String, juce::String, NameHash> pathOf;

    for (const auto& entry : libraryTree)
        pathOf.emplace (entry[nameID].toString(), entry[pathID].toString());

    for (const auto& name : names)
    {
        // A name named again is already in the list, or had no entry.
        if (const auto found = pathOf.find (name); found != pathOf.end())
        {
            removing.members.push_back ({ name, found->second });
            pathOf.erase (found);
        }
    }

    return removing;
}

juce::File VOReze_UPB_MDL_Manager::ownFileOf (const Removing::Member& member)
{
    if (member.name.isEmpty())
        return {};

    const auto file = PatchFile::fileFromStoredPath (member.path);
    return PatchFile::holdsPatchNamed (file, member.name) ? file : juce::File();
}

void VOReze_UPB_MDL_Manager::runRemoval (Removing& removing, const TrashMover& trash, VOReze_AlertWithThread* task)
{
    const auto total = removing.members.size();

    for (size_t i = 0; i < total; ++i)
    {
        if (stopRequested (task))
            return;

        auto& member = removing.members[i];
        const auto file = ownFileOf (member);

        // No own file to trash: the entry alone goes, and no other file (a patch of the same
        // name elsewhere, one a damaged library names) is touched.
        if (file == juce::File())
            member.fate = Removing::Fate::dropped;
        else if (const auto outcome = trash (file); outcome.moved && ! file.exists())
            member.fate = Removing::Fate::trashed;
        else
        {
            member.fate = Removing::Fate::notMoved;
            member.whyNotMoved = outcome.moved ? juce::String ("it is still in its folder after the move") : outcome.whyNot;
        }

        if (task != nullptr)
            task->progress = (double) (i + 1) / (double) total;
    }
}

VOReze_UPB_MDL_Manager::Removal VOReze_UPB_MDL_Manager::finishRemoval (const Removing& removing, bool notify)
{
    Removal removal;
    std::unordered_map<juce::String, juce::String, NameHash> leaving;

    for (const auto& member : removing.members)
    {
        if (member.fate == Removing::Fate::trashed || member.fate == Removing::Fate::dropped)
        {
            (member.fate == Removing::Fate::trashed ? removal.trashed : removal.dropped).add (member.name);
            leaving.emplace (member.name, member.path);
        }
        else if (member.fate == Removing::Fate::notMoved)
        {
            removal.notMoved.push_back (PatchFile::fileFromStoredPath (member.path));
            removal.whyNotMoved.add (member.whyNotMoved);
        }
    }

    // The index may have changed while the files were trashed (another instance's write taken
    // in): an entry that names another file now is another patch's, and stays.
    removeMarkedChildren (libraryTree, markFirstOfEachName (libraryTree, [&leaving] (const juce::String& name, const juce::ValueTree& entry)
                                                            {
                                                                const auto found = leaving.find (name);
                                                                return found != leaving.end() && found->second == entry[pathID].toString(); }));

    if (notify && ! leaving.empty())
    {
        auto last = libraryTree.getChildWithProperty (nameID, removing.lastName);
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
        listeners.call ([&last] (Listener& l)
                        { l.nodeRemoved (last); });
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    }

    return removal;
}

void VOReze_UPB_MDL_Manager::countWithoutOwnFile (const juce::StringArray& names, std::function<void (int)> answer)
{
    // Message thread to the library's thread: the job reads its own copy of the names and
    // paths, and its count comes back to the message thread.
    auto members = std::make_shared<std::vector<Removing::Member>> (beginRemoval (names).members);
    auto count = std::make_shared<int> (0);

    backgroundWorker().post ([members, count]
                             {
                                 for (const auto& member : *members)
                                     *count += ownFileOf (member) == juce::File() ? 1 : 0; },
                             [this, count, answer = std::move (answer)]
                             {
                                 answer (*count);
                                 startWaitingWork();
                             });
}

struct VOReze_UPB_MDL_Manager::LeavingLook
{
    enum class Fate
    {
        leaves,
        replaced,
        follows
    };

    /** What an entry's look compares besides its name: its description, as holdsSamePatch reads
        it, and its heart. */
    static inline const std::array<const juce::Identifier*, 5> describedIDs { &authorID, &categoryID, &notesID, &instrumentID, &favID };

    /** An entry of the index, as much of it as the look reads. */
    struct Entry
    {
        juce::String name, path;
        std::array<std::optional<juce::var>, describedIDs.size()> described;
    };

    struct Candidate
    {
        juce::String name;
        juce::File file;
        juce::ValueTree entry;
        Fate fate = Fate::leaves;
        bool settled = false;
    };

    std::vector<Entry> entries;
    juce::Array<juce::File> before, after;
    juce::String wildcard;
    Leaving leaving;
};

void VOReze_UPB_MDL_Manager::entriesLeavingWith (const juce::Array<juce::File>& before,
                                                 const juce::Array<juce::File>& after,
                                                 std::function<void (Leaving)> answer)
{
    // Message thread to the library's thread: the job reads only its own copy of the entries
    // and of both lists, and its answer comes back to the message thread. Which entries lie in
    // the folders that go is worked out there too: making a File of every stored path costs
    // more than copying it.
    auto look = std::make_shared<LeavingLook>();
    look->before = before;
    look->after = after;
    look->wildcard = wildcard.isEmpty() ? "*" : wildcard;
    look->entries.reserve ((size_t) libraryTree.getNumChildren());

    for (const auto& entry : libraryTree)
    {
        auto& copy = look->entries.emplace_back();
        copy.name = entry[nameID].toString();
        copy.path = entry[pathID].toString();

        for (size_t i = 0; i < LeavingLook::describedIDs.size(); ++i)
            if (const auto* value = entry.getPropertyPointer (*LeavingLook::describedIDs[i]))
                copy.described[i] = *value;
    }

    backgroundWorker().post ([look]
                             { lookForLeaving (*look); },
                             [this, look, answer = std::move (answer)]
                             {
                                 answer (std::move (look->leaving));
                                 startWaitingWork();
                             });
}

void VOReze_UPB_MDL_Manager::lookForLeaving (LeavingLook& look)
{
    using Fate = LeavingLook::Fate;
    using Candidate = LeavingLook::Candidate;

    const auto insideAny = [] (const juce::Array<juce::File>& folders, const juce::File& file)
    {
        return std::any_of (folders.begin(), folders.end(), [&file] (const juce::File& folder)
                            { return folder.getFullPathName().isNotEmpty() && file.isAChildOf (folder); });
    };

    std::vector<Candidate> candidates;

    for (const auto& entry : look.entries)
    {
        const auto file = PatchFile::fileFromStoredPath (entry.path);

        if (file == juce::File() || ! insideAny (look.before, file) || insideAny (look.after, file))
            continue;

        juce::ValueTree described (MdlChildID);
        described.setProperty (nameID, entry.name, nullptr);

        for (size_t i = 0; i < LeavingLook::describedIDs.size(); ++i)
            if (entry.described[i].has_value())
                described.setProperty (*LeavingLook::describedIDs[i], *entry.described[i], nullptr);

        candidates.push_back ({ entry.name, file, described });
    }

    // Let go of the index's copy here: it is as large as the library.
    std::vector<LeavingLook::Entry>().swap (look.entries);

    // A patch a remaining folder holds comes back with the refresh that the change starts: it
    // is neither counted as leaving nor taken out on a guess. Looked for under the file names
    // a save gives (the entry's own, and its name's), first found first, as a scan indexes.
    std::map<juce::String, std::vector<size_t>> wanted;

    for (size_t i = 0; i < candidates.size(); ++i)
    {
        const auto own = candidates[i].file.getFileName();
        const auto named = PatchFile::legalFileName (candidates[i].name) + PatchFile::fileExtension;
        wanted[own].push_back (i);

        if (named != own)
            wanted[named].push_back (i);
    }

    // No one's interface waits on this thread, but the look still ends within a background
    // walk's bound, and what it does not reach is said to leave, as it would without the look.
    PatchFolderWalk walk (PatchFolderWalk::backgroundEntries, 0.0, []
                          { return juce::Thread::currentThreadShouldExit(); });
    walkAll (walk, look.after);

    // A folder new to the list holds its own patches, listed as their files describe them: only
    // a copy of an entry's own file (its patch, description and heart alike) keeps the entry.
    const auto copiesOwnFile = [] (const juce::ValueTree& found, const Candidate& candidate)
    {
        const auto metadata = found.getChildWithName (metaDataID);

        if (isRegularFile (candidate.file))
            return PatchFile::readFile (candidate.file).getChildWithName (metaDataID).isEquivalentTo (metadata);

        return candidate.entry[favID].toString() == metadata[favID].toString();
    };

    for (const auto& directory : look.after)
    {
        if (wanted.empty() || ! isUsableDirectory (directory) || ! canLookInside (directory))
            continue;

        const auto newToTheList = ! look.before.contains (directory);
        juce::Array<juce::File> files;
        const auto outcome = listPatchFiles (directory, look.wildcard, walk, files);

        for (const auto& file : files)
        {
            const auto found = wanted.find (file.getFileName());

            if (found == wanted.end())
                continue;

            auto patch = PatchFile::readFile (file);

            if (! patch.hasType (PatchFile::patchID) || testForInvalidPatch (patch, file))
                continue;

            for (const auto index : found->second)
            {
                auto& candidate = candidates[index];

                if (candidate.settled || ! PatchFile::isPatchNamed (patch, candidate.name))
                    continue;

                // Its own patch under its file name is what the refresh makes the entry follow.
                const auto same = file.getFileName() == candidate.file.getFileName()
                    && holdsSamePatch (patch, candidate.entry, candidate.file);
                if (newToTheList)
                    candidate.fate = same && copiesOwnFile (patch, candidate) ? Fate::follows : Fate::leaves;
                else
                    candidate.fate = same ? Fate::follows : Fate::replaced;

                candidate.settled = true;
            }
        }

        if (outcome != PatchFolderWalk::Outcome::complete)
            break;
    }

    for (const auto& candidate : candidates)
    {
        if (candidate.fate == Fate::leaves)
            look.leaving.leave.add (candidate.name);
        else if (candidate.fate == Fate::replaced)
            look.leaving.replaced.add (candidate.name);
    }
}

int VOReze_UPB_MDL_Manager::forgetPatches (const juce::StringArray& names)
{
    std::unordered_set<juce::String, NameHash> leaving;

    for (const auto& name : names)
        leaving.insert (name);

    const auto forgotten = removeMarkedChildren (libraryTree, markFirstOfEachName (libraryTree, [&leaving] (const juce::String& name, const juce::ValueTree&)
                                                                                   { return leaving.count (name) > 0; }));

    if (forgotten == 0)
        return 0;

    storeInBackground();

    juce::ValueTree none;
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    listeners.call ([&none] (Listener& l)
                    { l.nodeRemoved (none); });
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    return forgotten;
}

VOReze_UPB_MDL_Manager::ErrorFlag VOReze_UPB_MDL_Manager::importCollectionFile (juce::File file,
                                                                                int& imported,
                                                                                int& invalid,
                                                                                int& duplicates)
{
    const auto result = CollectionTransfer::runImport (CollectionTransfer::beginImport (*this, file));
    imported += result.imported;
    invalid += result.invalid;
    duplicates += result.duplicates;
    return result.flag;
}

void VOReze_UPB_MDL_Manager::selectPatch (const juce::String& name, bool notify)
{
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    for (auto entry : libraryTree)
    {
        if (entry[selectedID] == juce::var (true))
        {
            entry.setProperty (selectedID, false, undoManager);
            break;
        }
    }

    auto entry = libraryTree.getChildWithProperty (nameID, name);

    if (! entry.isValid())
        return;

    if (notify)
        entry.setProperty (selectedID, true, undoManager);
    else
        entry.setPropertyExcludingListener (this, selectedID, true, undoManager);
}

void VOReze_UPB_MDL_Manager::markSelected (const juce::String& name)
{
    auto marked = name.isNotEmpty() ? libraryTree.getChildWithProperty (nameID, name) : juce::ValueTree();

    for (auto entry : libraryTree)
        if (entry != marked && entry[selectedID] == juce::var (true))
            entry.setPropertyExcludingListener (this, selectedID, false, nullptr);

    if (marked.isValid() && marked[selectedID] != juce::var (true))
        marked.setPropertyExcludingListener (this, selectedID, true, nullptr);
}

bool VOReze_UPB_MDL_Manager::writeToFile()
{
    // The library's thread may be storing: this write follows it, so that each merges with
    // what the one before it stored.
    finishBackgroundWork();
    auto store = beginStore();

    if (store.file == juce::File())
        return false;

    runStore (store);
    return finishStore (std::move (store));
}

namespace
{
/** A view for another thread: its read-back entries are taken again in place as it stores. */
VOReze_UPB_MDL_Manager::StoredView viewOfItsOwn (const VOReze_UPB_MDL_Manager::StoredView& view)
{
    auto copy = view;

    if (copy.readBack.getNumChildren() > 0)
        copy.readBack = copy.readBack.createCopy();

    return copy;
}
} // namespace

VOReze_UPB_MDL_Manager::Store VOReze_UPB_MDL_Manager::beginStore() const
{
    return { PatchFile::fileFromStoredPath (libraryFile), StoredLibraryMerge::storedForm (libraryTree), viewOfItsOwn (view), indexVersion, viewChanges };
}

void VOReze_UPB_MDL_Manager::runStore (Store& store)
{
    // The index as the store began; a copy of its own where the merge takes read-back entries
    // again in it.
    const auto readsBack = store.stored.readBack.getNumChildren() > 0;
    store.begunFrom = readsBack ? store.index.createCopy() : store.index;
    store.written = store.file != juce::File()
                 && mergeAndStore (store.file, store.index, store.stored, store.tookTheirs, store.version, store.begunFrom, store.whyNotWritten);

    if (store.written && store.tookTheirs && ! readsBack)
        store.changedPlaces = StoredLibraryMerge::changedPlaces (store.begunFrom, store.index);
}

bool VOReze_UPB_MDL_Manager::finishStore (Store store)
{
    notStored.writeEnded (store.written, store.whyNotWritten);

    if (! store.written)
        return false;

    switch (endOwnWrite (store.stored, store.begunFrom, store.version, store.viewAt, ! store.tookTheirs))
    {
        case OwnWriteEnd::inView:
            break;

        case OwnWriteEnd::inPlace:
            replaceView (std::move (store.stored));

            if (store.tookTheirs)
                adoptMerged (store.index, store.changedPlaces);

            break;

        case OwnWriteEnd::takeIn:
            // What the file took from others comes in over the changes made meanwhile; a store
            // waiting takes it in as it merges.
            if (! storeWaits)
                takeInInBackground();

            break;
    }

    return true;
}

VOReze_UPB_MDL_Manager::OwnWriteEnd VOReze_UPB_MDL_Manager::endOwnWrite (const StoredView& stored,
                                                                         const juce::ValueTree& begunFrom,
                                                                         juce::uint64 version,
                                                                         juce::uint64 viewAt,
                                                                         bool sameAsBegunFrom)
{
    if (view.ownWrites >= stored.ownWrites)
        return OwnWriteEnd::inView;

    if (! changedSince (version, viewAt))
        return OwnWriteEnd::inPlace;

    if (viewChanges == viewAt)
    {
        // Only the index changed since the write began: the file holds what it began from, or
        // that with others' changes, and the index that with its own since.
        // A patch saved meanwhile is still to be stored whole.
        if (sameAsBegunFrom)
        {
            auto kept = stored;
            kept.savedWhole = view.savedWhole;
            replaceView (std::move (kept));
            return OwnWriteEnd::inView;
        }

        StoredView rebased { begunFrom, stored.rebuiltOver, {}, view.savedWhole, {}, {} };
        rebased.ownWrites = stored.ownWrites;
        replaceView (std::move (rebased));
        return OwnWriteEnd::takeIn;
    }

    // The view changed too, by an earlier write or read of this instance's: the file is what
    // that held with this write over it, to be read again.
    view.stamp = {};
    view.ownWrites = stored.ownWrites;
    view.rebuiltOver = stored.rebuiltOver;
    ++viewChanges;
    return OwnWriteEnd::takeIn;
}

void VOReze_UPB_MDL_Manager::replaceView (StoredView newView)
{
    ++viewChanges;
    releaseOffThread (std::exchange (view, std::move (newView)));
}

juce::uint64 VOReze_UPB_MDL_Manager::OwnWrites::count() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return writes;
}

void VOReze_UPB_MDL_Manager::OwnWrites::rebase (StoredView& stored, juce::uint64 version, const juce::ValueTree& begunFrom) const
{
    const std::lock_guard<std::mutex> sl (lock);

    if (stored.ownWrites >= writes)
        return;

    // A write of this instance's own went in since the view was taken: what it stored is no
    // other instance's change. The file is read again and merged over the index both come from.
    stored.base = lastVersion <= version ? lastBegunFrom : begunFrom;
    stored.stamp = {};
    stored.ownWrites = writes;
}

void VOReze_UPB_MDL_Manager::OwnWrites::wrote (StoredView& stored, juce::uint64 version, const juce::ValueTree& begunFrom)
{
    const std::lock_guard<std::mutex> sl (lock);
    lastVersion = version;
    lastBegunFrom = begunFrom;
    stored.ownWrites = ++writes;
}

LibraryWorker& VOReze_UPB_MDL_Manager::backgroundWorker()
{
    if (worker == nullptr)
    {
        worker = std::make_unique<LibraryWorker>();
        // Not called from inside the finish that made the worker idle: the calls waiting may
        // start work of their own, or show what the library holds.
        worker->onIdle = [this]
        {
            if (! workDone.waiting.empty())
                workDone.triggerAsyncUpdate();
        };
    }

    return *worker;
}

void VOReze_UPB_MDL_Manager::releaseOffThread (StoredView old)
{
    // Without the browser's work there is no thread: an instance no one browses starts none.
    if (worker == nullptr)
        return;

    worker->post ([old = std::move (old)]() mutable
                  { old = {}; },
                  [this]
                  { startWaitingWork(); });
}

void VOReze_UPB_MDL_Manager::storeInBackground (bool thenReload)
{
    if (worker != nullptr && worker->isBusy())
    {
        storeWaits = true;
        reloadWaits = reloadWaits || thenReload;
        return;
    }

    auto store = std::make_shared<Store> (beginStore());

    if (store->file == juce::File())
        return;

    backgroundWorker().post ([this, store]
                             { runStore (*store); },
                             [this, store, thenReload]
                             {
                                 const auto stored = endStore (std::move (*store), thenReload);

                                 JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
                                 listeners.call ([stored] (Listener& l)
                                                 { l.storeEnded (stored); });
                                 JUCE_END_IGNORE_WARNINGS_GCC_LIKE
                                 startWaitingWork();
                             });
}

bool VOReze_UPB_MDL_Manager::endStore (Store store, bool thenReload, const std::function<void()>& change)
{
    // A file that could not be written is not read back: what the browser shows stays.
    const auto readBack = thenReload && store.written;

    // The file lacks what the index took in while the store ran, and a read-back would put the
    // file in its place: the index is stored again first, and read back after that store.
    if (readBack && indexVersion != store.version)
        storeWaits = true;

    const auto stored = finishStore (std::move (store));

    if (change != nullptr)
        change();

    if (readBack && storeWaits)
        reloadWaits = true;
    else if (readBack)
        reloadInBackground();

    return stored;
}

bool VOReze_UPB_MDL_Manager::changedSince (juce::uint64 version, juce::uint64 viewAt) const
{
    return indexVersion != version || viewChanges != viewAt;
}

void VOReze_UPB_MDL_Manager::startWaitingWork()
{
    // A store takes in what others stored as it merges: a take-in waiting goes with it.
    if (std::exchange (storeWaits, false))
    {
        takeInWaits = false;
        storeInBackground (std::exchange (reloadWaits, false));
    }
    else if (std::exchange (takeInWaits, false))
    {
        takeInInBackground();
    }
}

bool VOReze_UPB_MDL_Manager::hasBackgroundWork() const noexcept
{
    // A job waiting for another is posted as that one finishes, so the worker is busy meanwhile;
    // within that finish, the job is still to be posted.
    return (worker != nullptr && worker->isBusy()) || storeWaits || reloadWaits || takeInWaits;
}

void VOReze_UPB_MDL_Manager::whenBackgroundWorkDone (std::function<void()> then)
{
    if (! hasBackgroundWork())
    {
        then();
        return;
    }

    workDone.waiting.push_back (std::move (then));
}

void VOReze_UPB_MDL_Manager::WorkDone::handleAsyncUpdate()
{
    // Work posted since the worker fell idle is waited for too: its end calls again.
    if (manager.hasBackgroundWork())
        return;

    for (auto& then : std::exchange (waiting, {}))
        then();
}

void VOReze_UPB_MDL_Manager::finishBackgroundWork()
{
    if (worker != nullptr)
        worker->finishAll();
}

void VOReze_UPB_MDL_Manager::postToLibraryThread (std::function<void()> work, std::function<void()> finish)
{
    backgroundWorker().post (std::move (work), [this, finish = std::move (finish)]
                             {
                                 finish();
                                 startWaitingWork();
                             });
}

bool VOReze_UPB_MDL_Manager::mergeAndStore (const juce::File& file,
                                            juce::ValueTree& merged,
                                            StoredView& stored,
                                            bool& tookTheirs,
                                            juce::uint64 version,
                                            const juce::ValueTree& begunFrom,
                                            juce::String& whyNot,
                                            const std::function<void (double)>& done)
{
    const auto step = [&done] (double share)
    {
        if (done != nullptr)
            done (share);
    };

    // Another instance on this data folder (another track of the song) may have stored the
    // file since this one read it: what it stored stays, under this instance's own changes.
    // Held from the read to the replace, so that no other write falls between the two.
    const StoredFileLock lock (file);
    ownWrites->rebase (stored, version, begunFrom);

    // The file being rebuilt may hold favourites and ranks a user wants back: it goes nowhere
    // until its copy is safe.
    if (! keepCopyOfStoredFile (file))
        return false;

    auto over = stored.rebuiltOver;

    // Also when the file looks as this instance last read it: another's writes may have put
    // back the very bytes it read (a rank set back, in the same tick, on a reused inode) while
    // its patch files changed under this instance's scan.
    tookTheirs = stored.readBack.getNumChildren() > 0;
    const auto isCurrent = [&stored] (const juce::ValueTree& entry)
    { return stored.namesItsFile (entry); };
    StoredLibraryMerge::readAgain (stored.readBack, merged, stored.base, [&stored] (const juce::ValueTree& read)
                                   { return stored.readNow (read); });

    if (stampOf (file) != stored.stamp)
    {
        const auto theirs = ZD_GzipHandler::getValueTreeFromFile (file, ZD_GzipHandler::maxStartUpFileSize);
        step (0.3);

        if (theirs.hasType (MetadataLibraryID))
        {
            merged = StoredLibraryMerge::merge (stored.base, merged, theirs, stored.savedWhole, isCurrent, stored.readBack);
            over = {};
            tookTheirs = true;
        }
        else
        {
            // A file that does not read (damaged, or gone) tells nothing of what others stored
            // since this one last read it, and this one's index is stale wherever they did. It
            // is kept beside itself, and the new file says what this index was the change of
            // (the copy last read, or what that was rebuilt over), so that another instance's
            // next merge takes only this one's changes and keeps its own.
            if (somethingAt (file) && KeptCopy::keepBeside (file, replacedCopySuffix) == juce::File())
                return false;

            if (! over.isValid())
                over = stored.base;
        }
    }
    else if (stored.readBack.getNumChildren() > 0 && file.existsAsFile())
    {
        // Another instance's save and delete of one patch can put back the very bytes this one
        // last read while its scan read that patch: the file holds what base holds, and a patch
        // the scan found that base does not hold is checked against its file. With no library
        // file, no instance stored one since, nor took a patch out of it.
        merged = StoredLibraryMerge::merge (stored.base, merged, stored.base, stored.savedWhole, isCurrent, stored.readBack);
    }

    step (0.6);

    if (! ZD_GzipHandler::writeValueTreeToFile (over.isValid() ? StoredLibraryMerge::markedRebuiltOver (merged, over) : merged, file, &whyNot))
        return false;

    step (1.0);

    stored.remember (merged, stampOf (file), over);
    stored.savedWhole.clear();
    ownWrites->wrote (stored, version, begunFrom);
    return true;
}

bool VOReze_UPB_MDL_Manager::StoredView::unchangedSinceScan (const juce::ValueTree& entry) const
{
    const auto path = entry[pathID].toString();
    const auto found = scannedFiles.find (path);

    return found != scannedFiles.end() && found->second.first == entry[nameID].toString()
        && found->second.second.isRegular() && stampOfFile (PatchFile::fileFromStoredPath (path)) == found->second.second;
}

bool VOReze_UPB_MDL_Manager::StoredView::namesItsFile (const juce::ValueTree& entry) const
{
    return unchangedSinceScan (entry)
        || PatchFile::holdsPatchNamed (PatchFile::fileFromStoredPath (entry[pathID].toString()), entry[nameID].toString());
}

juce::ValueTree VOReze_UPB_MDL_Manager::StoredView::readNow (const juce::ValueTree& read) const
{
    // Nothing was written there since the scan read it.
    return unchangedSinceScan (read) ? read : entryAsItsFileHoldsIt (read);
}

bool VOReze_UPB_MDL_Manager::takeInStoredChanges()
{
    auto takeIn = beginTakeIn();
    runTakeIn (takeIn);
    return finishTakeIn (std::move (takeIn));
}

VOReze_UPB_MDL_Manager::TakeIn VOReze_UPB_MDL_Manager::beginTakeIn() const
{
    const auto file = PatchFile::fileFromStoredPath (libraryFile);

    // Nothing to take in: no copy of the index.
    if (file == juce::File() || stampOf (file) == view.stamp)
        return { file, {}, {}, indexVersion, viewChanges, ownWrites.get(), 0, view.stamp, view.stamp, {} };

    return { file, StoredLibraryMerge::storedForm (libraryTree), viewOfItsOwn (view), indexVersion, viewChanges, ownWrites.get(), 0,
             view.stamp, view.stamp, {} };
}

void VOReze_UPB_MDL_Manager::runTakeIn (TakeIn& takeIn)
{
    if (takeIn.file == juce::File() || ! takeIn.mine.isValid())
        return;

    // Taken before the read: a file replaced in between is only read again next time.
    const auto ownBefore = takeIn.own != nullptr ? takeIn.own->count() : 0;
    takeIn.stamp = stampOf (takeIn.file);

    if (takeIn.stamp == takeIn.startStamp)
        return;

    const auto theirs = ZD_GzipHandler::getValueTreeFromFile (takeIn.file, ZD_GzipHandler::maxStartUpFileSize);

    // A write of this instance's own that went in during the read may or may not be in what was
    // read: that write's end takes the file in.
    if (! theirs.hasType (MetadataLibraryID) || (takeIn.own != nullptr && takeIn.own->count() != ownBefore))
        return;

    takeIn.ownWrites = ownBefore;

    // The file is now what this instance last read; its own changes not yet stored stay
    // changes against it.
    auto& view = takeIn.stored;
    const auto before = view.readBack.getNumChildren() == 0 ? takeIn.mine : juce::ValueTree();
    const auto isCurrent = [&view] (const juce::ValueTree& entry)
    { return view.namesItsFile (entry); };
    StoredLibraryMerge::readAgain (view.readBack, takeIn.mine, view.base, [&view] (const juce::ValueTree& read)
                                   { return view.readNow (read); });
    takeIn.mine = StoredLibraryMerge::merge (view.base, takeIn.mine, theirs, view.savedWhole, isCurrent, view.readBack);
    takeIn.theirs = StoredLibraryMerge::storedForm (theirs);
    takeIn.theirsOver = StoredLibraryMerge::rebuiltOver (theirs);

    if (before.isValid())
        takeIn.changedPlaces = StoredLibraryMerge::changedPlaces (before, takeIn.mine);
}

bool VOReze_UPB_MDL_Manager::finishTakeIn (TakeIn takeIn)
{
    if (! takeIn.theirs.isValid())
        return false;

    // Changed meanwhile: taken in again from where the index is now, or by the store waiting.
    if (changedSince (takeIn.version, takeIn.viewAt))
    {
        if (! storeWaits)
            takeInInBackground();

        return false;
    }

    StoredView old { view.base, view.rebuiltOver, {}, {}, view.readBack, {} };
    view.remember (takeIn.theirs, takeIn.stamp, takeIn.theirsOver);
    view.ownWrites = std::max (view.ownWrites, takeIn.ownWrites);
    ++viewChanges;
    releaseOffThread (std::move (old));
    return adoptMerged (takeIn.mine, takeIn.changedPlaces);
}

void VOReze_UPB_MDL_Manager::takeInInBackground()
{
    // The browser asks as it is shown: from then on its work has its thread.
    auto& jobs = backgroundWorker();

    if (jobs.isBusy())
    {
        takeInWaits = true;
        return;
    }

    auto takeIn = std::make_shared<TakeIn> (beginTakeIn());

    if (! takeIn->mine.isValid())
        return;

    jobs.post ([takeIn]
               { runTakeIn (*takeIn); },
               [this, takeIn]
               {
                   finishTakeIn (std::move (*takeIn));
                   startWaitingWork();
               });
}

void VOReze_UPB_MDL_Manager::putSavedEntry (juce::ValueTree entry)
{
    const auto name = entry[nameID].toString();

    if (const auto old = libraryTree.getChildWithProperty (nameID, name); old.isValid())
        libraryTree.removeChild (old, nullptr);

    libraryTree.appendChild (entry, nullptr);
    view.savedWhole.insert (name);
}

bool VOReze_UPB_MDL_Manager::adoptMerged (const juce::ValueTree& merged, const std::optional<std::vector<int>>& changedPlaces)
{
    if (! (changedPlaces.has_value() ? StoredLibraryMerge::adoptChanged (libraryTree, merged, *changedPlaces)
                                     : StoredLibraryMerge::adopt (libraryTree, merged)))
        return false;

    tellEntriesChangedElsewhere();
    return true;
}

void VOReze_UPB_MDL_Manager::StoredView::remember (const juce::ValueTree& stored, const StoredStamp& storedStamp, const juce::ValueTree& over)
{
    base = stored;
    stamp = storedStamp;
    rebuiltOver = over;
    readBack = {};
    scannedFiles.clear();
}

VOReze_UPB_MDL_Manager::StoredStamp VOReze_UPB_MDL_Manager::stampOf (const juce::File& file)
{
    return { stampOfFile (file) };
}

bool VOReze_UPB_MDL_Manager::takeNotStoredNotice()
{
    return notStored.take();
}

bool VOReze_UPB_MDL_Manager::populateVTFromFile()
{
    return load (false);
}

bool VOReze_UPB_MDL_Manager::populateVTFromFileAtStart()
{
    return load (true);
}

bool VOReze_UPB_MDL_Manager::load (bool atStart)
{
    return putLoaded (readToLoad (atStart, placesNow(), *ownWrites));
}

VOReze_UPB_MDL_Manager::Loaded VOReze_UPB_MDL_Manager::readToLoad (bool atStart, const PatchPlaces& places, const OwnWrites& own)
{
    Loaded loaded;
    const auto& file = places.libraryFile;
    // The own writes it surely holds: a later merge reads the file again over one that went in
    // during the read (see OwnWrites::rebase).
    loaded.ownWrites = own.count();
    loaded.stamp = stampOf (file);
    auto read = ZD_GzipHandler::getValueTreeFromFile (file, ZD_GzipHandler::maxStartUpFileSize);

    if (! read.hasType (MetadataLibraryID))
        return loaded;

    // What a library was rebuilt over goes on with the writes of the instances that were open
    // when it was rebuilt, for the others among them to merge; a start holds nothing older than
    // the file, and its writes let it go, so that the file does not carry it for ever. The tree
    // read is this instance's own: made the stored form in place, it is not copied once more.
    loaded.read = true;
    loaded.over = atStart ? juce::ValueTree() : StoredLibraryMerge::rebuiltOver (read);
    StoredLibraryMerge::makeStoredForm (read);
    loaded.stored = read;

    // Each stored entry is kept or dropped on its own, so duplicate names in a damaged file
    // never make a valid entry go in place of a stale one.
    std::vector<StoredEntry> entries;
    FolderLooks looks;

    for (const auto& child : loaded.stored)
    {
        auto entry = child.createCopy();
        entry.removeProperty (selectedID, nullptr);

        // One look at a file that is there, as the start of a library of thousands needs.
        const auto entryFile = PatchFile::fileFromStoredPath (entry[pathID].toString());
        entries.push_back ({ entry, isRegularFile (entryFile) ? Placement { Place::here, {} } : placeFile (entryFile, places, &looks), false, entryFile });
    }

    const auto searchedWhole = followMovedFiles (entries, atStart, places);
    loaded.kept.reserve (entries.size());

    for (const auto& stored : entries)
    {
        // Only a file seen to be gone is dropped: a patch folder moved away, not yet mounted,
        // unreadable, emptied for a while or not known at this start, or a file that cannot be
        // read, says nothing of its patches, whose favourites and ranks live here. Nor is one
        // whose file may have moved within its directory where the search did not reach; each
        // directory is judged by its own search, whatever another's. Each entry is judged by
        // itself: a copy of one patch found elsewhere says nothing of the others of its folder.
        const auto& placement = stored.placement;
        const auto directory = directoryHolding (stored.file, places.directories);
        const auto moveUnseen = directory != juce::File()
            && std::find (searchedWhole.begin(), searchedWhole.end(), directory) == searchedWhole.end();
        const auto keep = moveUnseen || stored.followed || placement.place != Place::gone;

        if (keep)
            loaded.kept.push_back (stored.entry);
        else
            ++loaded.removed;

        loaded.anyFollowed = loaded.anyFollowed || stored.followed;
    }

    return loaded;
}

bool VOReze_UPB_MDL_Manager::putLoaded (Loaded loaded, bool storeInTheBackground)
{
    removeAllEntries (libraryTree);
    ++viewChanges;
    view.ownWrites = loaded.ownWrites;

    // What this instance read is what its next write compares its changes with; a file that
    // does not read holds nothing to keep.
    if (! loaded.read)
    {
        view.remember (juce::ValueTree (MetadataLibraryID), loaded.stamp, {});
        return false;
    }

    view.remember (loaded.stored, loaded.stamp, loaded.over);
    libraryTree.copyPropertiesFrom (loaded.stored, nullptr);

    for (auto& entry : loaded.kept)
        libraryTree.appendChild (entry, nullptr);

    removedCount += loaded.removed;

    if (removedCount > 0 || loaded.anyFollowed)
    {
        if (storeInTheBackground)
            storeInBackground();
        else
            writeToFile();

        removedCount = 0;
    }

    return true;
}

VOReze_UPB_MDL_Manager::Reload VOReze_UPB_MDL_Manager::beginReload() const
{
    return { {}, indexVersion, viewChanges, view.stamp, placesNow(), ownWrites.get() };
}

void VOReze_UPB_MDL_Manager::runReload (Reload& reload)
{
    reload.loaded = readToLoad (false, reload.places, *reload.own);
}

bool VOReze_UPB_MDL_Manager::finishReload (Reload reload)
{
    // The index is what was just stored unless an entry's file is gone: then it is replaced.
    // Changed meanwhile, the entries the user acts on stay as they are; a file gone is dropped
    // at the next reload.
    if (changedSince (reload.version, reload.viewAt) || ! reload.loaded.read)
        return false;

    if (reload.loaded.removed == 0 && ! reload.loaded.anyFollowed)
    {
        // Another instance stored since: taken in over what this one holds.
        if (reload.loaded.stamp != view.stamp)
            takeInInBackground();

        return false;
    }

    // The file rewritten without the entries gone is stored on the library's thread, and a
    // failure told as any store's. The current patch stays marked as such, as through a Refresh.
    const auto selectedName = libraryTree.getChildWithProperty (selectedID, true)[nameID].toString();
    putLoaded (std::move (reload.loaded), true);

    if (selectedName.isNotEmpty())
    {
        markSelected (selectedName);
        selectedNode = libraryTree.getChildWithProperty (selectedID, true);
    }

    tellEntriesChangedElsewhere();
    return true;
}

void VOReze_UPB_MDL_Manager::reloadInBackground()
{
    auto reload = std::make_shared<Reload> (beginReload());

    backgroundWorker().post ([this, reload]
                             { runReload (*reload); },
                             [this, reload]
                             {
                                 // Given a copy, whose trees it shares: what the reload read, as
                                 // large as the index, is let go of on the library's thread.
                                 finishReload (*reload);
                                 worker->post ([reload]
                                               { reload->loaded = {}; },
                                               [this]
                                               { startWaitingWork(); });
                                 startWaitingWork();
                             });
}

juce::File VOReze_UPB_MDL_Manager::directoryHolding (const juce::File& file, const juce::Array<juce::File>& directoryList)
{
    for (const auto& directory : directoryList)
        if (isInsideFolder (file, directory))
            return directory;

    return {};
}

std::vector<juce::File> VOReze_UPB_MDL_Manager::followMovedFiles (std::vector<StoredEntry>& entries, bool atStart, const PatchPlaces& places)
{
    // Each entry looked for is looked for by its file name in the folders a scan reads, in the
    // order a scan finds files.
    std::map<juce::String, std::vector<size_t>> wanted;

    for (size_t i = 0; i < entries.size(); ++i)
        if (isLookedForInPatchDirectories (entries[i], atStart, places))
            wanted[entries[i].file.getFileName()].push_back (i);

    const auto& directories = places.directories;

    if (wanted.empty())
        return { directories.begin(), directories.end() };

    std::set<juce::String> claimed;

    for (const auto& stored : entries)
        if (stored.placement.place == Place::here)
            claimed.insert (stored.file.getFullPathName());

    // A start waits for this on the thread that creates the instance, and a save or a delete on
    // the message thread: the search looks for a moment, and what it does not reach stays.
    PatchFolderWalk walk (PatchFolderWalk::momentEntries, places.momentSeconds, []
                          { return juce::Thread::currentThreadShouldExit(); });
    walk.setMostEntriesOfOneFolder (places.mostEntriesOfOneFolder);
    walkAll (walk, directories);
    std::vector<juce::File> searchedWhole;

    for (const auto& directory : directories)
    {
        if (! isUsableDirectory (directory) || ! canLookInside (directory))
            continue;

        juce::Array<juce::File> files;

        // Folders stepped past are not searched: what moved into them is not seen.
        if (listPatchFiles (directory, places.wildcard.isEmpty() ? "*" : places.wildcard, walk, files) == PatchFolderWalk::Outcome::complete
            && walk.getSteppedPast().empty())
            searchedWhole.push_back (directory);

        for (const auto& file : files)
        {
            const auto found = wanted.find (file.getFileName());

            if (found == wanted.end() || claimed.count (file.getFullPathName()) > 0)
                continue;

            // Only a file that holds the same patch: another patch of that file name is not it.
            auto patch = PatchFile::readFile (file);

            if (! patch.hasType (PatchFile::patchID) || testForInvalidPatch (patch, file))
                continue;

            for (const auto index : found->second)
            {
                auto& candidate = entries[index];
                const auto& ownFile = candidate.file;

                if (candidate.followed || ! holdsSamePatch (patch, candidate.entry, ownFile))
                    continue;

                // A moved or copied file takes its entry along; in place of one whose folder is
                // away, the file is entered as it holds its patch.
                if (candidate.placement.place == Place::away)
                    candidate.entry = parsePatchMetadata (patch, file.getFullPathName());
                else
                    candidate.entry.setProperty (pathID, file.getFullPathName(), nullptr);

                candidate.file = file;

                candidate.followed = true;
                claimed.insert (file.getFullPathName());
                break;
            }
        }
    }

    return searchedWhole;
}

bool VOReze_UPB_MDL_Manager::isLookedForInPatchDirectories (const StoredEntry& stored, bool atStart, const PatchPlaces& places)
{
    // Whose own file is not there to load (gone, away, in a folder holding no patch file), or
    // lies outside every patch folder, where an old copy must not hold the library while the
    // listed folders hold the patch. A file that is there but is not a regular one stays put.
    const auto& file = stored.file;

    if (file == juce::File())
        return false;

    switch (stored.placement.place)
    {
        case Place::here:
            return atStart && directoryHolding (file, places.directories) == juce::File();
        case Place::unreadable:
            return false;
        case Place::away:
            return atStart;
        case Place::emptyFolder:
        case Place::unknownFolder:
        case Place::gone:
            return true;
    }

    return false;
}

bool VOReze_UPB_MDL_Manager::holdsSamePatch (const juce::ValueTree& found, const juce::ValueTree& entry, const juce::File& ownFile)
{
    // The patch of the name; where the entry's own file is still there (an old copy), also its
    // parameters: another patch saved under that name in a listed folder is not its copy.
    const auto name = entry[nameID].toString();

    if (! PatchFile::isPatchNamed (found, name))
        return false;

    if (! isRegularFile (ownFile))
    {
        // Nothing of the sound is left to compare with: a moved or copied file still carries the
        // description the entry was made from, while another patch of that name (someone else's)
        // describes itself otherwise. The collection is not asked: the user may give one here.
        const auto metadata = found.getChildWithName (metaDataID);

        for (const auto* id : { &authorID, &categoryID, &notesID, &instrumentID })
            if (entry.hasProperty (*id) && entry[*id].toString() != metadata[*id].toString())
                return false;

        return true;
    }

    const auto own = PatchFile::readFile (ownFile);
    return PatchFile::isPatchNamed (own, name)
        && own.getChildWithName (paramDataID).isEquivalentTo (found.getChildWithName (paramDataID));
}

namespace
{
/** What a load reads of an entry's file for the patch of its name. */
enum class LoadReading
{
    usable,
    unusable,
    notThisPatch // no regular file, or one holding no patch of this name
};

LoadReading readForLoad (const juce::File& file, const juce::String& name)
{
    // The same reading as the patch manager's load: what passes here is what it applies.
    if (! isRegularFile (file))
        return LoadReading::notThisPatch;

    auto patch = PatchFile::readFile (file);

    if (! PatchFile::isPatchNamed (patch, name))
        return LoadReading::notThisPatch;

    return VOReze_UPB_MDL_Manager::testForInvalidPatch (patch, file) ? LoadReading::unusable : LoadReading::usable;
}
} // namespace

juce::File VOReze_UPB_MDL_Manager::locatePatchFile (const juce::String& name) const
{
    return name.isEmpty() ? juce::File() : locatePatchFile (libraryTree.getChildWithProperty (nameID, name));
}

juce::File VOReze_UPB_MDL_Manager::locatePatchFile (const juce::ValueTree& entry) const
{
    const auto name = entry[nameID].toString();

    if (name.isEmpty())
        return {};

    const auto file = PatchFile::fileFromStoredPath (entry[pathID].toString());
    return PatchFile::holdsPatchNamed (file, name) ? file : juce::File();
}

bool VOReze_UPB_MDL_Manager::canLoadPatch (const juce::String& name) const
{
    return name.isNotEmpty() && canLoadPatch (libraryTree.getChildWithProperty (nameID, name));
}

bool VOReze_UPB_MDL_Manager::canLoadPatch (const juce::ValueTree& entry) const
{
    // Whatever else whyCannotLoad finds is a reason: only the load's reading lets it load.
    const auto name = entry[nameID].toString();
    return name.isNotEmpty() && readForLoad (PatchFile::fileFromStoredPath (entry[pathID].toString()), name) == LoadReading::usable;
}

juce::ValueTree VOReze_UPB_MDL_Manager::parsePatchMetadata (juce::ValueTree patch, const juce::String& path)
{
    juce::ValueTree entry { MdlChildID };
    const auto metadata = patch.getChildWithName (metaDataID);

    if (metadata.isValid())
        entry.copyPropertiesAndChildrenFrom (metadata, nullptr);

    // The selection lives only in memory; a file carrying the flag must not claim it.
    entry.removeProperty (selectedID, nullptr);
    entry.setProperty (pathID, path, nullptr);

    convertList (entry, metadata[timbresID].toString(), timbresID);
    convertList (entry, metadata[typesID].toString(), typesID);
    return entry;
}

void VOReze_UPB_MDL_Manager::convertList (juce::ValueTree& entry, juce::String list, const juce::Identifier& key)
{
    list = list.trim();

    int index = 0;
    int start = 0;

    for (;;)
    {
        const auto comma = list.indexOfChar (start, ',');
        const auto piece = list.substring (start, comma < 0 ? list.length() : comma);

        // Empty pieces (",," or a trailing comma) are no items; a blank piece is an empty one.
        if (piece.isNotEmpty())
        {
            const auto item = piece.trim();

            if (item.isNotEmpty())
                entry.setProperty (juce::Identifier (key.toString() + juce::String (index)), item, nullptr);

            ++index;
        }

        if (comma < 0)
            break;

        start = comma + 1;
    }

    entry.removeProperty (key, nullptr);
}

bool VOReze_UPB_MDL_Manager::testForInvalidPatch (juce::ValueTree& patch, juce::File file)
{
    if (! patch.isValid() || PatchFile::judge (patch) != PatchFile::Standing::usable)
        return true;

    return file.getFileName().isNotEmpty() && ! file.existsAsFile();
}

bool VOReze_UPB_MDL_Manager::testForDuplicatePatch (juce::ValueTree& metadata)
{
    return libraryTree.getChildWithProperty (nameID, metadata[nameID]).isValid();
}

bool VOReze_UPB_MDL_Manager::isInsidePatchDirectories (const juce::File& file) const
{
    return directories != nullptr && directoryHolding (file, *directories) != juce::File();
}

bool VOReze_UPB_MDL_Manager::isDirectoryOutOfReach (const juce::File& directory, int index)
{
    if (directory.getFullPathName().isEmpty())
        return false;

    return ! canLookInside (directory) || (index >= firstExtraDirectory && holdsNothing (directory));
}

VOReze_UPB_MDL_Manager::NoOwnFile VOReze_UPB_MDL_Manager::whyNoOwnFile (const juce::String& name) const
{
    return name.isEmpty() ? NoOwnFile {} : whyNoOwnFile (libraryTree.getChildWithProperty (nameID, name));
}

VOReze_UPB_MDL_Manager::NoOwnFile VOReze_UPB_MDL_Manager::whyNoOwnFile (const juce::ValueTree& entry) const
{
    if (entry[nameID].toString().isEmpty() || locatePatchFile (entry) != juce::File())
        return {};

    const auto file = PatchFile::fileFromStoredPath (entry[pathID].toString());
    const auto placement = placeFile (file);

    if (placement.place == Place::unreadable)
        return { "its file cannot be read: it is not a regular file.", file };

    // A folder that reads but holds no patch file is kept as away (a drive's mount point looks
    // so), yet what is true of it is only that the file is not there; and of a folder too large
    // to be looked through at once, not even that it holds no patch.
    if (placement.folder != juce::File() && placement.place != Place::away && canLookInside (placement.folder))
    {
        if (! placement.lookedThrough)
            return { "its file cannot be found.", file };

        return { "its file cannot be found in this folder, which holds no patch now; it can still be removed from the library.", placement.folder };
    }

    if (placement.folder != juce::File())
        return { "its folder cannot be read. It may have been moved or renamed, or its drive is not mounted.", placement.folder };

    if (! somethingAt (file))
        return { "its file cannot be found.", file };

    return { "its file does not hold this patch.", file };
}

VOReze_UPB_MDL_Manager::NoOwnFile VOReze_UPB_MDL_Manager::whyCannotLoad (const juce::String& name) const
{
    return whyCannotLoad (name.isEmpty() ? juce::ValueTree() : libraryTree.getChildWithProperty (nameID, name));
}

VOReze_UPB_MDL_Manager::NoOwnFile VOReze_UPB_MDL_Manager::whyCannotLoad (const juce::ValueTree& entry) const
{
    const auto name = entry[nameID].toString();

    if (name.isEmpty())
        return { "it is not in the library.", {} };

    const auto file = PatchFile::fileFromStoredPath (entry[pathID].toString());

    switch (readForLoad (file, name))
    {
        case LoadReading::usable:
            return {};
        case LoadReading::unusable:
            return { "its file does not hold a usable patch.", file };
        case LoadReading::notThisPatch:
            break;
    }

    if (auto why = whyNoOwnFile (entry); why.reason.isNotEmpty())
        return why;

    // The file changed between the two looks.
    return { "its file does not hold a usable patch.", file };
}

juce::File VOReze_UPB_MDL_Manager::findUnreadableFolder (const juce::File& file, FolderLooks* looks) const
{
    return placeFile (file, looks).folder;
}

VOReze_UPB_MDL_Manager::Placement VOReze_UPB_MDL_Manager::placeFile (const juce::File& file, FolderLooks* looks) const
{
    return placeFile (file, placesNow(), looks);
}

VOReze_UPB_MDL_Manager::Placement VOReze_UPB_MDL_Manager::placeFile (const juce::File& file, const PatchPlaces& places, FolderLooks* looks)
{
    if (file == juce::File())
        return { Place::gone, {} };

    for (const auto& directory : places.directories)
    {
        if (directory.getFullPathName().isEmpty() || ! file.isAChildOf (directory))
            continue;

        if (! canLookInside (directory))
            return { Place::away, directory };

        // A folder on the way that exists but cannot be looked into hides the file too.
        for (auto folder = file.getParentDirectory(); folder != directory; folder = folder.getParentDirectory())
            if (folder.isDirectory() && ! canLookInside (folder))
                return { Place::away, folder };

        if (isRegularFile (file))
            return { Place::here, {} };

        // A pipe, a device, a folder or a dangling link where the file was is trouble of the
        // moment, not a patch the user deleted.
        if (somethingAt (file))
            return { Place::unreadable, file };

        // The nearest folder that is there (a subfolder that is gone took its files with it).
        // Holding no patch file at all, it is where a drive is mounted when it is there, or a
        // folder away for a while: its patches are away, not deleted one by one.
        auto folder = file.getParentDirectory();

        while (folder != directory && ! folder.isDirectory())
        {
            // A linked folder whose link leads nowhere now (its drive not mounted, its folder
            // moved) is away, as a patch directory would be: its patches were not deleted.
            if (somethingAt (folder))
                return { Place::away, folder };

            folder = folder.getParentDirectory();
        }

        // A process's folders (under /proc and its kind) come and go with it, and no walk indexes
        // a patch there: an entry that once led in through a link is gone, not away.
        if (SystemFileSystems::holds (folder))
            return { Place::gone, {} };

        if (const auto holds = holdsPatchFile (folder, places, looks); holds != Holds::patchFile)
            return { Place::emptyFolder, folder, holds == Holds::none };

        return { Place::gone, {} };
    }

    if (isRegularFile (file))
        return { Place::here, {} };

    if (somethingAt (file))
        return { Place::unreadable, file };

    // Outside every patch folder known now: a folder the user saved into, or an extra folder
    // this start does not know of. Only a folder that reads and holds patch files tells that
    // the file was deleted.
    const auto folder = file.getParentDirectory();

    if (! canLookInside (folder))
        return { Place::unknownFolder, folder };

    if (const auto holds = holdsPatchFile (folder, places, looks); holds != Holds::patchFile)
        return { Place::unknownFolder, folder, holds == Holds::none };

    return { Place::gone, {} };
}

VOReze_UPB_MDL_Manager::Holds VOReze_UPB_MDL_Manager::holdsPatchFile (const juce::File& folder, const PatchPlaces& places, FolderLooks* looks)
{
    const auto momentSeconds = places.momentSeconds;
    const auto& wildcard = places.wildcard;
    FolderLooks once;
    auto& pass = looks != nullptr ? *looks : once;
    const auto path = folder.getFullPathName();

    if (const auto known = pass.answers.find (path); known != pass.answers.end())
        return known->second;

    // Within a moment: a start waits for its looks on the thread that creates the instance,
    // and a paint or a refresh on the message thread.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto timeBounded = momentSeconds > 0.0;

    if (pass.deadlineMs <= 0.0 || pass.momentForEachFolder)
        pass.deadlineMs = now + momentSeconds * 1000.0;

    juce::StringArray patterns;
    patterns.addTokens (wildcard.isEmpty() ? juce::String ("*") : wildcard, ";,", "\"'");
    patterns.trim();
    patterns.removeEmptyStrings();

    // The folders a scan walks, linked ones included. A folder whose walk runs out of its budget
    // or of the pass's moment before one turns up is taken for one without: its entries are
    // kept, never dropped on a guess, but nothing is said of what the look did not meet.
    bool holds = false;
    auto metAll = false;

    const auto lookAt = [&holds, &patterns] (const juce::File& file)
    {
        const auto name = file.getFileName();
        const auto matches = std::any_of (patterns.begin(), patterns.end(), [&name] (const juce::String& p)
                                          { return name.matchesWildcard (p, ! juce::File::areFileNamesCaseSensitive()); });

        holds = holds || (matches && isRegularFile (file));
    };

    if (! timeBounded || now < pass.deadlineMs)
    {
        PatchFolderWalk walk (patchFileLookBound, timeBounded ? (pass.deadlineMs - now) / 1000.0 : 0.0, [&holds]
                              { return holds || juce::Thread::currentThreadShouldExit(); });
        metAll = walk.walk (folder, false, lookAt) == PatchFolderWalk::Outcome::complete && walk.getSteppedPast().empty();
    }

    const auto answer = holds ? Holds::patchFile : (metAll ? Holds::none : Holds::noneMet);
    pass.answers.emplace (path, answer);
    return answer;
}

bool VOReze_UPB_MDL_Manager::keepCopyOfStoredFile (const juce::File& file)
{
    const juce::ScopedLock sl (replacedFileLock);

    if (! keepStoredCopy || ! file.existsAsFile())
        return true;

    const auto copy = KeptCopy::keepBeside (file, replacedCopySuffix);

    if (copy == juce::File())
        return false;

    keptCopy = copy;
    keepStoredCopy = false;
    return true;
}

juce::File VOReze_UPB_MDL_Manager::getReplacedCopyFor (const juce::File& libraryFileToReplace)
{
    return libraryFileToReplace.getSiblingFile (libraryFileToReplace.getFileName() + replacedCopySuffix);
}

void VOReze_UPB_MDL_Manager::keepStoredFileBeforeReplacing()
{
    {
        const juce::ScopedLock sl (replacedFileLock);
        replacingStoredFile = true;
        keepStoredCopy = true;
    }

    // At once, so that the start can tell where the copy is; a copy that fails now is tried
    // again before each write. Under the lock, as the copy's own temporary file is one that
    // another instance's start removes when no write holds it.
    const auto file = PatchFile::fileFromStoredPath (libraryFile);
    const StoredFileLock lock (file);
    keepCopyOfStoredFile (file);
}

void VOReze_UPB_MDL_Manager::removeLeftoverTemporaryFiles()
{
    const auto file = PatchFile::fileFromStoredPath (libraryFile);

    if (file != juce::File())
        KeptCopy::removeLeftoverTemporaryFiles (file, replacedCopySuffix);
}

VOReze_UPB_MDL_Manager::ReplacedFile VOReze_UPB_MDL_Manager::getReplacedFile() const
{
    const juce::ScopedLock sl (replacedFileLock);
    return { replacingStoredFile, keptCopy };
}

juce::File VOReze_UPB_MDL_Manager::getUserDirectory() const
{
    if (directories == nullptr || directories->size() < 2)
        return {};

    const auto directory = directories->getReference (1);
    return isUsableDirectory (directory) ? directory : juce::File();
}
