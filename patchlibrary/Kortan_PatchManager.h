#pragma once

#include "patchlibrary/VOReze_UniversalPatchManager.h"

/** The instrument's patch manager. A patch load leaves alone every parameter whose section is
    locked and every parameter that is not restorable (the sequencer's record switch), so a
    locked section keeps its sound and no patch starts or stops recording. A host's session
    brings the record switch back as it was saved; locked sections keep their values there
    too. */
class Kortan_PatchManager : public VOReze_UniversalPatchManager
{
public:
    using VOReze_UniversalPatchManager::VOReze_UniversalPatchManager;

    void restoreParameters (juce::ValueTree parameterData) override;
    void restoreSessionParameters (juce::ValueTree parameterData) override;
};
