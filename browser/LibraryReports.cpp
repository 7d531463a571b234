#include "browser/LibraryReports.h"

#include "patchlibrary/FileSet.h"
#include "patchlibrary/PatchFileReader.h"
#include "patchlibrary/RegularFile.h"

#include <unordered_map>
#include <unordered_set>

namespace LibraryReports
{
namespace
{
/** Grouped in thousands, as a musician reads a large number. */
juce::String grouped (int number)
{
    auto text = juce::String (number);

    for (auto at = text.length() - 3; at > 0; at -= 3)
        text = text.substring (0, at) + "," + text.substring (at);

    return text;
}
} // namespace

juce::String shownName (const juce::String& name, int maxChars)
{
    juce::String flat;
    bool blank = false;

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // Direction marks would reorder the alert's text, zero-width ones hide in it.
        const auto format = (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2060 && c <= 0x206f) || c == 0xfeff;

        if (format)
            continue;

        // Line breaks would split the name over lines, other control characters show as nothing.
        const auto control = c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029;

        if (control || juce::CharacterFunctions::isWhitespace (c))
        {
            blank = true;
            continue;
        }

        if (blank && flat.isNotEmpty())
            flat << ' ';

        blank = false;
        flat << juce::String::charToString (c);
    }

    const juce::String ellipsis { "..." };

    if (flat.length() <= maxChars || maxChars <= ellipsis.length())
        return flat.substring (0, juce::jmax (0, maxChars));

    // Both ends tell files apart: a path's folder and file, a name's words and its number.
    const auto kept = maxChars - ellipsis.length();
    return flat.substring (0, kept - kept / 2).trimEnd() + ellipsis + flat.substring (flat.length() - kept / 2).trimStart();
}

namespace
{
juce::String shownNameOf (const juce::File& file)
{
    const auto name = shownName (file.getFileNameWithoutExtension(), longestShownName);

    // A name of nothing but blanks and control characters still needs something to show.
    return name.isNotEmpty() ? name : shownName (file.getFileName(), longestShownName);
}
} // namespace

juce::String nameList (const std::vector<juce::File>& files, int maxNames)
{
    juce::StringArray names;

    for (const auto& file : files)
    {
        if (maxNames >= 0 && names.size() == maxNames)
        {
            names.add ("...");
            break;
        }

        names.add (shownNameOf (file));
    }

    return names.joinIntoString (", ");
}

namespace
{
/** At most `count` names of the files, then how many more there are; or only how many. */
juce::String namesOf (const std::vector<juce::File>& files, int count)
{
    const auto total = (int) files.size();

    if (count <= 0)
        return juce::String (total) + " file(s)";

    juce::StringArray names;

    for (int i = 0; i < juce::jmin (count, total); ++i)
        names.add (shownNameOf (files[(size_t) i]));

    const auto text = names.joinIntoString (", ");
    return total > count ? text + " and " + juce::String (total - count) + " more" : text;
}

/** Each folder on a line of its own, after `detail.folders` of them how many more there are. */
juce::String folderList (const std::vector<juce::File>& folders, const Detail& detail)
{
    const auto shown = juce::jmin ((int) folders.size(), juce::jmax (1, detail.folders));
    juce::StringArray lines;

    for (int i = 0; i < shown; ++i)
        lines.add (shownName (folders[(size_t) i].getFullPathName(), detail.pathChars));

    if ((int) folders.size() > shown)
        lines.add ("and " + juce::String ((int) folders.size() - shown) + " more folder(s)");

    return lines.joinIntoString ("\n");
}

/** The richest text that fits, from the most a report names down to one folder's count with
    its path short; that last one when nothing fits. */
juce::String fitted (const std::function<juce::String (const Detail&)>& compose, const Fits& fits)
{
    // A name tells more than the rest of a long path: paths are shortened before names go.
    static constexpr Detail details[] = {
        { 11, 11, longestShownPath },
        { 5, 5, longestShownPath },
        { 3, 3, longestShownPath },
        { 2, 2, longestShownPath },
        { 1, 1, longestShownPath },
        { 5, 5, shortestShownPath },
        { 3, 3, shortestShownPath },
        { 2, 2, shortestShownPath },
        { 1, 1, shortestShownPath },
        { 0, 1, longestShownPath },
        { 0, 1, shortestShownPath },
    };

    juce::String text;

    for (const auto& detail : details)
    {
        auto next = compose (detail);

        if (next == text)
            continue;

        text = std::move (next);

        if (fits == nullptr || fits (text))
            break;
    }

    return text;
}
} // namespace

