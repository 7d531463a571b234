// An effect switched off, settled and with nothing waiting is skipped for the whole block.
// What it would have done in those blocks must still be done: a distortion switched back
// on fades in from silence.

#include "ProcessorTestSupport.h"

#include "parameters/ParameterIDs.h"
#include "parameters/ProcessorParameterBase.h"
#include "parameters/ScopedAudioThread.h"

namespace
{
using vellix::test::ProcessorFixture;

class SkippedEffects : public ProcessorFixture
{
protected:
    static constexpr int blockSize = 64;

    /** A held saw chord with every effect off: the distortion alone will be switched. */
    void startChordWithEffectsOff()
    {
        create (48000.0, blockSize);
        setPlain (ParameterIDs::SawAmp, 1.0f);
        setPlain (ParameterIDs::ADSRSustain, 1.0f);

        for (const auto& id : { ParameterIDs::DistortionState, ParameterIDs::DelayState, ParameterIDs::ReverbState })
            setPlain (id, 0.0f);

        render (blockSize, blockSize, chord ({ 48, 55, 60, 64 }));
    }

    /** As a learnt controller moves it: inside a block's scope, without a queue. */
    void setOnTheAudioThread (const juce::String& id, float plainValue)
    {
        const zandrel::ScopedAudioThread audioThread;
        auto& param = parameter (id);
        zandrel::ProcessorParameterBase::setValueFromAudioThread (p().getParameterTree(), param, param.convertTo0to1 (plainValue));
    }

};

TEST_F (SkippedEffects, ADistortionSwitchedBackOnFadesInFromSilenceAsAtItsFirstSwitchOn)
{
    startChordWithEffectsOff();
    render (24000, blockSize);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round == 0 ? "first switch-on" : "after an off switched on the audio thread");
        setPlain (ParameterIDs::DistortionState, 1.0f);
        const auto on = render (blockSize, blockSize);

        // The fade-in starts at 0: the first sample of the block it starts in is silent.
        for (int channel = 0; channel < on.getNumChannels(); ++channel)
            EXPECT_EQ (on.getSample (channel, 0), 0.0f) << "channel " << channel;

        EXPECT_GT (on.getMagnitude (0, blockSize), 1.0e-3f);

        render (4800, blockSize);

        // Switched off without a queue, as a learnt controller does, then long skipped.
        setOnTheAudioThread (ParameterIDs::DistortionState, 0.0f);
        render (24000, blockSize);
    }
}

} // namespace
