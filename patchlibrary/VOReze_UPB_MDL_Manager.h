#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <vector>

class VOReze_AlertWithThread;

/** The metadata library: an index of every usable patch file in the patch directories, one
    `Patch` entry per patch in the tree `MD_LIB`, mirrored to the library file so that a new
    plug-in instance starts without scanning. Entries carry the patch's `metadata` (with the
    `types` and `timbres` lists split into numbered properties), the file's `path`, and, on the
    one entry the user chose, `selected`, which lives only in memory.

    Selecting an entry goes through the parameter tree's undo manager, so undo and redo move
    between loaded patches; every other change of the index is made without undo.

    Threads: a refresh scans on its task thread (scanPatchFiles, which touches nothing of the
    library) and applies the result on the message thread (applyScan); everything else runs
    on the message thread.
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
    };

    VOReze_UPB_MDL_Manager (juce::UndoManager* undoManager, const juce::String& libraryFile);
    ~VOReze_UPB_MDL_Manager() override;

    void valueTreePropertyChanged (juce::ValueTree& entry, const juce::Identifier& property) override;

    /** Rebuilds the index from the patch files of the directories (recursively; hidden files
        and names not matching `wildcard` skipped) and stores it. The entries of a folder that
        cannot be looked into are kept as they were, as populateVTFromFile keeps them; a
        scanned file of a kept entry's name is a duplicate. With a task, progress goes to
        the task and a stop request ends the scan: a stopped scan leaves the index and the
        library file as they were. `workingList` ends up holding the last directory's files.
        Message thread: scanPatchFiles followed by applyScan. */
    virtual void rescanFromPatchFiles (VOReze_AlertWithThread* task,
                                       juce::Array<juce::File>& directoriesToScan,
                                       juce::Array<juce::File>& workingList,
                                       std::function<bool (juce::File)>& legacyTest);

    /** What a scan of the patch directories found, built apart from the library. */
    struct ScanResult
    {
        juce::ValueTree index;
        std::vector<juce::File> invalid, legacy, duplicates;
        bool complete = false; // false when a stop request ended the scan
    };

    /** The scan of rescanFromPatchFiles: reads the patch files and nothing of the library but
        `wildcard`, so a task thread may run it while the message thread uses the index. */
    ScanResult scanPatchFiles (VOReze_AlertWithThread* task,
                               const juce::Array<juce::File>& directoriesToScan,
                               juce::Array<juce::File>& workingList,
                               const std::function<bool (juce::File)>& legacyTest) const;

    /** Message thread: a complete scan replaces the index (but for the entries of folders
        that cannot be looked into, which stay) and the invalid, legacy and duplicate lists,
        and is stored; a stopped one only empties the three lists. */
    void applyScan (ScanResult scan);

    /** removePatches into the user's trash. */
    virtual void removePatchArray (juce::Array<juce::String> names, bool notify);

    /** Moves a file to the trash; true only when it is gone from where it was. */
    using TrashMover = std::function<bool (const juce::File&)>;

    /** What removePatches did. */
    struct Removal
    {
        juce::StringArray trashed; // entries whose file went to the trash
        juce::StringArray dropped; // entries whose file was gone (unreadable folder, missing, elsewhere)
        std::vector<juce::File> notMoved; // files the trash refused: their entries stay
    };

    /** Moves the files of the named patches to the trash and drops their entries. Only files
        inside the patch directories are touched. An entry whose file is gone (its folder cannot
        be read, the file is missing or lies outside the directories) has nothing to trash and
        is dropped; an entry whose file the trash refused stays, so the index keeps exactly the
        entries whose files remain. With `notify`, and when an entry was dropped, listeners hear
        one nodeRemoved, with the entry of the last name (invalid when that entry went). */
    Removal removePatches (const juce::StringArray& names, bool notify, const TrashMover& trash);

    /** Writes the usable patches of a collection file into the User directory as patch files.
        Refusals come before anything is written, in this order: CorruptFile, WrongInstrument,
        CollectionExists, NoUserDirectory. A patch is counted invalid when it is not a usable
        patch or its name gives no file name, a duplicate when the index or an earlier patch of
        the file has its name, and imported only when its file was written. An existing file is
        never replaced: a free name is chosen beside it. ImportFailed when any write failed.
        The index is not changed; a refresh picks the new files up. */
    virtual ErrorFlag importCollectionFile (juce::File file, int& imported, int& invalid, int& duplicates);

    /** Makes the entry with this name the selected one, as one undo step. With `notify`, the
        library reports the entry to its listeners (which loads the patch). An unknown name
        leaves no entry selected. */
    void selectPatch (const juce::String& name, bool notify);

    /** Stores a copy of the index without `selected` in the library file, atomically.
        @returns true only when the file holds the index */
    bool writeToFile();

    /** True the first time it is asked after the library file could not take a write (a full
        disk, something other than a file in its place), then false until a write succeeds and
        a later one fails: whoever tells the user that changes are not stored tells it once,
        however many changes follow. Any thread. */
    bool takeNotStoredNotice();

    /** Replaces the index by the library file's content; entries whose patch file has gone
        are dropped and the file is rewritten without them. An entry whose file cannot be
        looked for (its patch directory missing or unreadable, or a folder on the way
        unreadable) is kept: it may come back with its folder.
        @returns false when the file holds no library (missing, damaged or of another kind);
                 the index is then empty */
    bool populateVTFromFile();

    /** True when a tree read from a library file is an index this library can take: an
        `MD_LIB` root whose entries all name files inside the patch directories. A library
        written before the patch folders moved names files elsewhere, gone or not. */
    bool isUsableStoredLibrary (const juce::ValueTree& stored) const;

    /** The patch file of the entry with this name, inside the patch directories scanned now.
        An entry naming a file elsewhere (a library written before the folders moved) is found
        again by its name there: the file named after the patch that reads as a patch of that
        name; the entry then takes its path. Empty when there is no such entry or file, so
        that no action ever writes or trashes a file outside the patch directories. */
    juce::File locatePatchFile (const juce::String& name);

    /** A new entry for a patch tree read from `path`. */
    static juce::ValueTree parsePatchMetadata (juce::ValueTree patch, const juce::String& path);

    /** Splits a comma-separated list into the properties key0, key1, ... of the entry (blank
        items keep their number but set nothing) and removes the property `key` itself. */
    static void convertList (juce::ValueTree& entry, juce::String list, const juce::Identifier& key);

    /** True when the patch tree is unusable; a file with an empty name skips the file test. */
    static bool testForInvalidPatch (juce::ValueTree& patch, juce::File file);

    /** True when the index already has an entry with the `name` of this metadata. */
    bool testForDuplicatePatch (juce::ValueTree& metadata);

    /** True when the file lies inside one of the patch directories; the library acts only on
        such files, whatever paths its (possibly damaged) file names. */
    bool isInsidePatchDirectories (const juce::File& file) const;

    /** Whether the patch directory at this index of the directory list is out of reach now,
        as findUnreadableFolder finds it for its patches: missing or not to be looked into, or,
        for an extra directory, holding nothing at all (a drive's mount point while the drive is
        away). A directory without a path (a removed Factory or User row) is none of these. */
    static bool isDirectoryOutOfReach (const juce::File& directory, int index);

    /** The folder that keeps a patch file out of reach now: its patch directory, or a folder on
        the way, that is missing or cannot be looked into. An invalid file when the file's folders
        read (the file itself may still be gone) or it lies outside the patch directories. */
    juce::File findUnreadableFolder (const juce::File& file) const;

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
    std::vector<juce::File> legacyFiles;
    std::vector<juce::File> duplicateFiles;
    int removedCount = 0;

private:
    bool storeIndex (const juce::File& file);
    juce::File getUserDirectory() const;
    bool isOutOfReach (const juce::File& file) const;
    bool keepCopyOfStoredFile (const juce::File& file);

    static inline const juce::String replacedCopySuffix { ".unreadable" };

    juce::CriticalSection replacedFileLock;
    bool keepStoredCopy = false;
    bool replacingStoredFile = false;
    juce::File keptCopy;
    std::atomic<bool> lastWriteFailed { false }, notStoredNoticeTaken { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VOReze_UPB_MDL_Manager)
};
