#include "patchlibrary/Kortan_PatchManager.h"

#include "patchlibrary/PatchFile.h"

void Kortan_PatchManager::restoreParameters (juce::ValueTree parameterData)
{
    if (isUndoingOrRedoing())
        return;

    PatchFile::applyParameterData (*parameterTree, parameterData);
}

void Kortan_PatchManager::handlePatchLoad (juce::String path)
{
    VOReze_UniversalPatchManager::handlePatchLoad (path);
}

void Kortan_PatchManager::nodeSelected (juce::ValueTree& entry)
{
    VOReze_UniversalPatchManager::nodeSelected (entry);
}
