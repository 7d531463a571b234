#pragma once

#include "parameters/ParameterIDs.h"
#include "parameters/TimeUnit.h"

#include "support/LayoutHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vellix::test::effects
{
/** The real parameter tree with the processor's time units, as the effect stages see it. */
struct EffectsHost : LayoutHost
{
    /** Sets a host parameter in plain units, as the editor would (message thread). */
    void set (const juce::String& id, float plainValue) { setPlain (id, plainValue); }

    juce::AudioProcessorValueTreeState& state = host->state;
    zandrel::ohm::mppi::TimeUnit& crossModulation = xmodUnit;
    zandrel::ohm::mppi::TimeUnit& delay = delayUnit;
};
} // namespace vellix::test::effects
