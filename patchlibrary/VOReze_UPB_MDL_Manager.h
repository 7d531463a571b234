#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include "patchlibrary/FailedStoreNotice.h"
#include "patchlibrary/FreedesktopTrash.h"
#include "patchlibrary/PatchFolderWalk.h"
#include "patchlibrary/RegularFile.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

class LibraryWorker;
class VOReze_AlertWithThread;

/** The metadata library: an index of every usable patch file in the patch directories, one
    `Patch` entry per patch in the tree `MD_LIB`, mirrored to the library file so that a new
    plug-in instance starts without scanning. Entries carry the patch's `metadata` (with the
    `types` and `timbres` lists split into numbered properties), the file's `path`, and, on the
    one entry the user chose, `selected`, which lives only in memory.

    Selecting an entry goes through the parameter tree's undo manager, so undo and redo move
    between loaded patches; every other change of the index is made without undo.

    Threads: a refresh scans and prepares its result on its task thread (scanPatchFiles,
    prepareRefresh, which touch nothing of the index in use) and puts it in place on the message
    thread (finishRefresh); the browser's stores, reloads and take-ins merge and read on the
    library's own thread the same way (storeInBackground, takeInInBackground); everything else
    runs on the message thread.
*/
class VOReze_UPB_MDL_Manager : public juce::ValueTree::Listener
{
public:
    /** Result of a collection import or export. */
    enum ErrorFlag
    {
        NoError = 0,
        WrongInstrument = 1,
        CorruptFile = 2,
        NoUserDirectory = 3,
        CollectionExists = 4,
        NoCollectionSelected = 5,
        ImportFailed = 6
    };

    /** Root type of a collection file. */
    static const juce::Identifier FileID;

    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void nodeSelected (juce::ValueTree&) { }
        virtual void nodeAdded (juce::ValueTree&) { }
        virtual void nodeRemoved (juce::ValueTree&) { }

        /** The index took in what another instance stored in the library file (entries
            added, removed or changed there): whatever shows the index rebuilds from it. */
        virtual void entriesChangedElsewhere() { }

