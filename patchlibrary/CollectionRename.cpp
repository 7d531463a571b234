#include "patchlibrary/CollectionRename.h"

#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "patchlibrary/PatchWriteBatch.h"
#include "patchlibrary/PerUserBrowserState.h"
#include "patchlibrary/RegularFile.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace
{
struct PathHash
{
    size_t operator() (const juce::String& path) const noexcept { return (size_t) path.hashCode64(); }
};

using Paths = std::unordered_set<juce::String, PathHash>;

/** Renames the first entry of each path, in one pass over the index. */
void renameEntries (juce::ValueTree& tree, const std::vector<juce::String>& renamedPaths, const juce::String& newName)
{
    Paths left (renamedPaths.begin(), renamedPaths.end());

    for (auto entry : tree)
    {
        if (left.empty())
            return;

        if (left.erase (entry[pathID].toString()) > 0)
            entry.setProperty (collectionID, newName, nullptr);
    }
}
} // namespace

CollectionRename::CollectionRename (VOReze_UPB_MDL_Manager& libraryToUse, std::shared_ptr<juce::ValueTree>& guiPropertiesHolder)
    : library (libraryToUse)
    , guiProperties (guiPropertiesHolder)
{
    task.runTask = [this]
    {
        result = renameFiles (
            task.workingTree, task.oldName, task.newName,
            [this]
            { return task.threadShouldExit(); },
            [this] (double p)
            { task.progress = p; },
            onReachingFile);
    };

    task.onJobReturned = [this]
    { return storeInBackground(); };

    task.onComplete = [this]
    { completed(); };
}

CollectionRename::~CollectionRename()
{
    finish();
}

bool CollectionRename::start (const juce::String& newName, const juce::String& oldName)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (task.isRunInProgress())
        return false;

    task.newName = newName;
    task.oldName = oldName;
    // The job gets its own copy of the collection's entries, of what it reads of them: the
    // shown library is touched on this thread only.
    task.workingTree = juce::ValueTree (library.libraryTree.getType());

    for (const auto& entry : library.libraryTree)
    {
        if (entry[collectionID].toString() != oldName)
            continue;

        juce::ValueTree copy (entry.getType());

        for (const auto& key : { nameID, pathID, collectionID })
            copy.setProperty (key, entry[key], nullptr);

        task.workingTree.appendChild (copy, nullptr);
    }

    result = {};
    task.launchThread (0);
    return true;
}

void CollectionRename::finish()
{
    // The library is about to go: the job stops at the next file, its file takes what was
    // renamed at once, and nothing reloads it. A store under way ends here.
    const juce::ScopedValueSetter<bool> going (finishing, true);
    task.signalThreadShouldExit();

    if (handedOn)
    {
        library.finishBackgroundWork();

        // The rename's store ended before: what the library does after it is done too.
        if (std::exchange (waitsForLibrary, nullptr) != nullptr)
            libraryHoldsResult();
    }

    task.finishRun();
}

std::optional<CollectionRename::Outcome> CollectionRename::takeUnheardOutcome()
{
    if (outcomeHeard)
        return std::nullopt;

    outcomeHeard = true;
    return outcome;
}

bool CollectionRename::storeInBackground()
{
    if (finishing)
        return false;

    // Message thread to the library's thread: the store takes its copy of the index now and
    // gives it the new name there; the index in use takes it as the store ends.
    auto store = std::make_shared<VOReze_UPB_MDL_Manager::Store> (library.beginStore());

    if (store->file == juce::File())
        return false;

    handedOn = true;
    library.postToLibraryThread ([&stores = library, store, renamed = result.renamedPaths, newName = task.newName]
                                 {
                                     renameEntries (store->index, renamed, newName);
                                     stores.runStore (*store);
                                 },
                                 [this, store]
                                 { storeEnded (std::move (*store)); });
    return true;
}

void CollectionRename::storeEnded (VOReze_UPB_MDL_Manager::Store store)
{
    notRenamed = namesNotRenamed();

    // The index takes the new name as the store ends, whether the file took it or not (the
    // files hold it), and before a store that waited begins. The file is read back as after any
    // store: entries whose file is gone leave the index, but never what it took in meanwhile.
    library.endStore (std::move (store), ! finishing, [this]
                      { renameInIndex(); });

    if (finishing)
    {
        libraryHoldsResult();
        return;
    }

    // The read-back may follow a store that waited: the run lasts until the library's thread
    // has put all of it in place, so that the outcome says which patches left with their file.
    waitsForLibrary = std::make_shared<bool> (true);
    library.whenBackgroundWorkDone ([this, waiting = std::weak_ptr<bool> (waitsForLibrary)]
                                    {
                                        if (waiting.lock() != nullptr)
                                        {
                                            waitsForLibrary = nullptr;
                                            libraryHoldsResult();
                                        } });
}

void CollectionRename::libraryHoldsResult()
{
    setOutcome();
    task.completeHandedOnRun();
}

void CollectionRename::takeResultNow()
{
    notRenamed = namesNotRenamed();
    renameInIndex();
    library.writeToFile();
    setOutcome();
}

