#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

/** The display-free half of marking a favourite, ranking a patch and renaming a collection.

    A patch file is only ever rewritten in place (its own path, through a temporary file) and
    only when it reads as a patch; memory follows only after the file did. The collection
    rename runs on a task thread over a copy of the library and writes files only; the
    message thread then applies the copy's changes to the library it shows.
*/
class PatchMetadataActions
{
public:
    /** Sets (or, with a void value, removes) one `metadata` property in the patch file at
        `path`. Nothing is written when no regular file is there or it does not read as a
        patch. @returns the patch's name from the file, empty when the file was not changed */
    static juce::String rewritePatchFile (const juce::String& path, const juce::Identifier& key, const juce::var& value);

    /** Sets or removes the property on the first child of `list` whose `name` is `name`. */
    static void updateFirstNamed (juce::ValueTree list, const juce::String& name, const juce::Identifier& key, const juce::var& value);

    /** Sets or removes the property on `tree` itself, only when its `name` is `name`. */
    static void updateIfNamed (juce::ValueTree tree, const juce::String& name, const juce::Identifier& key, const juce::var& value);

    /** What the rename worker did to its copy of the library. */
    struct RenameResult
    {
        std::vector<juce::String> renamedPaths; // entries whose file now holds the new name, by their `path`
        std::vector<juce::String> failedPaths; // entries whose file could not be rewritten (missing, no patch, write refused)
        bool stopped = false;
    };

    /** Task thread: rewrites the own file of every entry of the library copy whose `collection`
        is `oldName` with `newName`, and gives the entry the new name only when its file took
        it. Stops between entries when asked; `progress` gets (entries done) / (entries). */
    static RenameResult renameCollection (juce::ValueTree libraryCopy,
                                          const juce::String& oldName,
                                          const juce::String& newName,
                                          const std::function<bool()>& shouldStop,
                                          const std::function<void (double)>& progress);

    /** Message thread: gives the new collection name to the entries of the shown library that
        the worker renamed. */
    static void applyRename (juce::ValueTree library, const RenameResult& result, const juce::String& newName);

    /** A collection name the rename may use: trimmed, not empty and not one of the names the
        browser reserves ("ALL", "Init", "NO TAG"); empty when refused. */
    static juce::String acceptableCollectionName (const juce::String& typed);
};
