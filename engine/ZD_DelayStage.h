#pragma once

#include "engine/DelayCore.h"
#include "parameters/Kortan_XModParameter.h"
#include "parameters/StaticParameter.h"
#include "parameters/Vellix_XModdedProcessor.h"

#include <atomic>

/** The tempo-synchronised stereo delay (see DelayCore). Delay times are parameters in
    beats, converted with the delay time unit's tempo in effect; a tempo change that moves
    either time erases the echoes and applies both times at once. Adds the wet signal to the sub-block in place.
    Audio thread, except construction. */
class ZD_DelayStage : public Vellix_XModdedProcessor
{
public:
    static constexpr int leftDelayedBufferIndex = 3;
    static constexpr int rightDelayedBufferIndex = 2;

    /** The rate arrives with `setSampleRate`. */
    ZD_DelayStage (juce::AudioProcessorValueTreeState& state, zandrel::ohm::mppi::TimeUnit& timeUnit);
    ~ZD_DelayStage() override;

    /** Reallocates the rings for the rate and starts from silence. */
    void setSampleRate (float rate) override;

    /** Takes two of the shared scratch buffers for the delayed signals. */
    void setBuffers (VoiceBufferBank& bank) override;

    /** When the tempo in effect moves either delay time: erases the echoes and applies both
        times at once. Otherwise the echoes play on. */
    void tempoChanged (float bpm) override;

    void processSubBlock (juce::AudioBuffer<float>& buffer, int start, int n);

    /** Silent input would pass through unchanged and leave the stage as it is, in sub-blocks
        of any length: the stage is off, idle or resting, and no change waits. */
    bool isAtRest() noexcept
    {
        // A ringing line first: it is the usual answer under quiet input.
        return (delayState.getValue() == 0.0f || core.isIdle() || core.isResting()) && ! hasParameterWork()
            && ! clearRequest.load (std::memory_order_relaxed);
    }

    /** Switched off with no clear requested and nothing waiting for its drain: a sub-block
        would leave the signal and the stage as they are, so the owner may skip it. When this
        says false the stage must process the owner's next sub-block. Audio thread. */
    bool isSwitchedOffAndSettled() noexcept
    {
        // The switch moves only with signalled work (a moved switch and a clear request raise
        // the mark).
        return offAndSettled (switchedOff, [this] { return delayState.getValue() == 0.0f; });
    }

    /** Asks for both lines to be emptied at the next sub-block; any thread. */
    void requestClear() noexcept
    {
        clearRequest.store (true);
        signalParameterWork();
    }

    /** Audio thread, host transport stop: parameters snapped, both lines emptied at once,
        tail over, clear request dropped. */
    void hardReset() noexcept;

private:
    void snapParameters();
    float secondsForBeats (float beats) const noexcept;

    DelayCore core;
    Kortan_XModParameter delayAmount { timeUnit, 1, 1, zandrel::XModParameterType::Additive };
    // The delay times offer the ten generic LFO shapes, not the instrument's six: their shape
    // values go through the generic table, so each plays the shape its name says.
    zandrel::XModParameter delayTimeL { timeUnit, 1, 1, zandrel::XModParameterType::Proportional };
    zandrel::XModParameter delayTimeR { timeUnit, 1, 1, zandrel::XModParameterType::Proportional };
    Kortan_XModParameter delayFeedback { timeUnit, 1, 1, zandrel::XModParameterType::Additive };
    zandrel::StaticParameter delayPPMode, delayTimeLink, delayState;
    std::atomic<bool> clearRequest { false }; // raised by the processor, taken by the next sub-block
    bool switchedOff = false; // found switched off and settled, until work arrives

    JUCE_DECLARE_NON_COPYABLE (ZD_DelayStage)
};
