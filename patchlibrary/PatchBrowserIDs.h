/*
 * Each name is an inline constant, so every file that includes this header shares one Identifier
 * per text; the patch reader's judge and beginsAsOurPatch test files against these.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <array>

// Property and child names of patch files, the metadata library and the browser's per-user
// state. Existing files on users' disks use exactly these texts, misspellings included
// ("QsConfimationState"), so they must never be corrected.
inline const juce::Identifier noFilterID { "ALL" };
inline const juce::Identifier pathID { "path" };
// judge calls a patch usable only when its metadata holds name, author, collection, notes,
// category, favourite, instrument, types and timbres, with collection not empty.
inline const juce::Identifier nameID { "name" };
inline const juce::Identifier authorID { "author" };
inline const juce::Identifier collectionID { "collection" };
inline const juce::Identifier notesID { "notes" };
inline const juce::Identifier categoryID { "category" };
inline const juce::Identifier typesID { "types" };
inline const juce::Identifier timbresID { "timbres" };
inline const juce::Identifier favID { "favourite" };
// Compared exactly with instrumentName: an incomplete file that matches is judged damaged, one
// that does not is judged not ours.
inline const juce::Identifier instrumentID { "instrument" };
inline const juce::Identifier selectedID { "selected" };
inline const juce::Identifier multidragID { "multidrag" };
inline const juce::Identifier InitID { "Init" };
inline const juce::Identifier alphaID { "alpha" };
inline const juce::Identifier colOrderID { "colOrder" };
// beginsAsOurPatch stops at the root's first child of this type, so a file cut short can still be
// recognised from its beginning.
inline const juce::Identifier metaDataID { "metadata" };
// judge also requires a child of this type before it calls a patch usable.
inline const juce::Identifier paramDataID { "parameter_data" };
inline const juce::Identifier macroDataID { "macro_data" };
inline const juce::Identifier assignedPatchID { "assigned_patch" };
inline const juce::Identifier macroLabel1ID { "macro_label1" };
inline const juce::Identifier macroLabel2ID { "macro_label2" };
inline const juce::Identifier macroLabel3ID { "macro_label3" };
inline const juce::Identifier macroLabel4ID { "macro_label4" };
// Indexed from zero, so macroLabelID[0] is macro_label1 and macroLabelID[3] is macro_label4.
inline const std::array<juce::Identifier, 4> macroLabelID { macroLabel1ID, macroLabel2ID, macroLabel3ID, macroLabel4ID };
inline const juce::Identifier UPBPropsID { "UPB_Props" };
inline const juce::Identifier programChangeID { "ProgChangeSlots" };
inline const juce::Identifier andOrStateID { "AndOrStates" };
inline const juce::Identifier qsConfirmationStateID { "QsConfimationState" };
inline const juce::Identifier progChangeOverwriteStateID { "ProgChangeOverwriteState" };
inline const juce::Identifier patchSortStateID { "PatchSortState" };
inline const juce::Identifier lastDirectorySavedID { "LastDirectorySaved" };
inline const juce::Identifier GlobalDirectoryListStateID { "GlobalDirectoryList" };
inline const juce::Identifier MetadataLibraryID { "MD_LIB" };
inline const juce::Identifier MdlChildID { "Patch" };
