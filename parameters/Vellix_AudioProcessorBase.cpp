/*
 * Keeps a non-owning pointer to the shared scratch buffer bank.
 */
#include "parameters/Vellix_AudioProcessorBase.h"

Vellix_AudioProcessorBase::~Vellix_AudioProcessorBase() = default;

void Vellix_AudioProcessorBase::setBuffers (VoiceBufferBank& bank)
{
    buffers = &bank;
}