CollectionRename::NotRenamed CollectionRename::namesNotRenamed() const
{
    if (result.failedPaths.empty())
        return {};

    // Named before any reload drops the entries whose file has gone: each by the first entry of
    // its path, in one pass.
    Paths unnamed (result.failedPaths.begin(), result.failedPaths.end());
    std::unordered_map<juce::String, juce::String, PathHash> names;

    for (const auto& entry : library.libraryTree)
    {
        if (unnamed.empty())
            break;

        if (auto path = entry[pathID].toString(); unnamed.erase (path) > 0)
            names.emplace (std::move (path), entry[nameID].toString());
    }

    NotRenamed left;

    for (const auto& path : result.failedPaths)
    {
        const auto found = names.find (path);
        const auto name = found != names.end() ? found->second : juce::String();
        left.emplace_back (path, name.isNotEmpty() ? name : PatchFile::fileFromStoredPath (path).getFileNameWithoutExtension());
    }

    return left;
}

void CollectionRename::renameInIndex()
{
    applyRename (library.libraryTree, result, task.newName);
    followInStoredForm();
}

void CollectionRename::setOutcome()
{
    outcome = { task.oldName, task.newName, {}, {}, {} };

    if (notRenamed.empty())
        return;

    outcome.whyNot = result.whyNot;

    Paths gone;

    for (const auto& [path, name] : notRenamed)
        gone.insert (path);

    for (const auto& entry : library.libraryTree)
        if (gone.erase (entry[pathID].toString()) > 0 && gone.empty())
            break;

    for (const auto& [path, name] : notRenamed)
        (gone.count (path) > 0 ? outcome.removed : outcome.kept).add (name);
}

void CollectionRename::completed()
{
    // The library holds the result, unless the run ended before it was handed on (the owner is
    // going): then it is stored now.
    if (! std::exchange (handedOn, false))
        takeResultNow();

    notRenamed.clear();
    outcomeHeard = ! listeners.isEmpty();

    // g++ 12 misreads the list's on-stack iterator registration as a dangling pointer.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    listeners.call ([this] (Listener& l)
                    { l.collectionRenamed (*this); });
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

void CollectionRename::followInStoredForm()
{
    // A kept save form showing a renamed patch follows, or a quick save from a reopened
    // browser would write the old name back.
    if (guiProperties == nullptr)
        return;

    auto form = guiProperties->getChildWithName (PerUserBrowserState::IDs::IVT_State);
    const auto& renamed = result.renamedPaths;

    if (form[collectionID].toString() == task.oldName
        && std::find (renamed.begin(), renamed.end(), form[pathID].toString()) != renamed.end())
        form.setProperty (collectionID, task.newName, nullptr);
}

CollectionRename::Result CollectionRename::renameFiles (juce::ValueTree libraryCopy,
                                                        const juce::String& oldName,
                                                        const juce::String& newName,
                                                        const std::function<bool()>& shouldStop,
                                                        const std::function<void (double)>& progress,
                                                        const std::function<void (const juce::File&)>& reaching)
{
    Result renamed;
    const auto count = libraryCopy.getNumChildren();
    // Synced to the disk in a few steps, not file by file.
    PatchWriteBatch batch;

    constexpr auto notWritten = std::numeric_limits<size_t>::max();
    std::vector<std::pair<juce::ValueTree, size_t>> reached; // each entry of the collection and its file's write, if any

    for (int i = 0; i < count; ++i)
    {
        auto entry = libraryCopy.getChild (i);

        if (entry[collectionID].toString() == oldName)
        {
            // The entry's own file, wherever it lies, never one derived from its name: that
            // could belong to another patch. A file holding another patch is not its own.
            const auto file = PatchFile::fileFromStoredPath (entry[pathID].toString());

            if (reaching != nullptr)
                reaching (file);

            auto patch = isRegularFile (file) ? PatchFile::readFile (file) : juce::ValueTree();
            auto written = notWritten;

            if (PatchFile::isPatchNamed (patch, entry[nameID].toString()))
            {
                patch.getChildWithName (metaDataID).setProperty (collectionID, newName, nullptr);
                written = batch.add (patch, file);
            }

            reached.emplace_back (entry, written);
        }

        if (shouldStop != nullptr && shouldStop())
        {
            renamed.stopped = i + 1 < count;
            break;
        }

        if (progress != nullptr)
            progress ((double) (i + 1) / (double) count);
    }

    // What was written before a stop is put in place too: each file reached is renamed, or
    // keeps the old name with its entry.
    batch.commit();

    for (auto& [entry, written] : reached)
    {
        const auto path = entry[pathID].toString();
        const auto* result = written != notWritten ? &batch.getResults()[written] : nullptr;

        // An entry shows what its file holds: one whose file kept the old name keeps it too.
        if (result != nullptr && result->state == PatchWriteBatch::Result::State::written)
        {
            entry.setProperty (collectionID, newName, nullptr);
            renamed.renamedPaths.push_back (path);
            continue;
        }

        renamed.failedPaths.push_back (path);

        if (result != nullptr && renamed.whyNot.isEmpty())
            renamed.whyNot = result->whyNot;
    }

    return renamed;
}

void CollectionRename::applyRename (juce::ValueTree tree, const Result& renamed, const juce::String& newName)
{
    renameEntries (tree, renamed.renamedPaths, newName);
}
