#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

class VOReze_UPB_MDL_Manager;

/** Collection files: the patches of one collection in a single compressed value tree, root
    `ZANDREL_COLLECTION` with `name` (the export file's base name) and `instrument`, then one
    whole `patch` tree per patch. Written with the extension ".VlZDCol"; ".cpt2" files hold
    the same and are read too. Importing and exporting them is CollectionTransfer's.
*/
namespace CollectionFile
{
/** ".VlZDCol": a dot, the product's four-character code and "Col". */
juce::String getExtension();

/** The patterns the import dialog offers: "*.VlZDCol;*.cpt2". */
juce::String getImportPatterns();

/** The file an export writes for the file chosen in the save dialog: the chosen name without
    its extension, with the collection extension, in the chosen folder. A default (empty) file
    when the dialog was cancelled or the name is empty. */
juce::File getExportFileFor (const juce::File& chosen);

/** The patch files of a collection, in the order of the index the browser shows: the own
    file (see VOReze_UPB_MDL_Manager::locatePatchFile) of every entry whose `collection`
    matches exactly, wherever it lies. The names of the collection's entries without one are
    added to `leftOut` when given. */
juce::Array<juce::File> scanAndStoreCollection (const VOReze_UPB_MDL_Manager& library,
                                                const juce::String& collection,
                                                juce::StringArray* leftOut = nullptr);

/** The collection tree for these patch files; files that do not read as XML are left out. */
juce::ValueTree createCollection (const juce::Array<juce::File>& patchFiles, const juce::String& name);

/** Writes the collection of these patch files to `file`, named after the file, atomically.
    @returns true only when the file holds the collection
*/
[[nodiscard]] bool writeExportFile (const juce::Array<juce::File>& patchFiles, const juce::File& file);
} // namespace CollectionFile
