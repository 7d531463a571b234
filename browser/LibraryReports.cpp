#include "browser/LibraryReports.h"

#include "patchlibrary/PatchFileReader.h"
#include "patchlibrary/RegularFile.h"

#include <algorithm>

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

juce::String withPaths (juce::String message, const std::vector<juce::File>& folders)
{
    for (const auto& folder : folders)
        message += "\n" + folder.getFullPathName();

    return message;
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

juce::String nameListByFolder (const std::vector<juce::File>& files, int maxNames)
{
    std::vector<std::pair<juce::File, juce::StringArray>> folders;
    int count = 0;

    for (const auto& file : files)
    {
        if (maxNames >= 0 && count == maxNames)
            break;

        const auto folder = file.getParentDirectory();
        auto group = std::find_if (folders.begin(), folders.end(), [&folder] (const auto& f)
                                   { return f.first == folder; });

        if (group == folders.end())
            group = folders.insert (folders.end(), { folder, {} });

        group->second.add (shownNameOf (file));
        ++count;
    }

    juce::StringArray lines;

    for (const auto& [folder, names] : folders)
        lines.add ("In " + shownName (folder.getFullPathName(), longestShownPath) + ": " + names.joinIntoString (", "));

    if (maxNames >= 0 && (int) files.size() > maxNames)
        lines.add ("...");

    return lines.joinIntoString ("\n");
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

bool contains (const std::vector<juce::File>& files, const juce::File& file)
{
    return std::find (files.begin(), files.end(), file) != files.end();
}
} // namespace

InvalidFiles sortInvalidFiles (const std::vector<juce::File>& invalid,
                               const std::vector<juce::File>& damaged,
                               const juce::File& userFolder)
{
    InvalidFiles sorted;

    for (const auto& file : invalid)
    {
        if (! contains (damaged, file))
            sorted.notPatches.push_back (file);
        else if (! mayMoveToTrash (file, userFolder))
            sorted.damagedElsewhere.push_back (file);
        else if (const auto real = realFileOf (file); ! contains (sorted.offered, real))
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

juce::String notOfferedMessage (const InvalidFiles& files)
{
    juce::StringArray parts;

    if (! files.damagedElsewhere.empty())
        parts.add (juce::String ((int) files.damagedElsewhere.size()) + " invalid patch(es) detected outside the User folder.\n\n"
                   + nameListByFolder (files.damagedElsewhere));

    if (! files.notPatches.empty())
        parts.add (juce::String ((int) files.notPatches.size()) + " file(s) are not patches of this instrument and are left as they are.\n\n"
                   + nameListByFolder (files.notPatches));

    return parts.joinIntoString ("\n\n");
}

juce::String indexedInPartMessage (const std::vector<juce::File>& folders)
{
    const auto one = folders.size() == 1;
    const auto message = withPaths (one ? "This folder holds too many files to be read at once, so only part of it was indexed:"
                                        : "These folders hold too many files to be read at once, so only part of each was indexed:",
                                    folders);

    return message + "\nEach Refresh, and each start of the plug-in, indexes more of " + (one ? "it." : "them.");
}

juce::String notIndexedMessage (const std::vector<juce::File>& folders, int bound)
{
    const auto one = folders.size() == 1;
    const auto message = juce::String (one ? "This folder holds" : "These folders hold") + " more than " + grouped (bound)
        + " files and folders directly inside " + (one ? "it" : "each") + ", too many to be read, so "
        + (one ? "it was left out of the index and its" : "they were left out of the index and their") + " patches are not listed:";

    return withPaths (message, folders);
}

juce::String fileCountMessage (int counted, bool cutShort, int bound)
{
    if (! cutShort)
        return juce::String (counted);

    return "More than " + grouped (bound) + " files and folders: counting stopped there.\n" + juce::String (counted)
        + " compatible file(s) among those counted.";
}

juce::String trashFailedMessage (const std::vector<juce::File>& notMoved)
{
    auto message = juce::String ((int) notMoved.size()) + " file(s) could not be moved to the trash and stay where they are:\n";

    for (const auto& file : notMoved)
        message += "\n" + file.getFullPathName();

    return message;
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
