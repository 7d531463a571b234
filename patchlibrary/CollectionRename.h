#pragma once

#include "patchlibrary/ThreadTasks.h"
#include "patchlibrary/VOReze_UPB_MDL_Manager.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

/** Gives a collection a new name: on the rename task's thread every patch file of the
    collection takes the new name, then the library takes it for every entry whose file did:
    stored on the library's thread, the index in use taking it on the message thread as that
    store ends, and read back as the library reads back any store (an entry whose file has
    gone leaves). The task's run, and its alert, last until the library holds the result.

    The patch manager owns it, not the editor, so that a rename once started is finished
    whatever becomes of the window that started it: closing the editor leaves it running and
    its completion still reaches the library. Destroying the owner (the host closing) stops the
    job at the next file and stores what it renamed: the files and the library then agree on
    each patch's collection, the rest of the collection keeping the old name. A window shows the
    progress by lending the task its alert host, and hears of the end as a listener.

    Message thread, but for the job, which works on a copy of the library and on patch files
    only, and the store and the reload, which work on copies of their own.
*/
class CollectionRename
{
public:
    /** What the job did to its copy of the library. */
    struct Result
    {
        std::vector<juce::String> renamedPaths; // entries whose file now holds the new name, by their `path`
        std::vector<juce::String> failedPaths; // entries whose file could not be rewritten (missing, no patch, write refused)
        juce::String whyNot; // the system's reason the first refused write gave
        bool stopped = false;
    };

    /** The patches of the collection a finished rename left behind, by name: `kept` still have
        the old name, `removed` left the library with their file. */
    struct Outcome
    {
        juce::String oldName, newName;
        juce::StringArray kept, removed;
        juce::String whyNot; // why a file was not rewritten, in the system's words; empty when none was refused
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The library holds the finished rename (`getResult`, `getOutcome`). */
        virtual void collectionRenamed (const CollectionRename&) = 0;
    };

    /** guiProperties is the holder of the browser's interface state, which may be empty until
        a browser fills it; the save form kept there follows the rename. */
    CollectionRename (VOReze_UPB_MDL_Manager& library, std::shared_ptr<juce::ValueTree>& guiProperties);

    /** Stops a running rename at the next file and stores what it renamed (see finish). */
    ~CollectionRename();

    /** Starts moving the patches of oldName to newName (both already checked). Each entry's
        own file is rewritten, wherever it lies, and only when it still holds the patch of the
        entry's name; no file is looked for by name elsewhere.
        @returns false, starting nothing, while a rename runs */
    bool start (const juce::String& newName, const juce::String& oldName);

    /** From start() until the library holds the result. */
    bool isRunning() const noexcept { return task.isRunInProgress(); }

    /** Stops a running rename at the next file and stores what it renamed in the library file
        at once, without reading it back; for an owner about to go, which must not hold its host
        while a large collection is rewritten. */
    void finish();

    const Result& getResult() const noexcept { return result; }
    const Outcome& getOutcome() const noexcept { return outcome; }

    /** The outcome of a rename that finished while no listener was there to hear of it, once. */
    std::optional<Outcome> takeUnheardOutcome();

    /** Task thread: rewrites the own file of every entry of the library copy whose
        `collection` is `oldName` with `newName`, and gives the entry the new name only when its
        file took it. Only regular files are read, so no pipe or device named like a patch can
        hold the job (and an owner waiting for it). The files are written as a batch, synced to
        the disk in a few steps; those written when the job is asked to stop are put in place
        before it returns. Stops between entries when asked; `progress`
        gets (entries done) / (entries); `reaching` hears of each file before it is read. */
    static Result renameFiles (juce::ValueTree libraryCopy,
                               const juce::String& oldName,
                               const juce::String& newName,
                               const std::function<bool()>& shouldStop,
                               const std::function<void (double)>& progress,
                               const std::function<void (const juce::File&)>& reaching = {});

    /** Gives the new collection name to the entries of the library that the job renamed. */
    static void applyRename (juce::ValueTree library, const Result& result, const juce::String& newName);

    ThreadTasks::RenameCollectionTask task { "RENAMING...", true, 3000 };
    juce::ListenerList<Listener> listeners;

    /** Task thread: told of each patch file the job is about to rewrite, so that a test can
        hold the job at an exact file. Set before start(). */
    std::function<void (const juce::File&)> onReachingFile;

private:
    /** The entries the job could not rename, by path, and their names as the library named them
        before it let any go. */
    using NotRenamed = std::vector<std::pair<juce::String, juce::String>>;

    bool storeInBackground();
    void storeEnded (VOReze_UPB_MDL_Manager::Store store);
    void libraryHoldsResult();
    void takeResultNow();
    NotRenamed namesNotRenamed() const;
    void renameInIndex();
    void setOutcome();
    void completed();
    void followInStoredForm();

    VOReze_UPB_MDL_Manager& library;
    std::shared_ptr<juce::ValueTree>& guiProperties;
    Result result;
    Outcome outcome;
    NotRenamed notRenamed;
    bool outcomeHeard = true;
    bool finishing = false;
    bool handedOn = false; // the library's thread stores the result
    std::shared_ptr<bool> waitsForLibrary; // the store ended; the run waits for the library's thread to be done

    JUCE_DECLARE_NON_COPYABLE (CollectionRename)
};
