#include "patchlibrary/CollectionTransfer.h"

#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "patchlibrary/PatchWriteBatch.h"
#include "patchlibrary/RegularFile.h"
#include "patchlibrary/ZD_GzipHandler.h"

#include <unordered_map>
#include <utility>

namespace CollectionTransfer
{
namespace
{
using ErrorFlag = VOReze_UPB_MDL_Manager::ErrorFlag;

bool stopAsked (const Watch& watch)
{
    return watch.shouldStop != nullptr && watch.shouldStop();
}

void tell (const Watch& watch, int done, int count)
{
    if (watch.progress != nullptr)
        watch.progress ((double) done / (double) juce::jmax (1, count));
}

void reach (const Watch& watch, int place)
{
    if (watch.reaching != nullptr)
        watch.reaching (place);
}

/** A name for the patch's file in the User directory that no file or link has, nor a patch
    this import already staged (an existing file, indexed or not, is never replaced): the
    patch's name, else with a number beside it. A default file for a name that would lead
    outside the folder. */
juce::File freeTarget (const juce::File& userDirectory, const juce::String& fileName, const Names& taken)
{
    // Built by hand: the framework resolves a child name starting with '~' to a home folder.
    const auto folder = userDirectory.getFullPathName() + juce::File::getSeparatorString();
    juce::File target (folder + fileName + PatchFile::fileExtension);

    for (int suffix = 2; target.exists() || target.isSymbolicLink() || taken.count (target.getFullPathName()) > 0; ++suffix)
        target = juce::File (folder + fileName + " (" + juce::String (suffix) + ")" + PatchFile::fileExtension);

    return target.getParentDirectory() == userDirectory ? target : juce::File();
}
} // namespace

ImportStart beginImport (const VOReze_UPB_MDL_Manager& library, const juce::File& file)
{
    ImportStart start;
    start.file = file;
    start.userDirectory = library.getUserDirectory();
    start.names.reserve ((size_t) library.libraryTree.getNumChildren());

    for (const auto& entry : library.libraryTree)
    {
        start.names.insert (entry[nameID].toString());
        start.collections.insert (entry[collectionID].toString());
    }

    return start;
}

Imported runImport (const ImportStart& start, const Watch& watch)
{
    Imported result;
    const auto collection = ZD_GzipHandler::getValueTreeFromFile (start.file);
    result.instrument = collection[instrumentID].toString();
    result.name = collection[nameID].toString();

    if (! collection.hasType (VOReze_UPB_MDL_Manager::FileID))
        result.flag = ErrorFlag::CorruptFile;
    else if (result.instrument != PatchFile::instrumentName)
        result.flag = ErrorFlag::WrongInstrument;
    else if (start.collections.count (result.name) > 0)
        result.flag = ErrorFlag::CollectionExists;
    else if (start.userDirectory == juce::File())
        result.flag = ErrorFlag::NoUserDirectory;

    if (result.flag != ErrorFlag::NoError)
        return result;

    Names importedNames, takenTargets;
    // Synced to the disk in a few steps, not once a file; what is staged when the job stops is
    // still put in place, so a stopped import keeps every patch it took.
    PatchWriteBatch batch;
    const auto count = collection.getNumChildren();

    for (int i = 0; i < count; ++i)
    {
        reach (watch, i);
        const auto patch = collection.getChild (i);
        const auto name = patch.getChildWithName (metaDataID)[nameID].toString();
        // The text is built once: whether it can be written is whether it can be built.
        const auto xml = patch.hasType (PatchFile::patchID) && PatchFile::judge (patch) == PatchFile::Standing::usable
            ? PatchFile::createXml (patch)
            : nullptr;
        const auto fileName = PatchFile::legalFileName (name);

        if (xml == nullptr)
        {
            ++result.invalid;
        }
        // Two patches of one file with the same name would index only the first anyway.
        else if (start.names.count (name) > 0 || importedNames.count (name) > 0)
        {
            ++result.duplicates;
        }
        else if (const auto target = fileName.isEmpty() ? juce::File() : freeTarget (start.userDirectory, fileName, takenTargets); target == juce::File())
        {
            ++result.invalid;
        }
        else
        {
            juce::MemoryOutputStream text;
            xml->writeTo (text);
            batch.add (text.getData(), text.getDataSize(), target);
            importedNames.insert (name);
            takenTargets.insert (target.getFullPathName());
        }

        tell (watch, i + 1, count);

        if (i + 1 < count && stopAsked (watch))
        {
            result.stopped = true;
            break;
        }
    }

    batch.commit();
    bool anyWriteFailed = false;

    for (const auto& written : batch.getResults())
    {
        if (written.state == PatchWriteBatch::Result::State::written)
            ++result.imported;
        else if (std::exchange (anyWriteFailed, true) == false)
            result.whyNotWritten = written.whyNot;
    }

    result.flag = anyWriteFailed ? ErrorFlag::ImportFailed : ErrorFlag::NoError;
    return result;
}

ExportStart beginExport (const VOReze_UPB_MDL_Manager& library, const juce::String& collection, const juce::File& target)
{
    ExportStart start;
    start.target = target;
    // Each name finds the first entry of its name, as a look-up of the index by name does.
    std::unordered_map<juce::String, juce::String, NameHash> firstPathOf;
    firstPathOf.reserve ((size_t) library.libraryTree.getNumChildren());

    for (const auto& entry : library.libraryTree)
    {
        const auto name = entry[nameID].toString();
        firstPathOf.emplace (name, entry[pathID].toString());

        if (entry[collectionID].toString() == collection)
            start.members.emplace_back (name, juce::String());
    }

    for (auto& [name, path] : start.members)
        path = firstPathOf[name];

    return start;
}

Exported runExport (const ExportStart& start, const Watch& watch)
{
    Exported result;
    juce::ValueTree collection { VOReze_UPB_MDL_Manager::FileID };
    collection.setProperty (nameID, start.target.getFileNameWithoutExtension(), nullptr);
    collection.setProperty (instrumentID, PatchFile::instrumentName, nullptr);
    const auto count = (int) start.members.size();

    for (int i = 0; i < count; ++i)
    {
        reach (watch, i);
        const auto& [name, path] = start.members[(size_t) i];
        // Its own file wherever a save put it, as Delete and rename find it; a file that holds
        // another patch (a damaged library naming some other file of the user's) is not it. No
        // pipe or device named like a patch is opened.
        const auto file = PatchFile::fileFromStoredPath (path);
        const auto patch = name.isNotEmpty() && isRegularFile (file) ? PatchFile::readFile (file) : juce::ValueTree();

        if (PatchFile::isPatchNamed (patch, name))
        {
            collection.appendChild (patch, nullptr);
            ++result.packed;
        }
        else
        {
            result.leftOut.add (name);
        }

        tell (watch, i + 1, count);

        if (stopAsked (watch))
        {
            result.stopped = true;
            return result;
        }
    }

    result.written = ZD_GzipHandler::writeValueTreeToFile (collection, start.target, &result.whyNotWritten);
    return result;
}
} // namespace CollectionTransfer