namespace
{
/** A report's files by folder, each folder in the order its first file comes and its files in
    theirs. Grouped once a report: each Detail the report tries then composes its few lines from
    the groups alone, whatever the number of files and folders. */
class FilesByFolder
{
public:
    explicit FilesByFolder (const std::vector<juce::File>& files)
        : total ((int) files.size())
    {
        std::unordered_map<juce::File, size_t, FileHash> groupOf;

        for (const auto& file : files)
        {
            const auto [group, added] = groupOf.try_emplace (file.getParentDirectory(), groups.size());

            if (added)
                groups.push_back ({ group->first, {} });

            groups[group->second].files.push_back (file);
        }
    }

    /** A line "In <folder's full path>: <names>" for each folder shown, then how many files
        more are in how many other folders. */
    juce::String lines (const Detail& detail) const
    {
        const auto shown = juce::jmin ((int) groups.size(), juce::jmax (1, detail.folders));
        juce::StringArray lines;
        int filesShown = 0;

        for (int i = 0; i < shown; ++i)
        {
            const auto& [folder, inFolder] = groups[(size_t) i];
            lines.add ("In " + shownName (folder.getFullPathName(), detail.pathChars) + ": " + namesOf (inFolder, detail.namesPerFolder));
            filesShown += (int) inFolder.size();
        }

        if ((int) groups.size() > shown)
            lines.add ("and " + juce::String (total - filesShown) + " more in " + juce::String ((int) groups.size() - shown) + " other folder(s)");

        return lines.joinIntoString ("\n");
    }

private:
    struct Group
    {
        juce::File folder;
        std::vector<juce::File> files;
    };

    std::vector<Group> groups;
    int total = 0;
};

/** A heading, then the files by folder as far as they fit. */
juce::String fittedByFolder (const juce::String& heading, const std::vector<juce::File>& files, const Fits& fits)
{
    const FilesByFolder byFolder (files);

    return fitted ([&heading, &byFolder] (const Detail& detail)
                   { return heading + byFolder.lines (detail); },
                   fits);
}
} // namespace

juce::String nameListByFolder (const std::vector<juce::File>& files, const Detail& detail)
{
    return FilesByFolder (files).lines (detail);
}

juce::String duplicatesMessage (const std::vector<juce::File>& duplicates)
{
    return juce::String ((int) duplicates.size()) + " duplicate patch(es) detected.\nOnly one version of these patches will be available.\n\n"
        + nameList (duplicates);
}

namespace
{
bool liesInside (const juce::File& realFile, const juce::File& userFolder)
{
    const auto realFolder = realFileOf (userFolder);
    return realFile != juce::File() && realFolder != juce::File() && realFile.isAChildOf (realFolder);
}
} // namespace

InvalidFiles sortInvalidFiles (const std::vector<juce::File>& invalid,
                               const std::vector<juce::File>& damaged,
                               const juce::File& userFolder,
                               const std::function<bool()>& stopped)
{
    InvalidFiles sorted;
    const FileSet isDamaged (damaged.begin(), damaged.end());
    FileSet isOffered;

    for (const auto& file : invalid)
    {
        if (stopped != nullptr && stopped())
            break;

        if (PatchFile::isTooLargeToRead (file))
            sorted.tooLarge.push_back (file);
        else if (isDamaged.count (file) == 0)
            sorted.notPatches.push_back (file);
        else if (! mayMoveToTrash (file, userFolder))
            sorted.damagedElsewhere.push_back (file);
        else if (const auto real = realFileOf (file); isOffered.insert (real).second)
            sorted.offered.push_back (real);
    }

    return sorted;
}

bool mayMoveToTrash (const juce::File& file, const juce::File& userFolder)
{
    // The path is checked before anything is read: a link out of the folder leads anywhere.
    const auto real = realFileOf (file);

    return liesInside (real, userFolder) && isRegularFile (real)
        && PatchFile::judgeFile (real).standing == PatchFile::Standing::damaged;
}

juce::String invalidMessage (const std::vector<juce::File>& offered)
{
    return juce::String ((int) offered.size()) + " invalid patch(es) detected.\nWould you like to move these files to trash?\n\n"
        + nameList (offered);
}

