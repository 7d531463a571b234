#include "patchlibrary/CollectionFile.h"

#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "patchlibrary/VOReze_UPB_MDL_Manager.h"
#include "patchlibrary/ZD_GzipHandler.h"

namespace CollectionFile
{
juce::String getExtension()
{
    // A dot, the product's four-character code 'VlZD' and "Col".
    return ".VlZDCol";
}

juce::String getImportPatterns()
{
    return "*" + getExtension() + ";*.cpt2";
}

juce::File getExportFileFor (const juce::File& chosen)
{
    const auto name = chosen.getFileNameWithoutExtension();
    const auto path = chosen.getFullPathName();
    const auto folder = path.substring (0, juce::jmax (0, path.lastIndexOfChar ('/')));

    if (folder.isEmpty() || name.isEmpty())
        return {};

    return PatchFile::fileFromStoredPath (folder + "/" + name + getExtension());
}

juce::Array<juce::File> scanAndStoreCollection (const VOReze_UPB_MDL_Manager& library,
                                                const juce::String& collection,
                                                juce::StringArray* leftOut)
{
    juce::Array<juce::File> files;

    // The index the browser shows, not the library file: a file that could not be stored (a
    // full disk, something else in its place) holds less, or nothing, of what the user sees.
    for (const auto& entry : library.libraryTree)
    {
        if (entry[collectionID].toString() != collection)
            continue;

        // Its own file wherever a save put it, as Delete and rename find it; a damaged library
        // naming some other file of the user's shares nothing, since that file holds no such patch.
        const auto name = entry[nameID].toString();
        const auto file = library.locatePatchFile (name);

        if (file != juce::File())
            files.add (file);
        else if (leftOut != nullptr)
            leftOut->add (name);
    }

    return files;
}

juce::ValueTree createCollection (const juce::Array<juce::File>& patchFiles, const juce::String& name)
{
    juce::ValueTree collection { VOReze_UPB_MDL_Manager::FileID };
    collection.setProperty (nameID, name, nullptr);
    collection.setProperty (instrumentID, PatchFile::instrumentName, nullptr);

    for (const auto& file : patchFiles)
    {
        auto patch = PatchFile::readFile (file);

        if (patch.isValid())
            collection.appendChild (patch, nullptr);
    }

    return collection;
}

bool writeExportFile (const juce::Array<juce::File>& patchFiles, const juce::File& file)
{
    return ZD_GzipHandler::writeValueTreeToFile (createCollection (patchFiles, file.getFileNameWithoutExtension()), file);
}
} // namespace CollectionFile
