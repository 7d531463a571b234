#pragma once

#include "patchlibrary/VOReze_UPB_MDL_Manager.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The texts with which the library panel reports a refresh's duplicate and invalid patch
    files (counts are always the full numbers of files), and why a patch's file cannot be used. */
namespace LibraryReports
{
/** A file's name or path as an alert shows it, on one line and short enough to leave the
    alert's question readable: each run of blanks, line breaks and other control characters
    becomes one space, invisible format characters (direction marks, zero-width spaces) are
    dropped, and a text still longer than `maxChars` characters keeps its beginning and its end
    around "...". */
juce::String shownName (const juce::String& name, int maxChars);

/** The longest name and folder path shownName leaves in a list: a name takes a line at most,
    and only a path far longer than a patch folder's usual one is shortened. */
constexpr int longestShownName = 40;
constexpr int longestShownPath = 120;

/** File names without extension (see shownName), separated by ", "; after `maxNames` names
    ", ..." ends the list (a negative maximum lists them all). */
juce::String nameList (const std::vector<juce::File>& files, int maxNames = 11);

/** nameList grouped by folder, a line "In <folder's full path>: <names>" for each folder in
    the order its first file comes; after `maxNames` names a line "..." ends the list. */
juce::String nameListByFolder (const std::vector<juce::File>& files, int maxNames = 11);

juce::String duplicatesMessage (const std::vector<juce::File>& duplicates);

/** A refresh's invalid files as its report names them. */
struct InvalidFiles
{
    std::vector<juce::File> offered; // damaged patches of ours inside the User folder, by their real paths
    std::vector<juce::File> damagedElsewhere; // damaged patches of ours in any other folder
    std::vector<juce::File> notPatches; // every other file: never ours to trash
};

/** Sorts the invalid files (`damaged` those of them the scan read as damaged patches of ours)
    as the report names them. Offered for the trash is a damaged patch of ours whose real path,
    links resolved, lies inside the User folder's (see mayMoveToTrash); each file once. */
InvalidFiles sortInvalidFiles (const std::vector<juce::File>& invalid,
                               const std::vector<juce::File>& damaged,
                               const juce::File& userFolder);

/** Whether the file may go to the trash now: a regular file whose real path lies inside the
    User folder's and that reads as a damaged patch of this instrument, cut short ones among
    them (PatchFile::judgeFile).
    Asked again at the answer, as the file may have changed since the refresh read it. */
bool mayMoveToTrash (const juce::File& file, const juce::File& userFolder);

/** The question whether to move the offered files to the trash, naming at most 11. */
juce::String invalidMessage (const std::vector<juce::File>& offered);

/** The report, with an OK alone, of the invalid files not offered, named by folder; empty when
    there are none. */
juce::String notOfferedMessage (const InvalidFiles& files);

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
