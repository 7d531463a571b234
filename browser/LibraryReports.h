#pragma once

#include "patchlibrary/VOReze_UPB_MDL_Manager.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The texts with which the library panel reports a refresh's duplicate and invalid patch
    files (counts are always the full numbers of files), and why a patch's file cannot be used. */
namespace LibraryReports
{
/** File names without extension, each followed by ", "; after `maxNames` names "..." ends
    the list (a negative maximum lists them all). */
juce::String nameList (const std::vector<juce::File>& files, int maxNames = 11);

juce::String duplicatesMessage (const std::vector<juce::File>& duplicates);

/** The invalid files the panel may offer to move to the trash: only those inside the user's
    own patch folder, never files of folders the user merely added to the library. */
std::vector<juce::File> trashableInvalidFiles (const std::vector<juce::File>& invalid, const juce::File& userFolder);

/** With files to trash: the question, listing every one of them. Without: the report alone. */
juce::String invalidMessage (const std::vector<juce::File>& invalid, const std::vector<juce::File>& trashable);

/** That these patch folders were indexed only in part, each named by its full path, because
    each holds too many files to be read at once; and that the rest follows. */
juce::String indexedInPartMessage (const std::vector<juce::File>& folders);

/** That these folders were left out of the index, each named by its full path, because each
    holds more than `bound` entries directly inside it. */
juce::String notIndexedMessage (const std::vector<juce::File>& folders, int bound);

/** The answer of "No. of Files": the count, or, for a count stopped at its bound of entries
    met, that the folder holds more than that many and how many of those counted are patch files. */
juce::String fileCountMessage (int counted, bool cutShort, int bound);

/** The report of files the trash refused, each with its full path. */
juce::String trashFailedMessage (const std::vector<juce::File>& notMoved);

/** Why the library entry of this name has no own file to load, show, change or trash now
    ("its folder cannot be read ...", "its file cannot be found", "its file does not hold this
    patch"), naming the folder or the file; empty when it has one (see locatePatchFile). */
juce::String whyNoOwnFile (const VOReze_UPB_MDL_Manager& library, const juce::String& name);

/** Why selecting the library entry of this name would not load it now (see
    VOReze_UPB_MDL_Manager::whyCannotLoad), naming the folder or the file; empty when it loads. */
juce::String whyCannotLoad (const VOReze_UPB_MDL_Manager& library, const juce::String& name);
} // namespace LibraryReports
