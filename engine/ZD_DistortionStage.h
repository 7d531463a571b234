#pragma once

#include "engine/DistortionCore.h"
#include "parameters/Kortan_XModParameter.h"
#include "parameters/StaticParameter.h"
#include "parameters/Vellix_XModdedProcessor.h"

/** The first effect of the chain: a four-times oversampled soft clipper with emphasis and
    tone filters (see DistortionCore), switched by `DistState` and driven by `DistGain` and
    `DistortionTone`. It replaces the signal of each sub-block in place. Audio thread,
    except construction and `prepare`. */
class ZD_DistortionStage : public Vellix_XModdedProcessor
{
public:
    /** The rate arrives with `prepare`. */
    ZD_DistortionStage (juce::AudioProcessorValueTreeState& state, zandrel::ohm::mppi::TimeUnit& timeUnit);
    ~ZD_DistortionStage() override;

    /** Outside the audio callback: the rate for the parameters and the signal path. The
        oversampling factor is always four. */
    void prepare (double newSampleRate);

    /** Processes n samples from start in place; any n is accepted (runs longer than 64
        samples are processed in passes of 64). */
    /** Silent input would pass through unchanged, in sub-blocks of any length: no change waits. */
    bool isAtRest() noexcept { return ! hasParameterWork(); }

    void processSubBlock (juce::AudioBuffer<float>& buffer, int start, int n);

    /** Switched off, its drive settled and nothing waiting for its drain: a sub-block would
        leave the signal and the stage as they are, so the owner may skip it. When this says
        false the stage must process the owner's next sub-block. Audio thread. */
    bool isSwitchedOffAndSettled() noexcept
    {
        // A moved switch raises the mark; the drive glides only while the stage runs.
        return offAndSettled (foundOffAndSettled, [this]
                              { return ! coreWasOn && distState.getValue() == 0.0f && core.getDrive() == (double) core.getDriveTarget(); });
    }

    const DistortionCore& getCore() const noexcept { return core; }

private:
    DistortionCore core;
    Kortan_XModParameter distortionTone { timeUnit, 1, 1, zandrel::XModParameterType::Additive };
    Kortan_XModParameter distGain { timeUnit, 1, 1, zandrel::XModParameterType::Additive };
    zandrel::StaticParameter distState;
    bool coreWasOn = false; // what the core last processed with: it fades in after off
    bool foundOffAndSettled = false;

    JUCE_DECLARE_NON_COPYABLE (ZD_DistortionStage)
};
