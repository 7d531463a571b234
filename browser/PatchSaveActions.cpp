#include "browser/PatchSaveActions.h"

#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "patchlibrary/PatchFileReader.h"

PatchSaveActions::PatchSaveActions (VOReze_UniversalPatchManager& managerToUse)
    : manager (managerToUse)
{
}

juce::File PatchSaveActions::fileForName (const juce::File& folder, const juce::String& name)
{
    // A name that would change as a file name is refused rather than quietly rewritten, so
    // the file on disk always carries the name the user typed.
    if (name.trim().isEmpty() || PatchFile::legalFileName (name) != name || folder == juce::File())
        return {};

    const auto file = folder.getChildFile (name + PatchFile::fileExtension);
    return file.getParentDirectory() == folder ? file : juce::File();
}

juce::String PatchSaveActions::nameFromChosenFile (const juce::File& chosen)
{
    const auto fileName = chosen.getFileName();

    if (fileName.endsWithIgnoreCase (PatchFile::fileExtension))
        return fileName.dropLastCharacters (PatchFile::fileExtension.length());

    return fileName;
}

juce::ValueTree PatchSaveActions::buildPatch (const juce::ValueTree& form, bool isQuickSave) const
{
    auto patch = manager.createPatchTemplate();
    auto metadata = patch.getChildWithName (metaDataID);
    manager.parseUserInputtedMetadata (metadata, form.createCopy());

    // A new file never inherits a rank; rewriting the current file keeps it.
    if (! isQuickSave)
        metadata.removeProperty (alphaID, nullptr);

    auto parameterData = patch.getChildWithName (paramDataID);
    const auto values = manager.getParameterDataFromTreeState();
    parameterData.copyPropertiesAndChildrenFrom (values, nullptr);

    auto formCopy = form.createCopy();
    manager.getDataNodesForPatchSave (patch, formCopy);
    return patch;
}

juce::File PatchSaveActions::currentFile() const
{
    const auto stored = PatchFile::fileFromStoredPath (manager.currentPatchPath);

    // The file the current patch came from, wherever it lies, and only while it holds it.
    return PatchFile::holdsPatchNamed (stored, manager.currentMetadata[nameID].toString()) ? stored : juce::File();
}

PatchSaveActions::Problem PatchSaveActions::checkQuickSave (const juce::ValueTree& form) const
{
    const auto stored = PatchFile::fileFromStoredPath (manager.currentPatchPath);

    if (! stored.existsAsFile())
        return Problem::fileNotFound;

    if (currentFile() == juce::File())
        return Problem::notThisPatch;

    if (manager.currentMetadata[nameID].toString() != form[nameID].toString())
        return Problem::nameMismatch;

    return Problem::none;
}

juce::ValueTree PatchSaveActions::findEntryInOtherFile (const juce::String& name, const juce::File& target) const
{
    for (const auto& entry : manager.metadataLibrary->libraryTree)
        if (entry[nameID].toString() == name && PatchFile::fileFromStoredPath (entry[pathID].toString()) != target)
            return entry;

    return {};
}

PatchSaveActions::Problem PatchSaveActions::save (const juce::ValueTree& form, const juce::File& target, bool isQuickSave, juce::String* whyNotWritten)
{
    if (target == juce::File())
        return Problem::invalidName;

    auto patch = buildPatch (form, isQuickSave);

    // Rewriting the current file keeps the favourite and rank the file holds now: the form
    // shows no control for them, and another instance on this data folder (another track of
    // the song) may have changed them in the file since the form was filled.
    if (isQuickSave)
    {
        const auto stored = PatchFile::readFile (target).getChildWithName (metaDataID);
        auto metadata = patch.getChildWithName (metaDataID);

        if (stored.isValid() && stored[nameID].toString() == metadata[nameID].toString())
        {
            for (const auto& key : { favID, alphaID })
            {
                if (stored.hasProperty (key))
                    metadata.setProperty (key, stored[key], nullptr);
                else if (key == alphaID)
                    metadata.removeProperty (key, nullptr);
            }
        }
    }

    if (! PatchFile::writeFile (patch, target, whyNotWritten))
        return Problem::writeFailed;

    const auto previousPath = manager.currentPatchPath;
    const auto path = target.getFullPathName();
    manager.setCurrentPatch (patch);

    auto& library = *manager.metadataLibrary;
    const auto written = PatchFile::readFile (target);

    if (written.hasType (PatchFile::patchID) && written.getChildWithName (metaDataID).isValid())
    {
        auto entry = VOReze_UPB_MDL_Manager::parsePatchMetadata (written, path);

        if (library.undoManager != nullptr)
            library.undoManager->clearUndoHistory();

        const auto name = entry[nameID].toString();
        library.putSavedEntry (entry);

        // Stored, and reloaded (dropping entries whose files are gone), on the library's thread:
        // both grow with the library. The entry is in the index already, and the reload keeps
        // it and its selection unless another entry's file went; a store that fails is told as
        // any store's.
        library.storeInBackground (true);

        auto added = library.libraryTree.getChildWithProperty (nameID, name);
        library.listeners.call ([&added] (auto& l)
                                { l.nodeAdded (added); });
        library.selectPatch (name, true);
    }

    if (previousPath != path)
    {
        manager.currentPatchPath = path;
    }
    else
    {
        manager.cancelPendingUpdate();
        manager.listeners.call ([this] (auto& l)
                                { l.patchOverwritten (&manager); });
    }

    return Problem::none;
}
