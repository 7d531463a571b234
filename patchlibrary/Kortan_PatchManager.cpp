#include "patchlibrary/Kortan_PatchManager.h"

#include "patchlibrary/PatchFile.h"

void Kortan_PatchManager::restoreParameters (juce::ValueTree parameterData)
{
    if (isUndoingOrRedoing())
        return;

    PatchFile::applyParameterData (*parameterTree, parameterData);
}

void Kortan_PatchManager::restoreSessionParameters (juce::ValueTree parameterData)
{
    if (isUndoingOrRedoing())
        return;

    PatchFile::applyParameterData (*parameterTree, parameterData, PatchFile::ValueSource::session);
}