juce::StringArray notOfferedMessages (const InvalidFiles& files, const Fits& fits)
{
    const auto megabytes = juce::String ((int) (PatchFile::maxFileSize / (1024 * 1024)));
    const std::pair<const std::vector<juce::File>*, juce::String> kinds[] = {
        { &files.damagedElsewhere, " invalid patch(es) detected outside the User folder." },
        { &files.tooLarge, " file(s) are larger than " + megabytes + " MB, too large to be read, and are left as they are." },
        { &files.notPatches, " file(s) are not patches of this instrument and are left as they are." },
    };

    // One report a kind: two headings alone would leave a notice no room for a name.
    juce::StringArray messages;

    for (const auto& [list, heading] : kinds)
        if (! list->empty())
            messages.add (fittedByFolder (juce::String ((int) list->size()) + heading + "\n\n", *list, fits));

    return messages;
}

juce::String indexedInPartMessage (const std::vector<juce::File>& folders, const Fits& fits)
{
    const auto one = folders.size() == 1;

    return fitted ([&folders, one] (const Detail& detail)
                   { return juce::String (one ? "This folder holds too many files to be read at once, so only part of it was indexed:"
                                              : "These folders hold too many files to be read at once, so only part of each was indexed:")
                         + "\n" + folderList (folders, detail) + "\nEach Refresh indexes more of "
                         + (one ? "it." : "them."); },
                   fits);
}

juce::String notIndexedMessage (const std::vector<juce::File>& folders, int bound, const Fits& fits)
{
    const auto one = folders.size() == 1;
    const auto message = juce::String (one ? "This folder holds" : "These folders hold") + " more than " + grouped (bound)
        + " files and folders directly inside " + (one ? "it" : "each") + ", too many to be read, so "
        + (one ? "its" : "their") + " patches are not listed:";

    return fitted ([&folders, &message] (const Detail& detail)
                   { return message + "\n" + folderList (folders, detail); },
                   fits);
}

juce::String fileCountMessage (int counted, bool cutShort, int bound)
{
    if (! cutShort)
        return juce::String (counted);

    return "More than " + grouped (bound) + " files and folders: counting stopped there.\n" + juce::String (counted)
        + " compatible file(s) among those counted.";
}

juce::String reasonLine (const juce::String& reason)
{
    const auto shown = shownName (reason, longestShownReason);
    return shown.isEmpty() ? juce::String() : "Reason: " + shown;
}

juce::String trashReasonLine (const juce::String& reason)
{
    return reasonLine (reason);
}

juce::String trashFailedMessage (const std::vector<juce::File>& notMoved, const Fits& fits, const juce::StringArray& reasons)
{
    const FilesByFolder byFolder (notMoved);
    const auto heading = juce::String ((int) notMoved.size()) + " file(s) could not be moved to the trash and stay where they are:\n\n";
    Detail named;

    auto text = fitted ([&heading, &byFolder, &named] (const Detail& detail)
                        {
                            named = detail;
                            return heading + byFolder.lines (detail); },
                        fits);

    // A full disk gives every file the same reason: it is said once.
    juce::StringArray distinct;
    std::unordered_set<juce::String> met;

    for (const auto& reason : reasons)
        if (reason.isNotEmpty() && met.insert (reason).second)
            distinct.add (reason);

    if (distinct.isEmpty())
        return text;

    // The reasons come on top of the files named as far as they fit alone: the alert makes its
    // text smaller for them rather than name fewer files.
    const auto shown = juce::jmin (distinct.size(), juce::jmax (1, named.folders));

    for (int i = 0; i < shown; ++i)
        text += "\n" + trashReasonLine (distinct[i]);

    if (distinct.size() > shown)
        text << " (and " << juce::String (distinct.size() - shown) << " other reason(s))";

    return text;
}

namespace
{
juce::String describe (const VOReze_UPB_MDL_Manager::NoOwnFile& why)
{
    if (why.reason.isEmpty() || why.place == juce::File())
        return why.reason;

    return why.reason + "\n" + why.place.getFullPathName();
}
} // namespace

juce::String whyNoOwnFile (const VOReze_UPB_MDL_Manager& library, const juce::String& name)
{
    return describe (library.whyNoOwnFile (name));
}

juce::String whyCannotLoad (const VOReze_UPB_MDL_Manager& library, const juce::String& name)
{
    return describe (library.whyCannotLoad (name));
}
} // namespace LibraryReports