        /** A store begun by storeInBackground ended: `stored` is false when the file could not
            take it (see takeNotStoredNotice). */
        virtual void storeEnded (bool /*stored*/) { }
    };

    VOReze_UPB_MDL_Manager (juce::UndoManager* undoManager, const juce::String& libraryFile);
    ~VOReze_UPB_MDL_Manager() override;

    void valueTreePropertyChanged (juce::ValueTree& entry, const juce::Identifier& property) override;

    /** Rebuilds the index from the patch files of the directories (recursively; hidden files
        and names not matching `wildcard` skipped; linked folders walked like any, each real
        folder once, under the path a user knows it by: a listed directory's own, else through
        the fewest links; the system's own folders never; and each directory's walk bounded,
        see PatchFolderWalk) and stores it. A directory the index marks (see getWalksToGoOn) is
        walked on from where its walk stopped; one whose walk is cut short by its bound is marked
        so. Each directory is judged by its own walk: an entry the scan did not index stays as it
        was where its file lies in a part of its directory the walk did not reach (before where it
        went on from, from where it stopped, or in a folder it stepped past), and leaves when the
        walk reached there. What the scan cannot see is
        kept as populateVTFromFile keeps it (a folder that cannot be looked into or holds no
        patch file, a file that is not a regular one, a file outside the directories that is
        there or whose folder does not read), unless the scan indexed a patch of the entry's
        name: that one can load and takes its place. An entry whose file is outside the
        directories follows the scanned file of its name when that has the same file name,
        keeping what the user gave it; a scanned file of another kept entry's name is a
        duplicate. With a task, progress goes to
        the task and a stop request ends the scan: a stopped scan leaves the index and the
        library file as they were. `workingList` ends up holding the last directory's files.
        Message thread: scanPatchFiles followed by applyScan. */
    virtual void rescanFromPatchFiles (VOReze_AlertWithThread* task,
                                       juce::Array<juce::File>& directoriesToScan,
                                       juce::Array<juce::File>& workingList,
                                       std::function<bool (juce::File)>& legacyTest);

    /** A patch directory too large for one walk: its walk (in PatchFolderWalk's order) was cut
        short by its bound before `stoppedAt`, and the next scan goes on from there. Until the
        walks that went on have met all of it, the index holds it only in part; with an empty
        `stoppedAt` it has not been walked yet (a first scan under way, or stopped with its
        instance). Once they have, it is `whole`: every patch it held then is listed, and its
        walks go on in turns (from its beginning again when `stoppedAt` is empty) only to keep
        up with it. */
    struct FolderInPart
    {
        juce::File folder;
        juce::File stoppedAt;
        bool whole = false;

        bool operator== (const FolderInPart& other) const
        {
            return folder == other.folder && stoppedAt == other.stoppedAt && whole == other.whole;
        }
    };

    using FoldersInPart = std::vector<FolderInPart>;

    /** Where the library's work finds patch files and its own file: the directory list, the
        wildcard, the library file and the bounds of a walk. A job that runs off the message
        thread (a Refresh's task, the library's thread) takes its own copy as it begins, since
        the message thread may replace the directory list (the Directories page) meanwhile. */
    struct PatchPlaces
    {
        juce::Array<juce::File> directories;
        juce::String wildcard;
        juce::File libraryFile;
        int mostEntriesOfOneFolder = PatchFolderWalk::maxEntriesOfOneFolder;
        int mostEntriesOfOneWalk = 0;
        double momentSeconds = PatchFolderWalk::momentSeconds;
    };

    /** The places as they are now. Message thread. */
    PatchPlaces placesNow() const;

    /** The directories the index holds only in part (none of them `whole`): patches of theirs
        may be missing from the list. Any thread. */
    FoldersInPart getFoldersInPart() const;

    /** Every directory whose next walk goes on from where an earlier one stopped: those held in
        part and those walked whole in turns, as the library file stores them with the index
        (properties of its root, which an older reader keeps as they are). Any thread: a
        refresh's task reads them when it begins. */
    FoldersInPart getWalksToGoOn() const;

    /** Sets what getWalksToGoOn answers; the next write stores it. Message thread. */
    void setFoldersInPart (const FoldersInPart& folders);

    /** One directory's walk in a scan. */
    struct WalkedFolder
    {
        FolderInPart from; // the directory, where its walk went on from (empty: its beginning) and whether it was whole
        juce::File stoppedAt; // where its bound cut the walk short; empty when it reached the end

        /** Where the directory's next walk goes on; none when that starts from its beginning
            and it is not held in part. */
        std::optional<FolderInPart> nextWalk() const;
    };

    /** What a scan of the patch directories found, built apart from the library. */
    struct ScanResult
    {
        juce::ValueTree index;
        std::vector<juce::File> invalid, legacy, duplicates;
        std::vector<juce::File> damaged; // of `invalid`, this instrument's own patch files, cut short ones among them (see PatchFile::judgeFile)
        bool complete = false; // false when a stop request ended the scan
        std::vector<WalkedFolder> walked; // the directories walked (those that could be), in list order
        std::vector<juce::File> notIndexed; // folders stepped past: more entries directly inside than a walk lists
        std::vector<juce::File> metInPart; // folders a walk entered without meeting all below, passed over by another
        std::map<juce::String, FileStamp> readAt; // by full path, each indexed file as it was before the scan read it

        /** Whether the walks met where this file is, or would be: true for a file outside
            every directory walked, which its own folder tells of. */
        bool reached (const juce::File& file) const;
    };

    /** The scan of rescanFromPatchFiles: reads the patch files and nothing of the library but
        `wildcard`, so a task thread may run it while the message thread uses the index. Its
        progress goes from 0 to `progressShare` (the rest is the work that follows it). A
        directory of `goOnFrom` is walked from where its earlier walk stopped. A folder holding
        more than `mostEntriesOfOneFolder` entries directly inside it is stepped past. A file
        gone by the time it is read (another instance deleted it) is in none of the lists. */
    ScanResult scanPatchFiles (VOReze_AlertWithThread* task,
                               const juce::Array<juce::File>& directoriesToScan,
                               juce::Array<juce::File>& workingList,
                               const std::function<bool (juce::File)>& legacyTest,
                               const FoldersInPart& goOnFrom = {},
                               double progressShare = 1.0) const;

    /** scanPatchFiles of the directories in `places`, reading nothing of this instance: what a
        Refresh's task runs on the places its start copied. */
    static ScanResult scanPatchFilesIn (const PatchPlaces& places,
                                        VOReze_AlertWithThread* task,
                                        juce::Array<juce::File>& workingList,
                                        const std::function<bool (juce::File)>& legacyTest,
                                        const FoldersInPart& goOnFrom = {},
                                        double progressShare = 1.0);

    /** What identifies one version of the library file: a write replaces the file, so a
        new version is a new file. */
    struct StoredStamp
    {
        // To the nanosecond: two writes within one second, of one size, on a reused inode must
        // not look alike (see ZD_GzipHandler::writeValueTreeToFile).
        FileStamp file;

        bool operator== (const StoredStamp& other) const { return file == other.file; }

        bool operator!= (const StoredStamp& other) const { return ! operator== (other); }
    };

    /** What a write of the library merges with: the file as this instance last read or wrote
        it, what that was rebuilt over (see StoredLibraryMerge::markedRebuiltOver; invalid when
        it was not), the patches it saved since (stored whole at the next write), and what its
        last Refresh read back from the patch files (see StoredLibraryMerge::readBackOnly),
        with each patch file that scan indexed, by path: the name it held and its stamp then. */
    struct StoredView
    {
        juce::ValueTree base, rebuiltOver;
        StoredStamp stamp;
        std::set<juce::String> savedWhole;
        juce::ValueTree readBack;
        std::map<juce::String, std::pair<juce::String, FileStamp>> scannedFiles;
        /** How many of this instance's own writes of the file the view holds (see OwnWrites). */
        juce::uint64 ownWrites = 0;

        /** Whether the entry's file is still the one the last Refresh's scan read, holding the
            patch of the entry's name: one look at the file, where reading it would parse it. */
        bool unchangedSinceScan (const juce::ValueTree& entry) const;

        /** Whether a stored entry names a file holding its patch (see unchangedSinceScan). */
        bool namesItsFile (const juce::ValueTree& entry) const;

        /** A read-back entry as its file holds it now (see StoredLibraryMerge::readAgain). */
        juce::ValueTree readNow (const juce::ValueTree& read) const;

        /** The file now holds `stored`, as read or written: nothing is read back any more. */
        void remember (const juce::ValueTree& stored, const StoredStamp& storedStamp, const juce::ValueTree& over);
    };

    /** This instance's own writes of the library file, as every thread that writes or reads it
        sees them: a write made off the message thread (a Refresh's, a store's) may land while
        another job of this instance's works from an older view of the file, and that job must
        not take what this instance stored for another instance's change. */
    class OwnWrites
    {
    public:
        /** How many writes succeeded so far. */
        juce::uint64 count() const;

        /** Under the file's lock, before a merge: a view older than the last own write is made
            one that merges the file correctly. The write that began from `begunFrom` (the
            index's stored form as it began, on index `version`) merges with, as its base, the
            index that both it and the file come from: that of the last own write when that
            began first (this one holds all it held), else `begunFrom` itself (the file then
            holds all of it). */
        void rebase (StoredView& stored, juce::uint64 version, const juce::ValueTree& begunFrom) const;

        /** Under the file's lock, after a write succeeded. */
        void wrote (StoredView& stored, juce::uint64 version, const juce::ValueTree& begunFrom);

    private:
        mutable std::mutex lock;
        juce::uint64 writes = 0, lastVersion = 0;
        juce::ValueTree lastBegunFrom;
    };

    /** What the end of a Refresh needs of this instance, taken on the message thread as the
        Refresh begins, so that its task thread can apply the scan and store the result without
        touching the index in use. */
    struct RefreshStart
    {
        juce::ValueTree index; // the index's stored form
        StoredView stored;
        FoldersInPart walks;
        juce::uint64 version = 0, viewAt = 0;
        PatchPlaces places;
    };

    /** A Refresh applied and stored off the message thread, for finishRefresh. */
    struct Refreshed
    {
        bool complete = false;
        std::vector<juce::File> invalid, damaged, legacy, duplicates, cutShort, notIndexed;
        FoldersInPart walks;
        juce::ValueTree index;
        StoredView stored;
        bool written = false, tookTheirs = false;
        juce::String whyNotWritten; // the system's reason when the write failed, if it gave one
        juce::uint64 version = 0, viewAt = 0;
        juce::ValueTree begunFrom; // the index's stored form as the Refresh began
        std::optional<std::vector<int>> changedPlaces; // see StoredLibraryMerge::changedPlaces
        std::vector<juce::Identifier> names; // see pooledNames
    };

    /** The patch names of the index as the last Refresh left it, made identifiers on its task:
        whatever types a tree by a patch name (the browser's rows) then finds the name in the
        process's pool instead of adding it there, which costs more the larger the pool. */
    std::vector<juce::Identifier> pooledNames;

    /** Message thread, as a Refresh begins. */
    RefreshStart beginRefresh() const;

    /** Any thread (a Refresh's task, after its scan): what applyScan does to the index and the
        library file, done on the index as the Refresh began; the file is merged and written
        under its lock here, and nothing of the index in use is touched. With a task, its
        progress moves on from where the scan left it to the end as the work goes on. */
    Refreshed prepareRefresh (RefreshStart start, ScanResult scan, VOReze_AlertWithThread* task = nullptr);

    /** Message thread: puts what prepareRefresh made in place, in one step the size of the
        index. Where the index or the stored file changed since the Refresh began (something
        changed or stored meanwhile), what the Refresh stored is merged over those changes
        instead: either way the index ends holding what the Refresh found. Listeners hear
        nothing of it: whoever ends a Refresh rebuilds what shows the index, once. */
    void finishRefresh (Refreshed refreshed);

    /** Message thread: a complete scan replaces the index (but for the entries it cannot see,
        which stay, see rescanFromPatchFiles) and the invalid, legacy and duplicate lists, marks
        where the walks of its directories go on (see getWalksToGoOn: a directory it could not
        walk keeps its mark, one no longer listed loses it) and is stored; a stopped one only
        empties the three lists. What the scan read from the patch files, where another instance
        may have written it, is no change of this instance's (see StoredLibraryMerge::readBackOnly):
        what another stored since, a removal included, holds. Where another instance stored the
        library since, each patch file the scan read otherwise than the library last held is read
        again at the write (see StoredLibraryMerge::readAgain). A patch the scan found that
        neither the library last read nor the file at the write holds is listed only while its
        file still holds it: another instance may have saved it and deleted it meanwhile. */
    void applyScan (ScanResult scan);

    /** removePatches into the user's trash. */
    virtual void removePatchArray (juce::Array<juce::String> names, bool notify);

    /** What a move to the trash came to: moved only when the file is gone from where it was,
        else the trash's reason (a mover that knows none answers false). */
    struct TrashOutcome
    {
        TrashOutcome (bool wasMoved)
            : moved (wasMoved)
        {
        }
        TrashOutcome (const FreedesktopTrash::Result& result)
            : moved (result.moved)
            , whyNot (result.error)
        {
        }

        bool moved = false;
        juce::String whyNot;
    };

    using TrashMover = std::function<TrashOutcome (const juce::File&)>;

    /** What removePatches did. */
    struct Removal
    {
        juce::StringArray trashed; // entries whose file went to the trash
        juce::StringArray dropped; // entries without an own file (folder unreadable, file gone or another patch)
        std::vector<juce::File> notMoved; // files the trash refused: their entries stay
        juce::StringArray whyNotMoved; // the trash's reason for each of notMoved, in its order
    };

    /** Moves the files of the named patches to the trash and drops their entries. Only an
        entry's own file (see locatePatchFile) is touched, wherever it lies. An entry without
        one (its folder cannot be read, its file is gone or holds no patch of its name) has
        nothing to trash and is dropped, touching no file; an entry whose file the trash refused
        stays, so the index keeps exactly the entries whose files remain. With `notify`, and when
        an entry was dropped, listeners hear one nodeRemoved, with the entry of the last name
        (invalid when that entry went). The undo history is cleared first: an undo or redo
        would select patches whose files went to the trash. */
    Removal removePatches (const juce::StringArray& names, bool notify, const TrashMover& trash);

    /** removePatches in three steps, for a deletion too large for the message thread: its own
        copy of the named entries (each name once, in the order named, none for a name no entry
        has), taken on the message thread as it begins; the files trashed on any thread; the
        entries out of the index on the message thread. */
    struct Removing
    {
        enum class Fate
        {
            untouched, // not reached (the deletion stopped first)
            trashed,
            dropped,
            notMoved
        };

        struct Member
        {
            juce::String name, path; // the entry's name and stored path as the deletion began
            Fate fate = Fate::untouched;
            juce::String whyNotMoved {}; // the trash's reason, for a member not moved
        };

        std::vector<Member> members;
        juce::String lastName; // the last name asked for: listeners hear of its entry
    };

    /** Message thread: one pass over the index. */
    Removing beginRemoval (const juce::StringArray& names) const;

    /** Any thread: the member's own file (see locatePatchFile), or an empty File; reads it. */
    static juce::File ownFileOf (const Removing::Member& member);

    /** Any thread: what removePatches does to the files, touching nothing of the index. With a
        task, progress goes to it, and a stop request leaves the members not reached untouched. */
    static void runRemoval (Removing& removing, const TrashMover& trash, VOReze_AlertWithThread* task = nullptr);

    /** Message thread: the entries of the members trashed or dropped leave the index in one
        pass (one whose stored path changed meanwhile names another file, and stays); listeners
        hear as removePatches says. */
    Removal finishRemoval (const Removing& removing, bool notify);

    /** Message thread: counts, on the library's thread, the named entries that have no own file
        (see locatePatchFile), and gives the count to `answer` on the message thread. */
    void countWithoutOwnFile (const juce::StringArray& names, std::function<void (int)> answer);

    /** Writes the usable patches of a collection file into the User directory as patch files.
        Refusals come before anything is written, in this order: CorruptFile, WrongInstrument,
        CollectionExists, NoUserDirectory. A patch is counted invalid when it is not a usable
        patch or its name gives no file name, a duplicate when the index or an earlier patch of
        the file has its name, and imported only when its file was written. An existing file is
        never replaced: a free name is chosen beside it. ImportFailed when any write failed.
        The index is not changed; a refresh picks the new files up. The work is
        CollectionTransfer's, done here at once; the browser runs it on a task. */
    virtual ErrorFlag importCollectionFile (juce::File file, int& imported, int& invalid, int& duplicates);

    /** The User directory (the second directory) when it is usable; else a default file. */
    juce::File getUserDirectory() const;

    /** Makes the entry with this name the selected one, as one undo step. With `notify`, the
        library reports the entry to its listeners (which loads the patch). An unknown name
        leaves no entry selected. */
    void selectPatch (const juce::String& name, bool notify);

    /** Makes the entry with this name the selected one (none for a name no entry has) without
        a load, a report to the listeners or an undo step: the mark only says which patch is
        current, so that undoing the next selection comes back to it. */
    void markSelected (const juce::String& name);

    /** Stores a copy of the index without `selected` in the library file, atomically. What
        another instance stored there since this one last read or wrote the file stays (see
        StoredLibraryMerge): the file and the index then hold this instance's changes over
        that, and listeners hear entriesChangedElsewhere when the index took anything in. A
        file there that does not read is first kept beside itself (see getReplacedCopyFor; no
        write without the copy), and the file written says what this index was the change of,
        so that another instance's next write keeps what it stored and this one never saw (see
        StoredLibraryMerge::markedRebuiltOver).
        @returns true only when the file holds the index */
    bool writeToFile();

    /** writeToFile, with the merge and the write on the library's own thread: the message
        thread only takes the stored form of the index as the store begins, and puts in what the
        file took from others as it ends. A store asked for while one runs is made once, after
        it, with the index as it is then. Listeners hear storeEnded. With `thenReload`, the
        index is reloaded as populateVTFromFile does (an entry whose file is gone dropped), its
        reading and looking at the files on that thread too, as endStore reads back. Message
        thread. */
    void storeInBackground (bool thenReload = false);

    /** Message thread: waits for what storeInBackground and takeInInBackground began and
        finishes it now (before the index goes, and for whoever needs the file as stored). */
    void finishBackgroundWork();

    /** Message thread: whether work begun on the library's thread (a store, a reload, a
        take-in, one waiting for another) has yet to be put in place. */
    bool hasBackgroundWork() const noexcept;

    /** Message thread: calls `then` once the library's thread has put in place all it began,
        what a store or a Refresh's end took in after it included: at once when it has nothing
        to do, else from the message loop. Whoever shows the index after a change that work
        follows (a Refresh's end) rebuilds it there, so that it shows the library as it ends,
        once. Calls still waiting when the library goes are dropped. */
    void whenBackgroundWorkDone (std::function<void()> then);

    /** Message thread: `work` runs on the library's thread after what was posted there before
        it, then `finish` on the message thread; a store or take-in asked for meanwhile follows.
        For work of the library's users built from begin/run/finish steps (beginStore, runStore,
        finishStore and the like), which takes its own copies as it is posted. finishBackgroundWork
        waits for it too. */
    void postToLibraryThread (std::function<void()> work, std::function<void()> finish);

    /** What a store needs of this instance, taken on the message thread as it begins, so that
        another thread can merge and write without touching the index in use. */
    struct Store
    {
        juce::File file;
        juce::ValueTree index; // the index's stored form; once stored, what the file holds
        StoredView stored;
        juce::uint64 version = 0, viewAt = 0;
        bool written = false, tookTheirs = false;
        juce::String whyNotWritten {}; // the system's reason when the write failed, if it gave one
        juce::ValueTree begunFrom {}; // the index's stored form as the store began
        std::optional<std::vector<int>> changedPlaces {}; // see StoredLibraryMerge::changedPlaces
    };

    /** Message thread. */
    Store beginStore() const;
    /** Any thread: what writeToFile merges and writes, on the store's own trees. */
    void runStore (Store& store);
    /** Message thread: what writeToFile does once stored, in one step the size of the index.
        Where the index or the stored file changed since the store began, what it stored is
        taken in over those changes instead. @returns whether the file holds the store */
    bool finishStore (Store store);
    /** Message thread: the end of a store begun with beginStore and run on the library's thread
        (see postToLibraryThread), as storeInBackground ends its own: finishStore, then `change`
        (where the store's user gives the index in use what it gave the store's copy; may be
        empty), then, with `thenReload`, the read-back. A read-back never puts the file in place
        of what the index took in while the store ran, nor of what a store waiting holds: it
        follows that store (asked for here when the index changed and none waits).
        @returns whether the file holds the store */
    bool endStore (Store store, bool thenReload, const std::function<void()>& change = {});

    /** What a load read of the library file and found of the entries' files. */
    struct Loaded
    {
        bool read = false;
        StoredStamp stamp;
        juce::ValueTree stored, over;
        std::vector<juce::ValueTree> kept;
        int removed = 0;
        bool anyFollowed = false;
        juce::uint64 ownWrites = 0; // how many own writes the file read holds
    };

    /** Takes into the index what another instance stored in the library file since this one
        last read or wrote it, keeping this one's own changes (a change it could not store
        included); listeners hear entriesChangedElsewhere when the index changed. Reads the
        file only when it was replaced since.
        @returns true when the index changed */
    bool takeInStoredChanges();

    /** takeInStoredChanges, with the file read and merged on the library's own thread; the
        message thread puts the result in place. Asked for while other work runs, it follows
        that work, unless a store follows it: that takes in what others stored as it merges.
        Message thread. */
    void takeInInBackground();

    struct TakeIn
    {
        juce::File file;
        juce::ValueTree mine; // the index's stored form, then the index with theirs taken in
        StoredView stored;
        juce::uint64 version = 0, viewAt = 0;
        const OwnWrites* own = nullptr;
        juce::uint64 ownWrites = 0; // how many own writes the file read holds
        StoredStamp startStamp, stamp;
        juce::ValueTree theirs {}, theirsOver {}; // their stored form and what it was rebuilt over, when read
        std::optional<std::vector<int>> changedPlaces {};
    };

    /** Message thread. */
    TakeIn beginTakeIn() const;
    /** Any thread: reads the file when it was replaced since, and merges. */
    static void runTakeIn (TakeIn& takeIn);
    /** Message thread. @returns true when the index changed */
    bool finishTakeIn (TakeIn takeIn);

    /** Puts the entry of a patch just saved in place of the one of its name (at the end of
        the index): the next write stores it whole, as its file now holds it, whatever another
        instance stored for that name. */
    void putSavedEntry (juce::ValueTree entry);

    /** True the first time it is asked after the library file could not take a write (a full
        disk, something other than a file in its place), then false until a write succeeds and
        a later one fails: whoever tells the user that changes are not stored tells it once,
        however many changes follow. Any thread. */
    bool takeNotStoredNotice();

    /** Why the last store of the library file failed, in the system's words as the failing
        call gave them ("No space left on device"); empty while the last store succeeded, or
        when what failed gave no reason. Message thread, where each store ends. */
    juce::String getNotStoredReason() const { return notStored.getReason(); }

    /** Replaces the index by the library file's content. An entry stays where its file is;
        one whose file cannot be looked for stays too: its patch directory is missing or
        unreadable, a folder on the way is unreadable, something other than a regular file
        stands at its path, or its folder holds no patch file at all (a drive's mount point,
        a folder away for a while; outside the patch directories, a folder missing or
        unreadable too). An entry whose file is gone from a folder that reads and holds patch
        files is dropped. Before that, an entry whose file is gone, away, or outside every
        patch directory follows a file of the same file name that a patch directory holds
        when that file holds the same patch; the search looks only for a moment, and when it
        is cut short every entry stays. Each entry is judged by itself: one found elsewhere
        follows its file, and the others of its folder stay as away. The file is rewritten
        when an entry went or moved.
        @returns false when the file holds no library (missing, damaged, larger than any real
                 library, or of another kind); the index is then empty */
    bool populateVTFromFile();

    /** populateVTFromFile as a start does it: besides, an entry whose folder is away gives its
        place to a readable file of its file name in a patch directory holding a patch of its
        name, entered as that file holds it (the patch the user can load is the one listed);
        and an entry whose file lies outside every patch directory follows a file of its file
        name there holding the same patch (its name and parameters), keeping what the user
        gave it, so that an old copy does not hold the library. Not on the reloads after a
        deletion, a save or a rename: an entry the user acts on must not change under them. */
    bool populateVTFromFileAtStart();

    /** The entries whose file lies inside a directory of `before` and inside none of `after`,
        when the patch directories change from one to the other (a folder removed from the
        list, the list reset), by what becomes of them. */
    struct Leaving
    {
        juce::StringArray leave; // they leave the browser: no directory of `after` holds their patch, or one new to the list holds another of the name
        juce::StringArray replaced; // a directory of both lists holds another patch of the name: it takes the entry's place at the refresh
    };

    /** What leaves with the change of directories: entries whose patch no directory of
        `after` holds (looked for under the entry's file name and its name's, within a
        background walk's bound, in the order a scan finds files; what the look does not reach
        leaves) leave the browser; where a directory of `before` too holds another patch of the
        name, that one is listed at the refresh in place of the entry. An entry whose patch
        itself a directory of `after` holds under its file name is neither: the refresh makes it
        follow that file, keeping what the user gave it. In a directory new to the list that
        file must be a copy of the entry's own, its description and heart included; any other
        patch of the name there is listed as its file describes it, and the entry leaves as it
        would with the folder removed.
        Message thread: one pass over the index copies what the look reads of each entry; the
        entries and files are looked at on the library's thread, and `answer` hears the result
        on the message thread. */
    void entriesLeavingWith (const juce::Array<juce::File>& before, const juce::Array<juce::File>& after,
                             std::function<void (Leaving)> answer);

    /** Takes the named entries out of the index and stores it (see storeInBackground),
        touching no file; listeners hear one nodeRemoved (with an invalid tree) when any went.
        @returns how many went */
    int forgetPatches (const juce::StringArray& names);

    /** The entry's own patch file: the file its stored path names, inside the patch
        directories or not (a Save As may put it anywhere), when that is a regular file holding
        the patch of this name. Empty when there is no such entry or file. Nothing is ever
        looked for by name elsewhere: a file of the same name in another folder is another
        patch, and a damaged library naming other files makes no action touch them. */
    juce::File locatePatchFile (const juce::String& name) const;
    /** As above for an entry of the index, which callers holding it (the patch column's rows)
        pass so that nothing walks the index to find it again. */
    juce::File locatePatchFile (const juce::ValueTree& entry) const;

    /** Whether selecting the entry of this name loads it now: its stored file is a regular
        file holding a usable patch of that name, as the patch manager's load reads it (a
        folder that can be entered but not listed still hands it out). Reads the file. Every
        way of choosing a patch asks this first, so that the selection never moves to a patch
        the sound does not follow. */
    bool canLoadPatch (const juce::String& name) const;
    /** As above for an entry of the index (see locatePatchFile). Looks into no folder: a step
        past thousands of patches whose drive is away asks it of each. */
    bool canLoadPatch (const juce::ValueTree& entry) const;

    /** A new entry for a patch tree read from `path`. */
    static juce::ValueTree parsePatchMetadata (juce::ValueTree patch, const juce::String& path);

    /** Splits a comma-separated list into the properties key0, key1, ... of the entry (blank
        items keep their number but set nothing) and removes the property `key` itself. */
    static void convertList (juce::ValueTree& entry, juce::String list, const juce::Identifier& key);

    /** True when the patch tree is unusable; a file with an empty name skips the file test. */
    static bool testForInvalidPatch (juce::ValueTree& patch, juce::File file);

    /** True when the index already has an entry with the `name` of this metadata. */
    bool testForDuplicatePatch (juce::ValueTree& metadata);

    /** True when the file lies inside one of the patch directories. */
    bool isInsidePatchDirectories (const juce::File& file) const;

    /** Whether the patch directory at this index of the directory list is out of reach now,
        as findUnreadableFolder finds it for its patches: missing or not to be looked into, or,
        for an extra directory, holding nothing at all (a drive's mount point while the drive is
        away). A directory without a path (a removed Factory or User row) is none of these. */
    static bool isDirectoryOutOfReach (const juce::File& directory, int index);

