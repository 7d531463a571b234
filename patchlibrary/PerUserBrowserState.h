#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

/** The browser's two state trees.

    `UPB_Props` belongs to the user and is stored in props.xml: the patch directories in use,
    the 128 program-change slots, the AND/OR filter states, two confirmation switches, the
    patch sort and the last save folder. `GUIProperties` belongs to one plug-in instance and
    lives only in memory, so that the browser finds its panels, search text, selections and
    save form again when the editor is reopened.

    Both are plain value trees; whoever owns them shares them through a shared pointer.
    Message thread only: the audio thread must never read these trees.
*/
namespace PerUserBrowserState
{
namespace IDs
{
inline const juce::Identifier UPB_Props { "UPB_Props" };
inline const juce::Identifier GlobalDirectoryList { "GlobalDirectoryList" };
inline const juce::Identifier ProgChangeSlots { "ProgChangeSlots" };
inline const juce::Identifier assigned_patch { "assigned_patch" };
inline const juce::Identifier path { "path" };
inline const juce::Identifier AndOrStates { "AndOrStates" };
inline const juce::Identifier typeAndFilterState { "typeAndFilterState" };
inline const juce::Identifier timbreAndFilterState { "timbreAndFilterState" };
inline const juce::Identifier QsConfimationState { "QsConfimationState" };
inline const juce::Identifier ProgChangeOverwriteState { "ProgChangeOverwriteState" };
inline const juce::Identifier state { "state" };
inline const juce::Identifier PatchSortState { "PatchSortState" };
inline const juce::Identifier id { "id" };
inline const juce::Identifier LastDirectorySaved { "LastDirectorySaved" };

inline const juce::Identifier GUIProperties { "GUIProperties" };
inline const juce::Identifier addCollectionVisible { "addCollectionVisible" };
inline const juce::Identifier saveMenuVisible { "saveMenuVisible" };
inline const juce::Identifier searchBarText { "searchBarText" };
inline const juce::Identifier showProgChange { "showProgChange" };
inline const juce::Identifier colLBState { "colLBState" };
inline const juce::Identifier catLBState { "catLBState" };
inline const juce::Identifier typLBState { "typLBState" };
inline const juce::Identifier timLBState { "timLBState" };
inline const juce::Identifier patchLBState { "patchLBState" };
inline const juce::Identifier IVT_State { "IVT_State" };
} // namespace IDs

/** Number of program-change slots, one per MIDI program. */
constexpr int numProgramSlots = 128;

/** The `assigned_patch` of a slot that holds no patch. */
inline const juce::String emptySlotName { "Empty" };

/** The sort the patch column starts with ("Alpha Patches"). */
constexpr int defaultPatchSortId = 4;

/** A fresh user's `UPB_Props`. The directory list is the default list (Factory, then User);
    the last save folder is the User directory, or empty when the list has no second entry. */
juce::ValueTree createDefaults (const juce::Array<juce::File>& defaultDirectories);

/** A `GlobalDirectoryList` with `Dir0`, `Dir1`, ... holding the directories' full paths. */
juce::ValueTree createDirectoryList (const juce::Array<juce::File>& directories);

/** The index n of a `GlobalDirectoryList` property named Dir<n>, or -1 for any other name. */
int directoryIndex (const juce::Identifier& name);

/** The `GlobalDirectoryList` property that holds entry n. */
juce::Identifier directoryProperty (int index);

/** Replaces the `GlobalDirectoryList` of a `UPB_Props` by one built from the directories
    in use, appended as the last child. */
void refreshDirectoryList (juce::ValueTree& perUserState, const juce::Array<juce::File>& currentDirectories);

/** A deep copy of the `UPB_Props` stored as a direct child of a properties file's root, or
    an invalid tree when there is none. A stored tree replaces the defaults as a whole. */
juce::ValueTree findStored (const juce::ValueTree& propertiesRoot);

/** The sorts the patch column knows (1 to 4). */
constexpr int firstPatchSortId = 1, lastPatchSortId = 4;

/** The `UPB_Props` to use from one read out of a file: the defaults, in their order, with
    every stored value that is of the kind its reader expects taken over (slots by position,
    texts as texts, switches as booleans, a known sort). Values of another kind and children
    the browser does not know are dropped, and what the stored tree lacks keeps its default. */
juce::ValueTree sanitiseStored (const juce::ValueTree& stored, const juce::Array<juce::File>& defaultDirectories);

/** The directories to use after a restart: Factory and User from the defaults, followed by
    the extra directories of a stored `GlobalDirectoryList` that are absolute paths, in their
    stored order and without repeats. A folder that is away at this start (a drive not
    mounted) stays listed; other texts (relative, empty, not text) are dropped. */
juce::Array<juce::File> restoreDirectories (const juce::ValueTree& perUserState,
                                            const juce::Array<juce::File>& defaultDirectories);

/** The patch name assigned to a program number (0..127), looked up by position in
    `ProgChangeSlots`. Empty when the program number is out of range, the slot is missing,
    holds "Empty" or holds no text. */
juce::String getAssignedPatch (const juce::ValueTree& perUserState, int programNumber);

/** The folder the save panel offers: the stored `LastDirectorySaved` when it is the absolute
    path of an existing folder, otherwise the default User directory (or none). */
juce::File getLastSaveFolder (const juce::ValueTree& perUserState,
                              const juce::Array<juce::File>& defaultDirectories);

/** The browser's interface state when an instance opens its first browser. */
juce::ValueTree createDefaultGuiProperties();
} // namespace PerUserBrowserState
