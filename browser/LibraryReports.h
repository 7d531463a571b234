#pragma once

#include "patchlibrary/VOReze_UPB_MDL_Manager.h"

#include <juce_core/juce_core.h>

#include <functional>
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
    and only a path far longer than a patch folder's usual one is shortened, unless the report
    must shorten it further to fit its alert (see Fits). */
constexpr int longestShownName = 40;
constexpr int longestShownPath = 120;
constexpr int shortestShownPath = 32;

/** File names without extension (see shownName), separated by ", "; after `maxNames` names
    ", ..." ends the list (a negative maximum lists them all). */
juce::String nameList (const std::vector<juce::File>& files, int maxNames = 11);

/** How much of its files and folders a report names. */
struct Detail
{
    int namesPerFolder = 11; // 0: the number of its files alone
    int folders = 11; // one at least
    int pathChars = longestShownPath;
};

/** Whether a report's text fits its alert whole at the alert's normal text size (see
    VOReze_UPB_AlertManager::fitsWhole). A report given one names fewer files and folders, and
    then shortens the folders' paths, until its text fits; should not even one folder with the
    number of its files fit, the alert makes the text smaller. Without one, a report names as
    much as the richest Detail does. */
using Fits = std::function<bool (const juce::String& message)>;

/** The files by folder, a line "In <folder's full path>: <names>" for each folder in the order
    its first file comes, each naming at most `namesPerFolder` of its files and then how many
    more it holds; after `folders` folders a line says how many files more are in how many
    other folders. */
juce::String nameListByFolder (const std::vector<juce::File>& files, const Detail& detail = {});

juce::String duplicatesMessage (const std::vector<juce::File>& duplicates);

/** A refresh's invalid files as its report names them. */
struct InvalidFiles
{
    std::vector<juce::File> offered; // damaged patches of ours inside the User folder, by their real paths
    std::vector<juce::File> damagedElsewhere; // damaged patches of ours in any other folder
    std::vector<juce::File> notPatches; // every other file: never ours to trash
    std::vector<juce::File> tooLarge; // files past the reader's size bound, ours or not: never read, never offered
};

/** Sorts the invalid files (`damaged` those of them the scan read as damaged patches of ours)
    as the report names them. Offered for the trash is a damaged patch of ours whose real path,
    links resolved, lies inside the User folder's (see mayMoveToTrash); each file once.
    Reads each damaged file: a Refresh's task runs it, and `stopped`, when given, is asked
    before each file; once it answers true the files not yet sorted are left out. */
InvalidFiles sortInvalidFiles (const std::vector<juce::File>& invalid,
                               const std::vector<juce::File>& damaged,
                               const juce::File& userFolder,
                               const std::function<bool()>& stopped = {});

/** Whether the file may go to the trash now: a regular file whose real path lies inside the
    User folder's and that reads as a damaged patch of this instrument, cut short ones among
    them (PatchFile::judgeFile).
    Asked again at the answer, as the file may have changed since the refresh read it. */
bool mayMoveToTrash (const juce::File& file, const juce::File& userFolder);

/** The question whether to move the offered files to the trash, naming at most 11. */
juce::String invalidMessage (const std::vector<juce::File>& offered);

/** The reports, each with an OK alone, of the invalid files not offered, one a kind (damaged
    patches of ours outside the User folder, files too large to be read, files that are not
    patches of ours), each naming its files by folder as far as it fits; none when there are
    no such files. */
juce::StringArray notOfferedMessages (const InvalidFiles& files, const Fits& fits = {});

/** That these patch folders were indexed only in part, each named by its full path as far as
    it fits, because each holds too many files to be read at once; and that the rest follows. */
juce::String indexedInPartMessage (const std::vector<juce::File>& folders, const Fits& fits = {});

/** That these folders were left out of the index, each named by its full path as far as it
    fits, because each holds more than `bound` entries directly inside it. */
juce::String notIndexedMessage (const std::vector<juce::File>& folders, int bound, const Fits& fits = {});

/** The answer of "No. of Files": the count, or, for a count stopped at its bound of entries
    met, that the folder holds more than that many and how many of those counted are patch files. */
juce::String fileCountMessage (int counted, bool cutShort, int bound);

/** The report of files the trash refused, named by folder as far as it fits, then on lines of
    their own the trash's reasons (see trashReasonLine), each once in the order met, as many as
    the folders the report could name and the last one followed by how many others there are;
    empty reasons are left out. The reasons never make the report name fewer files: with them
    the alert may make its text smaller. */
juce::String trashFailedMessage (const std::vector<juce::File>& notMoved, const Fits& fits = {},
                                 const juce::StringArray& reasons = {});

/** A reason names a folder and says what the system said about it: shortened, both ends stay. */
constexpr int longestShownReason = 160;

/** "Reason: " and the system's reason a file could not be written or moved on one line,
    shortened as shownName does to at most `longestShownReason` characters; empty without a
    reason. */
juce::String reasonLine (const juce::String& reason);

/** reasonLine of the trash's reason. */
juce::String trashReasonLine (const juce::String& reason);

/** Why the library entry of this name has no own file to load, show, change or trash now
    ("its folder cannot be read ...", "its file cannot be found", "its file does not hold this
    patch"), naming the folder or the file; empty when it has one (see locatePatchFile). */
juce::String whyNoOwnFile (const VOReze_UPB_MDL_Manager& library, const juce::String& name);

/** Why selecting the library entry of this name would not load it now (see
    VOReze_UPB_MDL_Manager::whyCannotLoad), naming the folder or the file; empty when it loads. */
juce::String whyCannotLoad (const VOReze_UPB_MDL_Manager& library, const juce::String& name);
} // namespace LibraryReports
