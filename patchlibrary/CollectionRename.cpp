#include "patchlibrary/CollectionRename.h"

#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "patchlibrary/PerUserBrowserState.h"
#include "patchlibrary/RegularFile.h"

#include <algorithm>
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
    // The library is about to go: its file takes the result at once, and nothing reloads it.
    // A store under way ends here; a job still rewriting files is waited for.
    const juce::ScopedValueSetter<bool> going (finishing, true);

    if (handedOn)
        library.finishBackgroundWork();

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
    // gives it the new name there; the index in use takes it as the run ends.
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

    // A store that failed leaves nothing to read back; the index takes the new name all the
    // same, since the files hold it.
    if (! library.finishStore (std::move (store)) || finishing)
    {
        libraryHoldsResult();
        return;
    }

    // Message thread to the library's thread and back: the reload reads the file and looks at
    // the entries' files on its own copies; entries whose file is gone leave the index here.
    auto reload = std::make_shared<VOReze_UPB_MDL_Manager::Reload> (library.beginReload());
    library.postToLibraryThread ([reload]
                                 { VOReze_UPB_MDL_Manager::runReload (*reload); },
                                 [this, reload]
                                 {
                                     // Given a copy, whose trees it shares: what the reload read
                                     // is let go of on the library's thread, as large as the index.
                                     library.finishReload (*reload);
                                     libraryHoldsResult();
                                     library.postToLibraryThread ([reload]
                                                                  { reload->loaded = {}; },
                                                                  [] {});
                                 });
}

void CollectionRename::libraryHoldsResult()
{
    // The index in use takes the new name as the run ends, in the turn that tells of it: what
    // lists the index never shows a rename still under way. Until then the reload keeps the
    // library's thread busy, so a store or take-in asked for meanwhile follows this.
    renameInIndex();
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
    outcome = { task.oldName, task.newName, {}, {} };

    if (notRenamed.empty())
        return;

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

    for (int i = 0; i < count; ++i)
    {
        auto entry = libraryCopy.getChild (i);

        if (entry[collectionID].toString() == oldName)
        {
            const auto path = entry[pathID].toString();
            // The entry's own file, wherever it lies, never one derived from its name: that
            // could belong to another patch. A file holding another patch is not its own.
            const auto file = PatchFile::fileFromStoredPath (path);

            if (reaching != nullptr)
                reaching (file);

            const auto rewritten = isRegularFile (file)
                && PatchFile::rewritePatchNamed (file, entry[nameID].toString(), [&] (juce::ValueTree& patch)
                                                 { patch.getChildWithName (metaDataID).setProperty (collectionID, newName, nullptr); });

            // An entry shows what its file holds: one whose file kept the old name keeps it too.
            if (rewritten)
            {
                entry.setProperty (collectionID, newName, nullptr);
                renamed.renamedPaths.push_back (path);
            }
            else
            {
                renamed.failedPaths.push_back (path);
            }
        }

        if (shouldStop != nullptr && shouldStop())
        {
            renamed.stopped = i + 1 < count;
            break;
        }

        if (progress != nullptr)
            progress ((double) (i + 1) / (double) count);
    }

    return renamed;
}

void CollectionRename::applyRename (juce::ValueTree tree, const Result& renamed, const juce::String& newName)
{
    renameEntries (tree, renamed.renamedPaths, newName);
}
