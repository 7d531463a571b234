#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

/** The display-free half of marking a favourite, ranking a patch and checking a new
    collection name (the rename itself is the patch manager's CollectionRename).

    A patch file is only ever rewritten in place (its own path, through a temporary file) and
    only when it reads as a patch; memory follows only after the file did.
*/
class PatchMetadataActions
{
public:
    /** Sets (or, with a void value, removes) one `metadata` property in the patch file at
        `path`. Nothing is written when no regular file is there or it does not read as a
        patch.
        @param whyNotWritten  when given, set to the system's reason when the file holds a
                              patch but could not be written (a full disk); left as it is
                              otherwise
        @returns the patch's name from the file, empty when the file was not changed */
    static juce::String rewritePatchFile (const juce::String& path, const juce::Identifier& key, const juce::var& value,
                                          juce::String* whyNotWritten = nullptr);

    /** Sets or removes the property on the first child of `list` whose `name` is `name`. */
    static void updateFirstNamed (juce::ValueTree list, const juce::String& name, const juce::Identifier& key, const juce::var& value);

    /** Sets or removes the property on `tree` itself, only when its `name` is `name`. */
    static void updateIfNamed (juce::ValueTree tree, const juce::String& name, const juce::Identifier& key, const juce::var& value);

    /** A collection name the rename may use: trimmed, not empty and not one of the names the
        browser reserves ("ALL", "Init", "NO TAG"); empty when refused. */
    static juce::String acceptableCollectionName (const juce::String& typed);
};
