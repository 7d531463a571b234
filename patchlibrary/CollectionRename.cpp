#include "patchlibrary/CollectionRename.h"

#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "patchlibrary/PerUserBrowserState.h"
#include "patchlibrary/RegularFile.h"

#include <algorithm>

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
    // The job gets its own copy: the shown library is touched on this thread only.
    task.workingTree = library.libraryTree.createCopy();
    result = {};
    task.launchThread (0);
    return true;
}

void CollectionRename::finish()
{
    // The library is about to go: its file takes the result, and nothing reloads it.
    const juce::ScopedValueSetter<bool> going (finishing, true);
    task.finishRun();
}

std::optional<CollectionRename::Outcome> CollectionRename::takeUnheardOutcome()
{
    if (outcomeHeard)
        return std::nullopt;

    outcomeHeard = true;
    return outcome;
}

void CollectionRename::completed()
{
    auto& tree = library.libraryTree;

    // Named now: the reload below drops the entries whose file has gone.
    std::vector<std::pair<juce::String, juce::String>> notRenamed; // path, name
    for (const auto& path : result.failedPaths)
    {
        const auto name = tree.getChildWithProperty (pathID, path)[nameID].toString();
        notRenamed.emplace_back (path, name.isNotEmpty() ? name : PatchFile::fileFromStoredPath (path).getFileNameWithoutExtension());
    }

    applyRename (tree, result, task.newName);
    followInStoredForm();

    if (library.writeToFile() && ! finishing)
        library.populateVTFromFile();

    outcome = { task.oldName, task.newName, {}, {} };

    for (const auto& [path, name] : notRenamed)
        (tree.getChildWithProperty (pathID, path).isValid() ? outcome.kept : outcome.removed).add (name);

    outcomeHeard = ! listeners.isEmpty();
    listeners.call ([this] (Listener& l)
                    { l.collectionRenamed (*this); });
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
    for (const auto& path : renamed.renamedPaths)
    {
        auto entry = tree.getChildWithProperty (pathID, path);

        if (entry.isValid())
            entry.setProperty (collectionID, newName, nullptr);
    }
}
