#pragma once

#include "parameters/MessageThreadBridge.h"
#include "support/MessagePump.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vellix::test
{
/** Everything handed to the message thread so far has arrived there: what was posted before
    this call, then a turn of the instance's bridge and of the shared one (what the audio
    thread and host threads flagged), then what those turns posted. However long a busy
    machine takes. Message thread. */
inline void deliverToMessageThread (juce::AudioProcessor& processor)
{
    settle();

    if (const auto& parameters = processor.getParameters(); ! parameters.isEmpty())
        zandrel::MessageThreadBridge::forParameter (parameters[0]).deliverPending();

    zandrel::MessageThreadBridge::getShared().deliverPending();
    settle();
}
} // namespace vellix::test
