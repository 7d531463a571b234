#pragma once

#include "patchlibrary/VOReze_UniversalPatchManager.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

/** The writing half of the browser's Save and Quick Save, without any display: which file a
    name goes to, the patch built from the save form, and the write with everything that
    follows a successful one. The browser shell asks the questions and shows the alerts.

    A name never leaves its folder: it must already be a legal file name (the caller shows
    the alert otherwise). A patch is written to a temporary file that then replaces the
    target, and nothing in memory changes unless that succeeded. Message thread only.
*/
class PatchSaveActions
{
public:
    explicit PatchSaveActions (VOReze_UniversalPatchManager& manager);

    /** What a check or a save found. */
    enum class Problem
    {
        none,
        invalidName, // empty after trimming, or not a legal file name as typed
        fileNotFound, // quick save without a current file, or the file is gone
        notThisPatch, // quick save of a file that no longer holds the current patch
        nameMismatch, // quick save with a form name other than the current patch's
        nameInOtherFile, // another library entry already has this name, in another file
        writeFailed // the file could not be written; nothing changed
    };

    /** The file a patch of this name is saved to in the folder, or a default File when the
        name is empty after trimming or would change as a file name ("a/b", "..", "x:y"). */
    static juce::File fileForName (const juce::File& folder, const juce::String& name);

    /** The patch name a chosen file stands for: its file name without a trailing ".xml" (in
        any case); other extensions stay part of the name. */
    static juce::String nameFromChosenFile (const juce::File& chosen);

    /** The patch a save writes: the template, the form's non-empty fields with the tags
        joined, `alpha` kept only on a quick save, the current parameter values. */
    juce::ValueTree buildPatch (const juce::ValueTree& form, bool isQuickSave) const;

    /** Why a quick save of this form cannot go ahead; `none` when it can. */
    Problem checkQuickSave (const juce::ValueTree& form) const;

    /** The library entry, other than one for `target` itself, that already carries `name`;
        invalid when there is none. */
    juce::ValueTree findEntryInOtherFile (const juce::String& name, const juce::File& target) const;

    /** Writes the form's patch to `target` (a quick save with the favourite and rank the
        file holds) and, only when that succeeded, makes it the current patch, replaces its
        library entry, selects it, stores the library and tells listeners `patchOverwritten`
        when the current file itself was rewritten. On `writeFailed`, `whyNotWritten` (when
        given) gets the system's reason. */
    Problem save (const juce::ValueTree& form, const juce::File& target, bool isQuickSave, juce::String* whyNotWritten = nullptr);

    /** The current patch file of a quick save: the file the current patch came from or was
        saved to, inside the patch folders or not, while it still holds that patch; a default
        File otherwise, so that no other file is ever overwritten. */
    juce::File currentFile() const;

private:
    VOReze_UniversalPatchManager& manager;
};
