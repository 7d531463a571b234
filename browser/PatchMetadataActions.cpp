#include "browser/PatchMetadataActions.h"

#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"

namespace
{
void setOrRemove (juce::ValueTree& tree, const juce::Identifier& key, const juce::var& value)
{
    if (value.isVoid())
        tree.removeProperty (key, nullptr);
    else
        tree.setProperty (key, value, nullptr);
}
} // namespace

juce::String PatchMetadataActions::rewritePatchFile (const juce::String& path, const juce::Identifier& key, const juce::var& value)
{
    const auto file = PatchFile::fileFromStoredPath (path);

    if (! file.existsAsFile())
        return {};

    juce::String name;
    const auto written = PatchFile::rewrite (file, [&] (juce::ValueTree& patch)
                                             {
                                                 auto metadata = patch.getChildWithName (metaDataID);
                                                 name = metadata[nameID].toString();
                                                 // Files hold text; "1"/"0" for a favourite.
                                                 setOrRemove (metadata, key, value.isBool() ? juce::var ((bool) value ? "1" : "0") : value); });
    return written ? name : juce::String();
}

void PatchMetadataActions::updateFirstNamed (juce::ValueTree list, const juce::String& name, const juce::Identifier& key, const juce::var& value)
{
    auto child = list.getChildWithProperty (nameID, name);

    if (child.isValid())
        setOrRemove (child, key, value);
}

void PatchMetadataActions::updateIfNamed (juce::ValueTree tree, const juce::String& name, const juce::Identifier& key, const juce::var& value)
{
    if (tree.isValid() && tree[nameID].toString() == name)
        setOrRemove (tree, key, value);
}

PatchMetadataActions::RenameResult PatchMetadataActions::renameCollection (juce::ValueTree libraryCopy,
                                                                           const juce::String& oldName,
                                                                           const juce::String& newName,
                                                                           const std::function<bool()>& shouldStop,
                                                                           const std::function<void (double)>& progress)
{
    RenameResult result;
    const auto count = libraryCopy.getNumChildren();

    for (int i = 0; i < count; ++i)
    {
        auto entry = libraryCopy.getChild (i);

        if (entry[collectionID].toString() == oldName)
        {
            const auto path = entry[pathID].toString();
            // The entry's own file, never one derived from its name: that could lie outside
            // the folder or belong to another patch.
            const auto file = PatchFile::fileFromStoredPath (path);
            const auto rewritten = file.existsAsFile()
                && PatchFile::rewrite (file, [&] (juce::ValueTree& patch)
                                       { patch.getChildWithName (metaDataID).setProperty (collectionID, newName, nullptr); });

            // An entry shows what its file holds: one whose file kept the old name keeps it too.
            if (rewritten)
            {
                entry.setProperty (collectionID, newName, nullptr);
                result.renamedPaths.push_back (path);
            }
            else
            {
                result.failedPaths.push_back (path);
            }
        }

        if (shouldStop != nullptr && shouldStop())
        {
            result.stopped = i + 1 < count;
            break;
        }

        if (progress != nullptr)
            progress ((double) (i + 1) / (double) count);
    }

    return result;
}

void PatchMetadataActions::applyRename (juce::ValueTree library, const RenameResult& result, const juce::String& newName)
{
    for (const auto& path : result.renamedPaths)
    {
        auto entry = library.getChildWithProperty (pathID, path);

        if (entry.isValid())
            entry.setProperty (collectionID, newName, nullptr);
    }
}

juce::String PatchMetadataActions::acceptableCollectionName (const juce::String& typed)
{
    const auto name = typed.trim();

    if (name.isEmpty() || name == noFilterID.toString() || name == InitID.toString() || name == "NO TAG")
        return {};

    return name;
}