private:
    /** What a look into a folder for a patch file found. */
    enum class Holds
    {
        patchFile,
        none, // the look met all of the folder
        noneMet // the look ran out of its bounds first
    };

public:
    /** Whether folders hold a patch file, as one pass finds it (a start, a refresh, the rows
        shown until the list is next refreshed): each folder is looked into once, with a bounded
        walk, and all of them within one moment from the first look, or each within a moment of
        its own. A folder whose look runs out of its bounds before a patch file turns up is
        taken for one without. A new pass starts with a new object. */
    class FolderLooks
    {
    public:
        /** A moment for each folder suits looks made now and then (the rows a paint shows),
            where a folder looked into late must not be judged on a moment others spent. */
        explicit FolderLooks (bool aMomentForEachFolder = false) noexcept
            : momentForEachFolder (aMomentForEachFolder)
        {
        }

    private:
        friend class VOReze_UPB_MDL_Manager;
        std::map<juce::String, Holds> answers;
        bool momentForEachFolder = false;
        double deadlineMs = 0.0;
    };

    /** What keeps a patch file out of reach now: its patch directory, or a folder on the way,
        that is missing or cannot be looked into, or a linked folder on the way whose link
        leads nowhere; for a file that is not there, the folder it would be in (the nearest one
        there) when that holds no patch file at all, or, outside every patch directory, when
        it is missing or cannot be looked into; the file itself when something other than a
        regular file stands at its path. An invalid file when the file is a regular file, or
        is gone from folders that read and hold patch files. Folders are looked into as
        `looks` (null: a pass of its own) has them. */
    juce::File findUnreadableFolder (const juce::File& file, FolderLooks* looks = nullptr) const;

    /** Why an entry has no own file now, and the folder or file the reason is about. */
    struct NoOwnFile
    {
        juce::String reason; // empty when the entry has its own file, or there is no entry
        juce::File place;
    };

    /** Why the entry of this name has no own file (see locatePatchFile) to load, show, change
        or trash now: "its folder cannot be read ..." (missing, or not to be looked into), "its
        file cannot be found in this folder, which holds no patch now ..." (a folder that reads,
        kept as away, once a look met all of it), "its file cannot be found" or "its file does
        not hold this patch". */
    NoOwnFile whyNoOwnFile (const juce::String& name) const;
    /** As above for an entry of the index (see locatePatchFile). */
    NoOwnFile whyNoOwnFile (const juce::ValueTree& entry) const;

    /** Why selecting the entry of this name would not load it now (see canLoadPatch): a
        reason of whyNoOwnFile, "its file does not hold a usable patch." when its own file
        fails a load's checks, or "it is not in the library." Empty when it loads. Reads
        the file. */
    NoOwnFile whyCannotLoad (const juce::String& name) const;
    /** As above for an entry of the index (see locatePatchFile). */
    NoOwnFile whyCannotLoad (const juce::ValueTree& entry) const;

    /** Removes what writes of the library file that were killed midway left beside it: the
        hidden temporary files a write (or a copy kept beside the file) fills before they take
        the file's name. Nothing else is touched, and nothing while another instance is
        writing. A start calls it before it reads the file. */
    void removeLeftoverTemporaryFiles();

    /** The file now stored is one the library could not use and is about to rebuild: it is
        copied beside itself at once (see getReplacedCopyFor), and nothing is written over it
        until a complete copy is kept. A copy that fails (a full disk) leaves nothing behind
        and is tried again before each write; until one succeeds the file stays as it is. */
    void keepStoredFileBeforeReplacing();

    /** Whether the stored file is being rebuilt (see keepStoredFileBeforeReplacing), and where
        its copy is kept: an empty File while no copy could be kept. Any thread. */
    struct ReplacedFile
    {
        bool replaced = false;
        juce::File keptCopy;
    };

    ReplacedFile getReplacedFile() const;

    /** Where a library file that had to be rebuilt is kept, or a free name beside it
        ("UPB_md_lib.xml(2).unreadable" and on). */
    static juce::File getReplacedCopyFor (const juce::File& libraryFile);

    juce::UndoManager* undoManager;
    juce::Array<juce::File>* directories = nullptr;
    juce::String wildcard;
    juce::ValueTree libraryTree;
    juce::ValueTree selectedNode;
    juce::ListenerList<Listener> listeners;
    juce::String libraryFile;
    std::vector<juce::File> invalidFiles;
    /** The files of invalidFiles that are this instrument's own patches, damaged: the only
        files a refresh's report may offer to the trash. */
    std::vector<juce::File> damagedFiles;
    std::vector<juce::File> legacyFiles;
    std::vector<juce::File> duplicateFiles;
    /** The directories the last scan left held in part: each holds too many entries to be
        walked at once (see getFoldersInPart). */
    std::vector<juce::File> foldersCutShort;
    /** The folders the last scan stepped past, not indexed: each holds more entries directly
        inside it than a walk lists (see mostEntriesOfOneFolder). */
    std::vector<juce::File> foldersNotIndexed;
    /** How many entries directly inside one folder a scan's walk lists at most. */
    int mostEntriesOfOneFolder = PatchFolderWalk::maxEntriesOfOneFolder;
    /** How many entries a scan's walk of one directory meets at most; 0 for the bound of the
        thread it runs on (see PatchFolderWalk). */
    int mostEntriesOfOneWalk = 0;
    /** How many seconds the walks and looks a thread waits for (a start, a save, a scan or a
        paint on the message thread) take at most; 0: no limit, their entry bounds alone end
        them, whatever the machine's speed. */
    double momentSeconds = PatchFolderWalk::momentSeconds;
    int removedCount = 0;

