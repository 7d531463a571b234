#include "browser/LibraryReports.h"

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

juce::String nameList (const std::vector<juce::File>& files, int maxNames)
{
    juce::String list;
    int count = 0;

    for (const auto& file : files)
    {
        if (maxNames >= 0 && count == maxNames)
        {
            list << "...";
            break;
        }

        list << file.getFileNameWithoutExtension() << ", ";
        ++count;
    }

    return list;
}

juce::String duplicatesMessage (const std::vector<juce::File>& duplicates)
{
    return juce::String ((int) duplicates.size()) + " duplicate patch(es) detected.\nOnly one version of these patches will be available.\n\n"
        + nameList (duplicates);
}

std::vector<juce::File> trashableInvalidFiles (const std::vector<juce::File>& invalid, const juce::File& userFolder)
{
    std::vector<juce::File> trashable;

    if (userFolder == juce::File() || ! userFolder.isDirectory())
        return trashable;

    for (const auto& file : invalid)
        if (file.isAChildOf (userFolder) && file.existsAsFile())
            trashable.push_back (file);

    return trashable;
}

juce::String invalidMessage (const std::vector<juce::File>& invalid, const std::vector<juce::File>& trashable)
{
    const auto count = juce::String ((int) invalid.size()) + " invalid patch(es) detected.\n";

    if (trashable.empty())
        return count + "\n" + nameList (invalid);

    auto message = count + "Would you like to move these files to trash?\n\n" + nameList (trashable, -1);

    if (trashable.size() < invalid.size())
        message << "\n(Only files in the User folder are moved.)";

    return message;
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
