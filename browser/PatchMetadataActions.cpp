/*
 * Changes one metadata property of a patch, either in its file or in a library tree, and checks a
 * typed collection name; a void value always removes the property instead of setting it.
 */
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

juce::String PatchMetadataActions::rewritePatchFile (const juce::String& path, const juce::Identifier& key, const juce::var& value,
                                                     juce::String* whyNotWritten)
{
    const auto file = PatchFile::fileFromStoredPath (path);

    // When no file is there, nothing is rewritten and an empty name comes back.
    if (! file.existsAsFile())
        return {};

    juce::String name;
    const auto change = [&] (juce::ValueTree& patch)
    {
        auto metadata = patch.getChildWithName (metaDataID);
        // The name is read before the change, so it is the file's old name even when the key being
        // changed is the name itself.
        name = metadata[nameID].toString();
        // Files hold text; "1"/"0" for a favourite.
        setOrRemove (metadata, key, value.isBool() ? juce::var ((bool) value ? "1" : "0") : value);
    };

    // The name is returned only when the rewrite reports success.
    return PatchFile::rewrite (file, change, whyNotWritten) ? name : juce::String();
}

void PatchMetadataActions::updateFirstNamed (juce::ValueTree list, const juce::String& name, const juce::Identifier& key, const juce::var& value)
{
    // Only the first matching child changes; with no match the list is left untouched.
    auto child = list.getChildWithProperty (nameID, name);

    if (child.isValid())
        setOrRemove (child, key, value);
}

void PatchMetadataActions::updateIfNamed (juce::ValueTree tree, const juce::String& name, const juce::Identifier& key, const juce::var& value)
{
    // The tree is a shared handle, so setting a property on this copy changes the caller's tree.
    if (tree.isValid() && tree[nameID].toString() == name)
        setOrRemove (tree, key, value);
}

juce::String PatchMetadataActions::acceptableCollectionName (const juce::String& typed)
{
    const auto name = typed.trim();

    // The comparison is made after trimming and keeps case: "  Pads " comes back as "Pads".
    if (name.isEmpty() || name == noFilterID.toString() || name == InitID.toString() || name == "NO TAG")
        return {};

    return name;
}
