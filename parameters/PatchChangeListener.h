#pragma once

class VOReze_UniversalPatchManager;

/** What the patch manager tells its listeners about patch changes; every notification does
    nothing unless overridden. The manager names it `VOReze_UniversalPatchManager::Listener`;
    it is declared here so that the processing classes, which are such listeners, do not
    depend on the patch library.
*/
class PatchChangeListener
{
public:
    virtual ~PatchChangeListener() = default;

    virtual void prePatchChange (VOReze_UniversalPatchManager*) { }
    virtual void patchChanged (VOReze_UniversalPatchManager*) { }
    virtual void patchOverwritten (VOReze_UniversalPatchManager*) { }
};