private:
    /** Where an entry's file stands now. */
    enum class Place
    {
        here, // a regular file, wherever it lies
        unreadable, // something other than a regular file at its path (a pipe, a folder, a dangling link)
        away, // its patch directory, or a folder on the way, is missing or cannot be looked into
        emptyFolder, // not there, and its folder holds no patch file: a drive's mount point, or a folder emptied
        unknownFolder, // not there, outside every patch directory, in a folder missing, unreadable or without patch files
        gone // not there, in folders that read and hold patch files
    };

    struct Placement
    {
        Place place = Place::gone;
        juce::File folder; // what keeps the file out of reach (all but here and gone)
        bool lookedThrough = true; // emptyFolder, unknownFolder: the look met all of the folder
    };

    struct StoredEntry
    {
        juce::ValueTree entry;
        Placement placement;
        bool followed = false;
        juce::File file; // the entry's stored path, made a File once: that costs more than the rest
    };

    Placement placeFile (const juce::File& file, FolderLooks* looks = nullptr) const;
    static Placement placeFile (const juce::File& file, const PatchPlaces& places, FolderLooks* looks);
    static Holds holdsPatchFile (const juce::File& folder, const PatchPlaces& places, FolderLooks* looks);
    bool load (bool atStart);

    /** Any thread: reads the library file and judges its entries as load does, in `places`
        only. */
    static Loaded readToLoad (bool atStart, const PatchPlaces& places, const OwnWrites& own);
    /** Message thread: puts what readToLoad found in place. A file to be rewritten (an entry
        went or moved) is stored at once, or with `storeInTheBackground` on the library's thread,
        whose end is told as any store's. */
    bool putLoaded (Loaded loaded, bool storeInTheBackground = false);
    /** The read-back after a store (see endStore), its reading and looking at the entries'
        files off the message thread. */
    struct Reload
    {
        Loaded loaded;
        juce::uint64 version = 0, viewAt = 0;
        StoredStamp stamp;
        PatchPlaces places;
        const OwnWrites* own = nullptr;
    };

    /** Message thread, once the store ended, on an index the file holds (see endStore). */
    Reload beginReload() const;
    /** Any thread: reads only what the reload took as it began. */
    static void runReload (Reload& reload);
    /** Message thread: nothing when the file holds every entry's file still (the index is what
        was stored), nor when the index or the file changed meanwhile.
        @returns true when the index was replaced */
    bool finishReload (Reload reload);

    void reloadInBackground();
    /** Whether the index or the stored file changed since work began on this version and stamp
        (this instance changed or stored something meanwhile). */
    bool changedSince (juce::uint64 version, juce::uint64 viewAt) const;
    /** Replaces the view, letting go of the old one off the message thread. */
    void replaceView (StoredView newView);

    /** What the end of a write of this instance's own that went in asks of the index. */
    enum class OwnWriteEnd
    {
        inView, // a later write or read already holds it, or its end recorded it and the index needs nothing
        inPlace, // nothing changed since it began: its view and merged index take their place
        takeIn // changed meanwhile: the view now records it, and the index takes in what it stored
    };

    /** Message thread, as a write of this instance's own ends (see OwnWriteEnd): whatever changed
        meanwhile, the view records what it stored, so that no later merge takes it for another
        instance's change. */
    OwnWriteEnd endOwnWrite (const StoredView& stored, const juce::ValueTree& begunFrom, juce::uint64 version, juce::uint64 viewAt,
                             bool sameAsBegunFrom);
    void startWaitingWork();
    static bool isLookedForInPatchDirectories (const StoredEntry& stored, bool atStart, const PatchPlaces& places);
    static bool holdsSamePatch (const juce::ValueTree& found, const juce::ValueTree& entry, const juce::File& ownFile);
    /** What entriesLeavingWith's look reads, its own copy, and what it found. */
    struct LeavingLook;
    /** Any thread: the look of entriesLeavingWith. */
    static void lookForLeaving (LeavingLook& look);
    /** @returns the directories the search met all of: an entry of another may have moved
                 within it where the search did not reach */
    static std::vector<juce::File> followMovedFiles (std::vector<StoredEntry>& entries, bool atStart, const PatchPlaces& places);
    static juce::File directoryHolding (const juce::File& file, const juce::Array<juce::File>& directoryList);
    bool keepCopyOfStoredFile (const juce::File& file);

    static inline const juce::String replacedCopySuffix { ".unreadable" };

    static StoredStamp stampOf (const juce::File& file);
    /** Sets the root's marks of the directories whose walks go on (see getWalksToGoOn). */
    static void writeMarks (juce::ValueTree& library, const FoldersInPart& folders);
    bool adoptMerged (const juce::ValueTree& merged, const std::optional<std::vector<int>>& changedPlaces = std::nullopt);
    /** Lets go of a view the index no longer uses on the library's thread, once the browser's
        work started it: freeing the trees of a large library is work the size of the library. */
    void releaseOffThread (StoredView old);
    LibraryWorker& backgroundWorker();
    void tellEntriesChangedElsewhere();
    /** Message thread: a Refresh's index merged over the changes the index took since it began. */
    void takeInRefreshed (Refreshed& refreshed);

    // What the library file held as this instance last read or wrote it. Touched on the
    // index's thread only.
    StoredView view;
    // Changed each time the view is replaced or changed: a job begun on another view must not
    // put its result in place of this one's.
    juce::uint64 viewChanges = 0;
    std::unique_ptr<OwnWrites> ownWrites = std::make_unique<OwnWrites>();

    /** Merges the index `merged` (its stored form) with what another instance stored since
        `stored` was read, stores the result and makes `stored` what was written; `merged`
        ends as the index the file holds. Any thread, on views and trees of its own.
        @param tookTheirs  set when the result holds what another instance stored
        @param whyNot      set to the system's reason when the write of the file fails */
    bool mergeAndStore (const juce::File& file, juce::ValueTree& merged, StoredView& stored, bool& tookTheirs,
                        juce::uint64 version, const juce::ValueTree& begunFrom, juce::String& whyNot,
                        const std::function<void (double)>& done = {});

    /** The index from a scan applied to `before` (see applyScan), the lists and marks the scan
        leaves, and `stored` with what the scan read back. Any thread: touches nothing of the
        index in use. */
    static Refreshed applyScanTo (const juce::ValueTree& before, StoredView stored, const FoldersInPart& walks,
                                  const PatchPlaces& places, ScanResult scan);

    /** The index's version: changed by any change of an entry or the root but the selection. */
    juce::uint64 indexVersion = 0;

    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { ++indexVersion; }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { ++indexVersion; }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { ++indexVersion; }

    // The root's mark as last set, for other threads: the tree is the message thread's.
    juce::CriticalSection foldersInPartLock;
    FoldersInPart foldersInPart;

    juce::CriticalSection replacedFileLock;
    bool keepStoredCopy = false;
    bool replacingStoredFile = false;
    juce::File keptCopy;
    FailedStoreNotice notStored; // its reason is the message thread's: set as each store ends

    /** The calls whenBackgroundWorkDone keeps until the library's thread is done. */
    class WorkDone final : public juce::AsyncUpdater
    {
    public:
        explicit WorkDone (VOReze_UPB_MDL_Manager& m) : manager (m) { }
        void handleAsyncUpdate() override;

        VOReze_UPB_MDL_Manager& manager;
        std::vector<std::function<void()>> waiting;
    };

    WorkDone workDone { *this };

    // The background work's thread; message thread only, like what follows.
    std::unique_ptr<LibraryWorker> worker;
    bool storeWaits = false, reloadWaits = false, takeInWaits = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VOReze_UPB_MDL_Manager)
};
