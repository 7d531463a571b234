#pragma once

#include "engine/MatrixReverb.h"
#include "engine/ReverbPresets.h"
#include "parameters/Kortan_XModParameter.h"
#include "parameters/RampedQueueableParameter.h"
#include "parameters/StaticParameter.h"
#include "parameters/Vellix_XModdedProcessor.h"

#include <array>
#include <atomic>

/** The last effect of the chain: adds a reverberated copy of each sub-block (see
    MatrixReverb) to the dry signal, scaled by `ReverbMix`. Turning it off freezes the
    network; turning it on resumes from there. Also holds the five preset trees the
    processor applies. Audio thread, except construction and `setSampleRate`. */
class ZD_ReverbStage : public Vellix_XModdedProcessor
{
public:
    static constexpr int wetBufferLength = 4096;

    /** The reverb is built for 44100 Hz and takes the host rate with `setSampleRate`. */
    ZD_ReverbStage (juce::AudioProcessorValueTreeState& state, zandrel::ohm::mppi::TimeUnit& timeUnit);
    ~ZD_ReverbStage() override;

    /** Outside the audio callback: rebuilds and clears the reverb for the rate. */
    void setSampleRate (float rate) override;

    void processSubBlock (juce::AudioBuffer<float>& buffer, int start, int n);

    /** Silent input would pass through unchanged and leave the stage as it is, in sub-blocks
        of any length: the stage is off, unmixed or resting, and no change waits. */
    bool isAtRest() noexcept
    {
        return ! hasParameterWork() && ! clearRequest.load (std::memory_order_relaxed)
            && (reverbState.getValue() == 0.0f || reverbMix.getValue() == 0.0f || reverb.isResting());
    }

    /** Switched off or unmixed, with no clear requested and nothing waiting for its drain: a
        sub-block would leave the signal and the stage as they are (the mix it ramps from
        included), so the owner may skip it. When this says false the stage must process the
        owner's next sub-block. Audio thread. */
    bool isSwitchedOffAndSettled() noexcept
    {
        // The switch and the mix move only with signalled work (a moved switch and a clear
        // request raise the mark, and a drain that moves the mix queues it again).
        return offAndSettled (switchedOffOrUnmixed, [this] { return reverbState.getValue() == 0.0f || reverbMix.getValue() == 0.0f; });
    }

    /** Asks for the reverb to be emptied at the next sub-block; any thread. */
    void requestClear() noexcept
    {
        clearRequest.store (true);
        signalParameterWork();
    }

    /** Audio thread, host transport stop: both cores and predelays emptied at once, clear
        request dropped. */
    void hardReset() noexcept;

    /** Preset index 0 ... 4 as a `savedParams` tree; an invalid tree for any other index. */
    juce::ValueTree getPreset (int index) const;

private:
    zandrel::RampedQueueableParameter reverbPredelay;
    zandrel::RampedQueueableParameter reverbSize;
    Kortan_XModParameter reverbDamping { timeUnit, 1, 1, zandrel::XModParameterType::Additive };
    Kortan_XModParameter reverbDecay { timeUnit, 1, 1, zandrel::XModParameterType::Additive };
    Kortan_XModParameter reverbMix { timeUnit, 1, 1, zandrel::XModParameterType::Additive };
    float previousMix = 0.0f;
    zandrel::StaticParameter reverbState;
    MatrixReverb reverb;
    juce::AudioBuffer<float> wetBuffer { 2, wetBufferLength };
    std::atomic<bool> clearRequest { false }; // raised by the processor, taken by the next sub-block
    bool switchedOffOrUnmixed = false; // found so and settled, until work arrives
    std::array<juce::ValueTree, ReverbPresets::numPresets> presets;

    JUCE_DECLARE_NON_COPYABLE (ZD_ReverbStage)
};
