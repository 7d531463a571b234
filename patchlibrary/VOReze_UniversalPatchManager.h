#pragma once

#include "patchlibrary/VOReze_UPB_MDL_Manager.h"
#include "patchlibrary/VOReze_UPB_ProgChangeReciever.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

class VOReze_AlertWithThread;

/** The patch manager: the one object of a plug-in instance that knows which patch is loaded.

    It owns the metadata library and loads whatever entry the library reports as selected, so
    every way of choosing a patch (browser, program change, start-up) ends in handlePatchLoad
    and restoreState. It tells its listeners before a patch is applied (prePatchChange, on the
    applying thread) and after (patchChanged, always on the message thread), the most recently
    added listener first. It also keeps what must outlive the editor: the per-user browser
    state, the browser's interface state and the audition keyboard.

    Threads: the message thread for everything, except restoreState and
    getParameterDataFromTreeState, which the host's state calls may run on its own thread, and
    programChangeReceiver.handleProgramChange, which the audio thread calls.
*/
class VOReze_UniversalPatchManager : public juce::AsyncUpdater,
                                     public VOReze_UPB_MDL_Manager::Listener
{
public:
    /** Told about patch changes; every notification does nothing unless overridden. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void prePatchChange (VOReze_UniversalPatchManager*) { }
        virtual void patchChanged (VOReze_UniversalPatchManager*) { }
        virtual void patchOverwritten (VOReze_UniversalPatchManager*) { }
    };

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

    /** Loads the patch file at this absolute path. A path that names no regular file, or a
        file that does not read as XML, changes nothing and tells nobody; `currentPatchPath`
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

    /** The library reports an entry: loads its file when the entry is the selected one and the
        report comes on the message thread (a task thread never loads patches). */
    void nodeSelected (juce::ValueTree& entry) override;

    /** Applies a tree with `parameter_data` and `metadata` (a patch, or the session's `STATE`)
        and makes it the current patch. prePatchChange is called on the calling thread first;
        parameters are left alone while the undo manager undoes or redoes. */
    void restoreState (juce::ValueTree& state);

    /** Makes a copy of the tree the current patch without touching parameters and announces
        patchChanged (at once on the message thread, asynchronously from any other). */
    void setCurrentPatch (juce::ValueTree patch);

    /** A new `patch` with an empty `metadata` skeleton and an empty `parameter_data`. */
    juce::ValueTree createPatchTemplate() const;

    /** Fills a patch's `metadata` from a copy of the save form: the numbered `types` and
        `timbres` fields are joined into comma-terminated lists, and every non-empty field
        other than `path` is copied. */
    void parseUserInputtedMetadata (juce::ValueTree& metadata, juce::ValueTree form);

    juce::File propertiesFile;
    juce::Array<juce::File> currentDirectories;
    juce::Array<juce::File> defaultDirectories;
    juce::Array<juce::File> scannedPatchFiles;
    std::shared_ptr<juce::ValueTree> perUserState;
    juce::UndoManager* undoManager = nullptr;
    std::unique_ptr<VOReze_UPB_MDL_Manager> metadataLibrary;
    std::shared_ptr<juce::ValueTree> guiProperties;
    juce::MidiKeyboardState auditionKeyboardState;
    int auditionNote = 60;
    VOReze_UPB_ProgChangeReciever programChangeReceiver;
    juce::ListenerList<Listener> listeners;
    juce::AudioProcessorValueTreeState* parameterTree = nullptr;
    juce::ValueTree currentPatch;
    juce::ValueTree currentMetadata;
    juce::String currentPatchPath;

    /** A copy of the current patch's metadata, for a host saving the session on any thread
        while a load (message thread, or a session restore on the host's thread) replaces it. */
    juce::ValueTree copyCurrentMetadata() const;
    juce::ValueTree metadataLibraryTree;
    std::function<bool (juce::File)> legacyPatchTest;

private:
    class FirstScan;

    juce::CriticalSection currentPatchLock;

    void fillLibrary (const juce::File& metadataLibraryFile);
    void selectProgramChangePatch (const juce::String& name);
    void mergeFirstScan();

    std::unique_ptr<FirstScan> firstScan;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VOReze_UniversalPatchManager)
};
