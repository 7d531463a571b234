#include "patchlibrary/Kortan_PatchManager.h"

#include "patchlibrary/PatchFile.h"

void Kortan_PatchManager::restoreParameters (juce::ValueTree parameterData)
{
    if (isUndoingOrRedoing())
        return;

    PatchFile::applyParameterData (*parameterTree, parameterData);
}
