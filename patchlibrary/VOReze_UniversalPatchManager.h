#pragma once

/** The patch manager. */
class VOReze_UniversalPatchManager
{
public:
    /** Told about patch changes; every notification does nothing unless overridden. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void prePatchChange (VOReze_UniversalPatchManager*) {}
        virtual void patchChanged (VOReze_UniversalPatchManager*) {}
        virtual void patchOverwritten (VOReze_UniversalPatchManager*) {}
    };
};
