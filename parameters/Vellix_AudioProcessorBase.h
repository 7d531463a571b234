#pragma once

#include "parameters/AudioProcessorBase.h"
#include "parameters/PatchChangeListener.h"
#include "parameters/VoiceBufferBank.h"

/** The product's processing base: adds the shared scratch buffers and the patch-manager
    listener interface, whose notifications keep their empty defaults.
*/
class Vellix_AudioProcessorBase : public zandrel::AudioProcessorBase,
                                  public PatchChangeListener
{
public:
    using zandrel::AudioProcessorBase::AudioProcessorBase;
    ~Vellix_AudioProcessorBase() override;

    /** Stores the bank; stages override it to take their working buffers from it. */
    virtual void setBuffers (VoiceBufferBank& bank);

protected:
    VoiceBufferBank* buffers = nullptr;
};
