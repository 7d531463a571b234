#pragma once

#include "parameters/XModProcessorParameterGenerator.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace zandrel::ohm::mppi
{
class TimeUnit;
}

/** The host parameters of the instrument: 628 parameters in 28 groups, in the host's index
    order. Hosts automate them by index and patches store them by identifier, so neither the
    order nor any identifier, range or default may change.

    The processor's createParameterLayout and getDelayTimeParameter forward here.
*/
class VellixParameterLayout
{
public:
    /** What some value texts read when they are asked for a text. Every referenced object
        must outlive the parameter tree built from the layout. */
    struct Sources
    {
        zandrel::ohm::mppi::TimeUnit& performanceTimeUnit; // synchronised by PPCSync
        zandrel::ohm::mppi::TimeUnit& lfoTimeUnit;
        zandrel::ohm::mppi::TimeUnit& xmodTimeUnit;
        zandrel::ohm::mppi::TimeUnit& delayTimeUnit; // synchronised by DelaySync

        /** The sequencer's last non-zero SeqArpMode (1 Off, 2 Arp). Called on the message thread
            and on host threads, so it must only read an atomic. Empty reads as 1. */
        std::function<int()> lastNonZeroSequencerMode;
    };

    static juce::AudioProcessorValueTreeState::ParameterLayout create (const Sources& sources);

    /** The 15 parameters of one delay time (base first), made by the generic generator so
        that its LFO shape keeps the ten generic shapes. isDelaySynced tells whether the delay
        follows the tempo, isXModSynced whether its cross-modulation times do (empty: as the
        time unit is now); both are called on the message thread and on host threads. */
    static zandrel::XModProcessorParameterGenerator::ParameterList getDelayTimeParameter (const juce::String& id,
                                                                                          const juce::String& name,
                                                                                          zandrel::ohm::mppi::TimeUnit& xmodTimeUnit,
                                                                                          zandrel::ohm::mppi::TimeUnit& delayTimeUnit,
                                                                                          std::function<bool()> isDelaySynced,
                                                                                          std::function<bool()> isXModSynced = {});

    static constexpr int numParameters = 628;
    static constexpr int numGroups = 28;

    /** The lower end of PPCLfoRate, just above the 1/64 beat the rate curve starts at. */
    static constexpr float lowestPerformanceLfoRate = 0.0156550016f;
};
