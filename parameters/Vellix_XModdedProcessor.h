#pragma once

#include "parameters/TimeUnit.h"
#include "parameters/Vellix_AudioProcessorBase.h"
#include "parameters/XModParameter.h"

#include <atomic>
#include <functional>
#include <vector>

/** Base of every engine object that owns cross-modulated parameters: registers them with the
    processing base and fans note, tempo and start/stop events out to all of them.

    Everything but construction runs on the audio thread (the time unit announces tempo
    changes there too).
*/
class Vellix_XModdedProcessor : public Vellix_AudioProcessorBase,
                                public zandrel::ohm::mppi::TimeUnit::Listener
{
public:
    Vellix_XModdedProcessor (juce::AudioProcessorValueTreeState& state,
                             zandrel::ohm::mppi::TimeUnit& timeUnit,
                             float initialSampleRate = 44100.0f);
    ~Vellix_XModdedProcessor() override;

    /** The base drain, then every cross-modulated parameter may advance its modulators again. */
    void processParameterChangeQueue (int numSamples) override;

    /** The drain when work was signalled since the last call; otherwise only the end of one,
        which lets every cross-modulated parameter advance its modulators again. For an owner
        that drains once a block and whose queues signal its own mark (see
        AudioProcessorBase::processSignalledParameterWork). */
    void processSignalledParameterWork (int numSamples)
    {
        if (takeSignalledWork())
            processParameterChangeQueue (numSamples);
        else
            endIdleDrain();
    }

    /** Whether processSignalledParameterWork would find nothing to do now. Audio thread. */
    bool restsQuietly() const noexcept { return ! hasSignalledWorkToEnd(); }

    /** A tempo change waiting counts as well. */
    bool hasParameterWork() const noexcept override { return tempoChangePending.load() || hasQueuedParameterWork(); }

    virtual void noteOn (int noteNumber, float velocity);

    /** Releases every envelope that is neither idle nor releasing, from its present level. */
    virtual void noteOff();

    /** Re-derives every tempo-relative time from the time unit; the argument is not used.
        Announced outside a processed block, the change is taken up by the next drain. */
    void tempoChanged (float bpm) override;

    /** Stops the modulators re-queueing their parameters; base changes still get through. */
    virtual void terminateXMod();

    virtual void startTickingXMod();

    /** Binds a cross-modulated member (already built on this stage's time unit) to host
        parameter id and its 14 sub-parameters. Call from the deriving stage's constructor. */
    void initialiseXModParameter (zandrel::XModParameter& parameter,
                                  std::function<void (float)> callback,
                                  juce::String id,
                                  int tickMultiplier);

protected:
    /** What a drain that finds nothing to do leaves: every cross-modulated parameter may
        advance its modulators again. */
    void endIdleDrain() noexcept
    {
        if (xModParameterTicked)
            clearTickMarks();
    }

    /** Whether processSignalledParameterWork would do anything now. */
    bool hasSignalledWorkToEnd() const noexcept { return xModParameterTicked || hasSignalledWork(); }

    /** For a stage drained by processParameterChangeQueue whose owner may skip it: whether a
        sub-block would leave the signal and the stage as they are, because isOff() holds and
        that drain would find nothing. Once found so (in found, the stage's own flag), it stays
        so, isOff unasked, until work is signalled or a tick mark waits. A false answer may
        have taken the mark: the stage must then process the owner's next sub-block (and
        drain) before it is asked again. Audio thread. */
    template <typename IsOff>
    bool offAndSettled (bool& found, IsOff&& isOff) noexcept
    {
        if (! (found && ! hasSignalledWorkToEnd()))
            found = isOff() && ! xModParameterTicked && ! takeSignalledWork();

        return found;
    }

    std::vector<zandrel::XModParameter*> xModParameters; // not owned; members of the deriving stage
    zandrel::ohm::mppi::TimeUnit& timeUnit;

private:
    void updateTempo();
    void clearTickMarks() noexcept;

    std::atomic<bool> tempoChangePending { false };
    bool xModParameterTicked = false; // audio thread only: some tickedThisBlock is raised
};
