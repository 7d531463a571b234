#pragma once

#include "parameters/PatchChangeListener.h"
#include "patchlibrary/PatchFile.h"
#include "patchlibrary/VOReze_UPB_MDL_Manager.h"
#include "patchlibrary/VOReze_UPB_ProgChangeReciever.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

class CollectionRename;
class VOReze_AlertWithThread;

/** The patch manager: the one object of a plug-in instance that knows which patch is loaded.

    It owns the metadata library and loads whatever entry the library reports as selected, so
    every way of choosing a patch (browser, program change, start-up) ends in handlePatchLoad
    and restoreState. It tells its listeners before a patch is applied (prePatchChange, on the
    applying thread) and after (patchChanged, always on the message thread), the most recently
    added listener first. It also keeps what must outlive the editor: the per-user browser
    state, the browser's interface state, the audition keyboard and a collection rename under
    way, which a closed editor leaves running and the manager's destruction waits for.

    Threads: the message thread owns every tree here (the current patch, the library, the
    per-user state) and calls every listener. A host calls restoreState and
    getParameterDataFromTreeState on threads of its own: there the parameters change at once
    (the next audio block plays them) and the patch is handed to the message thread, which
    makes it current at its next turn; until then copyCurrentMetadata and getCurrentPatchName
    already answer with it. The audio thread calls programChangeReceiver.handleProgramChange.
    A thread that holds the message manager's lock (the message thread is parked meanwhile)
    counts as the message thread.
*/
class VOReze_UniversalPatchManager : public juce::AsyncUpdater,
                                     public VOReze_UPB_MDL_Manager::Listener
{
public:
    /** Told about patch changes; every notification does nothing unless overridden. */
    using Listener = PatchChangeListener;

    /** Builds the per-user browser state (the stored one from the properties file, else the
        defaults) and the metadata library (from its file, else by scanning the directories).
        Loads no patch. Message thread. */
    VOReze_UniversalPatchManager (juce::AudioProcessorValueTreeState& parameters,
                                  juce::Array<juce::File> currentDirectories,
                                  juce::Array<juce::File> defaultDirectories,
                                  juce::File propertiesFile,
                                  juce::File metadataLibraryFile);

    ~VOReze_UniversalPatchManager() override;

    /** Delivers patchChanged to the listeners; message thread. */
    void handleAsyncUpdate() override;

    /** Hook for product data in a saved patch; does nothing here. */
    virtual void getDataNodesForPatchSave (juce::ValueTree& patch, juce::ValueTree& form);

    /** A snapshot of all host parameters (`parameter_data`), taken under the tree's lock. */
    virtual juce::ValueTree getParameterDataFromTreeState();

    /** Hook for product data in a loaded patch; does nothing here. */
    virtual void setDataNodesFromPatchLoad (juce::ValueTree& patch);

    /** Sets the host parameters named by the `PARAM` children of a `parameter_data` tree.
        Unknown ids and values that are not finite are skipped; parameters the tree does not
        name keep their values. Does nothing while the undo manager undoes or redoes. */
    virtual void restoreParameters (juce::ValueTree parameterData);

    /** As restoreParameters, for the values of a host's session: the base sets every
        parameter the tree names. */
    virtual void restoreSessionParameters (juce::ValueTree parameterData);

    /** Loads the patch file at this absolute path. A path that names no regular file, or a
        file that does not read as a usable patch (one the library would index), changes
        nothing and tells nobody; `currentPatchPath`
        becomes the path only once the patch has been applied. */
    virtual void handlePatchLoad (juce::String path);

    /** The collections the browser lists first: "Init". */
    virtual juce::StringArray getFactoryCollectionOrder();

    /** The per-user browser state, with its `GlobalDirectoryList` rewritten from
        `currentDirectories` as the last child. */
    virtual std::shared_ptr<juce::ValueTree>& getPerUserState();

    /** No legacy format exists for this instrument; does nothing. */
    virtual void convertLegacyPatches (VOReze_AlertWithThread* task, juce::String folder);

    /** Sets the library's scan pattern to "*.xml". */
    virtual void setMdlWildCard();

    /** The library reports an entry: loads its file when the entry is the selected one. The
        selection's undo step also takes back the current patch and its path as they were, so
        that an undo or redo names the patch whose values it restores, even when the entry or
        its file has gone since. */
    void nodeSelected (juce::ValueTree& entry) override;

    /** Applies a tree with `parameter_data` and `metadata` (a patch, or the session's `STATE`)
        and makes it the current patch. On the message thread prePatchChange comes first and
        parameters are left alone while the undo manager undoes or redoes. On any other thread
        the parameters are set at once and the rest is handed to the message thread. */
    void restoreState (juce::ValueTree& state);

    /** As restoreState, for the `STATE` of a host's session: its parameters are set through
        restoreSessionParameters, so that the session comes back with every value it holds.
        The session names no file: `currentPatchPath` becomes the file of the library's entry
        of the restored patch's name (quick save writes there while it holds the patch), or
        empty without one; also when the patch becomes current later on the message thread. */
    void restoreSession (juce::ValueTree& state);

    /** Message thread: whether the current patch is the one a host's session brought back,
        with no patch loaded, saved or stepped to by undo since. */
    bool isCurrentPatchFromSession() const { return currentIsSession; }

    /** Makes a copy of the tree the current patch without touching parameters and announces
        patchChanged; from another thread, through the message thread. */
    void setCurrentPatch (juce::ValueTree patch);

    /** The owner's start-up selection of a patch by name, on whichever thread constructs the
        owner. On the message thread this is the library's selection with notification. On
        another thread the library is still that thread's alone (the background scan's merge
        waits for ownerConstructed): the patch's parameters are set at once, and its selection
        in the library, the current patch and its path follow on the message thread. A name no
        entry has, or whose file does not read as a usable patch or holds no value that reads,
        loads nothing.
        @returns true when that patch was applied */
    bool selectStartUpPatch (const juce::String& name);

    /** Where a start-up selection of this name looks for its patch, to tell the user what
        could not be used: the file of the library's entry of that name; without one, the file
        the Factory directory would hold. The Factory directory itself when it cannot be read
        and the file would lie inside it.
        Any thread that may call selectStartUpPatch. */
    juce::File locateStartUpPatch (const juce::String& name) const;

    /** Makes the User folder, where patches are saved, when it is missing and the folder that
        holds it exists: a User folder deleted by hand is an empty one, whose patches are gone,
        not a folder out of reach. Called at a start and before every refresh. Any thread. */
    void makeUserFolderIfMissing() const;

    /** Called by the owner at the end of its constructor, on the constructing thread: from now
        on the message thread may write the library (the background scan starts). */
    void ownerConstructed();

    /** Message thread: makes a patch handed over by another thread current (prePatchChange,
        the library's selection, the current patch and its path, patchChanged). Runs by itself
        at the message thread's next turn; callers that must see the newest patch call it
        first. True when a patch was waiting. */
    bool applyHandedOverPatch();

    /** Any thread: the current patch's name, or that of a patch handed over and not yet
        current; empty when there is none. */
    juce::String getCurrentPatchName() const;

    /** A new `patch` with an empty `metadata` skeleton and an empty `parameter_data`. */
    juce::ValueTree createPatchTemplate() const;

    /** Fills a patch's `metadata` from a copy of the save form: the numbered `types` and
        `timbres` fields are joined into comma-terminated lists, and every non-empty field
        other than `path` is copied. */
    void parseUserInputtedMetadata (juce::ValueTree& metadata, juce::ValueTree form);

    /** Message thread: told why a program change loaded nothing, its slot naming a patch the
        library does not hold or one that cannot load now; the current patch stays. Set by an
        open editor, which shows it. */
    std::function<void (const juce::String& why)> onProgramChangeRefused;

    juce::File propertiesFile;
    juce::Array<juce::File> currentDirectories;
    juce::Array<juce::File> defaultDirectories;
    juce::Array<juce::File> scannedPatchFiles;
    std::shared_ptr<juce::ValueTree> perUserState;
    juce::UndoManager* undoManager = nullptr;
    std::unique_ptr<VOReze_UPB_MDL_Manager> metadataLibrary;
    std::shared_ptr<juce::ValueTree> guiProperties;
    /** Renames collections for the browser; outlives every editor. */
    std::unique_ptr<CollectionRename> collectionRename;
    juce::MidiKeyboardState auditionKeyboardState;
    int auditionNote = 60;
    VOReze_UPB_ProgChangeReciever programChangeReceiver;
    juce::ListenerList<Listener> listeners;
    juce::AudioProcessorValueTreeState* parameterTree = nullptr;
    juce::ValueTree currentPatch;
    juce::ValueTree currentMetadata;
    juce::String currentPatchPath;

    /** Any thread: a copy of the current patch's metadata, or of a handed-over patch's that
        is not current yet, for a host saving the session on a thread of its own. */
    juce::ValueTree copyCurrentMetadata() const;
    juce::ValueTree metadataLibraryTree;
    std::function<bool (juce::File)> legacyPatchTest;

protected:
    /** Whether the undo manager is undoing or redoing on this thread (only the message thread
        ever does). */
    bool isUndoingOrRedoing() const;

private:
    class BackgroundScan;
    class CurrentPatchStep;

    /** The current patch at one end of a selection, for its undo step. */
    struct RememberedPatch
    {
        juce::ValueTree patch; // a copy nobody changes; invalid when there was no current patch
        juce::String path;
        juce::ValueTree entry; // its library entry then, whose flag the selection moves too
    };

    void makeRememberedCurrent (const RememberedPatch& remembered);

    /** A patch a thread other than the message thread applied; its trees wait for the message
        thread. */
    struct HandedOverPatch
    {
        juce::ValueTree patch; // never changed once handed over
        juce::String path; // becomes currentPatchPath when not empty
        bool applied = true; // a load or a restore: prePatchChange first, and the library marks it
        bool session = false; // a host's session: its entry's file becomes currentPatchPath
    };

    /** Sets the patch's parameters at once and hands its trees to the message thread. */
    void restoreOffMessageThread (const juce::ValueTree& patch,
                                  const juce::String& path,
                                  PatchFile::ValueSource source = PatchFile::ValueSource::patch);
    void restore (juce::ValueTree& state, PatchFile::ValueSource source);
    void setParameters (const juce::ValueTree& parameterData, PatchFile::ValueSource source);
    void handOver (HandedOverPatch patch);
    void makeCurrent (const juce::ValueTree& patch);
    juce::String entryPathOf (const juce::String& name) const;
    void notifyPatchChanged();
    juce::ValueTree newestMetadata() const; // under currentPatchLock

    // Guards handedOver and publishedMetadata, the two things other threads read.
    juce::CriticalSection currentPatchLock;
    HandedOverPatch handedOver;
    juce::ValueTree publishedMetadata; // a copy of currentMetadata, replaced, never changed
    bool currentIsSession = false; // message thread

    void fillLibrary (const juce::File& metadataLibraryFile);
    void indexFactoryDirectoryIfAbsent();
    void selectProgramChangePatch (const juce::String& name);
    juce::String describeUnloadable (const juce::String& name) const;
    void goOnWithFoldersInPart();
    void mergeBackgroundScan();

    std::unique_ptr<BackgroundScan> backgroundScan;
    bool backgroundScanStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VOReze_UniversalPatchManager)
};
