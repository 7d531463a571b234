// The processor, the synthesiser, the sequencer and the output stage drain their parameter
// queues only in blocks for which work was announced, and an effect switched off and settled
// is skipped altogether; once a block leaves the sequencer, the synthesiser and the output
// stage with nothing to do, the blocks after it ask none of them (nor the effects, once all are
// found switched off) until one announces work. A change made while they sit idle, by whatever
// way it arrives, must still act: the sound after it is not the sound without it.

#include "ProcessorTestSupport.h"

#include "parameters/ParameterIDs.h"
#include "parameters/ProcessorParameterBase.h"
#include "parameters/ScopedAudioThread.h"

#include <functional>
#include <thread>
#include <vector>

namespace
{
using vellix::test::ProcessorFixture;

class IdleDrains;
using Action = std::function<void (IdleDrains&)>;

struct DrainCase
{
    const char* name;
    Action setUp; // before the first note
    Action change; // after long idle drains
};

void PrintTo (const DrainCase& c, std::ostream* os) { *os << c.name; }

class IdleDrains : public ProcessorFixture,
                   public ::testing::WithParamInterface<DrainCase>
{
public:
    void setPlainValue (const juce::String& id, float plainValue) { setPlain (id, plainValue); }
    juce::RangedAudioParameter& parameterOf (const juce::String& id) { return parameter (id); }
    VellixAudioProcessor& processorUnderTest() { return p(); }
    vellix::test::TestPlayHead& hostPlayHead() { return playHead; }

protected:
    static constexpr int blockSize = 64;
    static constexpr int before = 48000; // every ramp and attack long settled: the drains idle
    static constexpr int after = 24000;

    /** What follows the change, from a fresh processor that played a saw chord in Poly,
        released into a hold or held to the end. */
    std::vector<float> play (const Action& setUp, const Action& change)
    {
        create (48000.0, blockSize);
        setPlain (ParameterIDs::KeyboardMode, 3.0f);
        setPlain (ParameterIDs::SawAmp, 1.0f);
        setPlain (ParameterIDs::ADSRSustain, 1.0f);

        if (setUp)
            setUp (*this);

        auto notes = chord ({ 48, 55, 60, 64 });

        // Released at once: with the hold on they sound on, without it they are held.
        if (p().getKeyboardHoldValue().getValue() != 0)
            for (auto note : { 48, 55, 60, 64 })
                notes.addEvent (juce::MidiMessage::noteOff (1, note), 100);

        render (before, blockSize, notes);

        if (change)
            change (*this);

        const auto out = render (after, blockSize);
        std::vector<float> samples;

        for (int channel = 0; channel < out.getNumChannels(); ++channel)
            samples.insert (samples.end(), out.getReadPointer (channel), out.getReadPointer (channel) + after);

        return samples;
    }
};

void onAnotherThread (const std::function<void()>& action)
{
    std::thread (action).join();
}

Action setOnMessageThread (juce::String id, float plainValue)
{
    return [id, plainValue] (IdleDrains& f)
    { f.setPlainValue (id, plainValue); };
}

Action setOnAnotherThread (juce::String id, float plainValue)
{
    return [id, plainValue] (IdleDrains& f)
    { onAnotherThread ([&] { f.setPlainValue (id, plainValue); }); };
}

Action setOnTheAudioThread (juce::String id, float plainValue)
{
    return [id, plainValue] (IdleDrains& f)
    {
        const zandrel::ScopedAudioThread audioThread;
        auto& parameter = f.parameterOf (id);
        zandrel::ProcessorParameterBase::setValueFromAudioThread (f.processorUnderTest().getParameterTree(), parameter, parameter.convertTo0to1 (plainValue));
    };
}

void audibleEchoes (IdleDrains& f)
{
    f.setPlainValue (ParameterIDs::DelayAmount, 0.6f);
    f.setPlainValue (ParameterIDs::DelayFeedback, 0.5f);
}

// Switching the delay's sync on moves its times, and so erases its echoes, only when the host
// plays another tempo than the free 120.
void audibleEchoesAtAnotherHostTempo (IdleDrains& f)
{
    audibleEchoes (f);
    f.hostPlayHead().info.setBpm (90.0);
}

void unison (IdleDrains& f)
{
    f.setPlainValue (ParameterIDs::Unison, 1.0f);
}

void effectsOff (IdleDrains& f)
{
    for (const auto& id : { ParameterIDs::DistortionState, ParameterIDs::DelayState, ParameterIDs::ReverbState })
        f.setPlainValue (id, 0.0f);

    audibleEchoes (f);
    f.setPlainValue (ParameterIDs::ReverbMix, 0.3f);
}

void reverbOnUnmixed (IdleDrains& f)
{
    effectsOff (f);
    f.setPlainValue (ParameterIDs::ReverbMix, 0.0f);
    f.setPlainValue (ParameterIDs::ReverbState, 1.0f);
}

void holdOn (IdleDrains& f)
{
    f.processorUnderTest().getKeyboardHoldValue().setValue (1);
}

void releaseHoldOnAnotherThread (IdleDrains& f)
{
    onAnotherThread ([&] { f.processorUnderTest().getKeyboardHoldValue().setValue (0); });
}

// With every effect off, the blocks stop asking the stages at all.
void unisonEffectsOff (IdleDrains& f)
{
    effectsOff (f);
    unison (f);
}

void holdOnEffectsOff (IdleDrains& f)
{
    effectsOff (f);
    holdOn (f);
}

TEST_P (IdleDrains, AChangeArrivingWhileTheyIdleActs)
{
    const auto& c = GetParam();
    const auto changed = play (c.setUp, c.change);
    const auto unchanged = play (c.setUp, {});

    ASSERT_EQ (changed.size(), unchanged.size());
    EXPECT_NE (changed, unchanged) << "the change was never taken";
}

INSTANTIATE_TEST_SUITE_P (
    ByEveryWay, IdleDrains,
    ::testing::Values (
        // The output stage's own parameter.
        DrainCase { "OutputLevelFromTheMessageThread", {}, setOnMessageThread (ParameterIDs::OutputAmp, 0.3f) },
        DrainCase { "OutputLevelFromAnotherThread", {}, setOnAnotherThread (ParameterIDs::OutputAmp, 0.3f) },
        DrainCase { "OutputLevelFromTheAudioThread", {}, setOnTheAudioThread (ParameterIDs::OutputAmp, 0.3f) },
        // One of the synthesiser's.
        DrainCase { "DetuneFromTheMessageThread", unison, setOnMessageThread (ParameterIDs::DetuneAmount, 0.8f) },
        DrainCase { "DetuneFromAnotherThread", unison, setOnAnotherThread (ParameterIDs::DetuneAmount, 0.8f) },
        DrainCase { "DetuneFromTheAudioThread", unison, setOnTheAudioThread (ParameterIDs::DetuneAmount, 0.8f) },
        // One of the processor's own.
        DrainCase { "DelaySyncFromTheMessageThread", audibleEchoesAtAnotherHostTempo, setOnMessageThread (ParameterIDs::DelaySync, 1.0f) },
        DrainCase { "DelaySyncFromAnotherThread", audibleEchoesAtAnotherHostTempo, setOnAnotherThread (ParameterIDs::DelaySync, 1.0f) },
        // The wheel moved off the audio thread waits for the processor's next block.
        DrainCase { "PitchWheelOnTheMessageThread", {}, [] (IdleDrains& f)
                    { f.processorUnderTest().getPitchBendValue().setValue (12000); } },
        DrainCase { "PitchWheelOnAnotherThread", {}, [] (IdleDrains& f)
                    { onAnotherThread ([&]
                                       { f.processorUnderTest().getPitchBendValue().setValue (12000); }); } },
        // An effect skipped while off: switched on, or its mix raised.
        DrainCase { "DistortionOnFromTheMessageThread", effectsOff, setOnMessageThread (ParameterIDs::DistortionState, 1.0f) },
        DrainCase { "DistortionOnFromAnotherThread", effectsOff, setOnAnotherThread (ParameterIDs::DistortionState, 1.0f) },
        DrainCase { "DistortionOnFromTheAudioThread", effectsOff, setOnTheAudioThread (ParameterIDs::DistortionState, 1.0f) },
        DrainCase { "DelayOnFromTheMessageThread", effectsOff, setOnMessageThread (ParameterIDs::DelayState, 1.0f) },
        DrainCase { "DelayOnFromAnotherThread", effectsOff, setOnAnotherThread (ParameterIDs::DelayState, 1.0f) },
        DrainCase { "DelayOnFromTheAudioThread", effectsOff, setOnTheAudioThread (ParameterIDs::DelayState, 1.0f) },
        DrainCase { "ReverbOnFromTheMessageThread", effectsOff, setOnMessageThread (ParameterIDs::ReverbState, 1.0f) },
        DrainCase { "ReverbOnFromAnotherThread", effectsOff, setOnAnotherThread (ParameterIDs::ReverbState, 1.0f) },
        DrainCase { "ReverbOnFromTheAudioThread", effectsOff, setOnTheAudioThread (ParameterIDs::ReverbState, 1.0f) },
        DrainCase { "ReverbMixFromAnotherThread", reverbOnUnmixed, setOnAnotherThread (ParameterIDs::ReverbMix, 0.3f) },
        DrainCase { "ReverbMixFromTheAudioThread", reverbOnUnmixed, setOnTheAudioThread (ParameterIDs::ReverbMix, 0.3f) },
        // The synthesiser's waiting hold release.
        DrainCase { "HoldReleasedOnAnotherThread", holdOn, releaseHoldOnAnotherThread },
        // Each stage the blocks stop asking, the effects too while all are off.
        DrainCase { "QuietOutputLevelFromAnotherThread", effectsOff, setOnAnotherThread (ParameterIDs::OutputAmp, 0.3f) },
        DrainCase { "QuietOutputLevelFromTheMessageThread", effectsOff, setOnMessageThread (ParameterIDs::OutputAmp, 0.3f) },
        DrainCase { "QuietDetuneFromAnotherThread", unisonEffectsOff, setOnAnotherThread (ParameterIDs::DetuneAmount, 0.8f) },
        DrainCase { "QuietDetuneFromTheMessageThread", unisonEffectsOff, setOnMessageThread (ParameterIDs::DetuneAmount, 0.8f) },
        DrainCase { "QuietHoldReleasedOnAnotherThread", holdOnEffectsOff, releaseHoldOnAnotherThread },
        DrainCase { "QuietModWheelOnAnotherThread", effectsOff,
                    [] (IdleDrains& f)
                    { onAnotherThread ([&]
                                       { f.processorUnderTest().getModWheelValue().setValue (127); }); } },
        DrainCase { "QuietArpeggioOnFromAnotherThread", effectsOff, setOnAnotherThread (ParameterIDs::SeqArpMode, 2.0f) },
        DrainCase { "QuietArpeggioOnFromTheMessageThread", effectsOff, setOnMessageThread (ParameterIDs::SeqArpMode, 2.0f) },
        // A tempo the sequencer stores for its next drain.
        DrainCase { "ArpeggioFollowsANewHostTempo",
                    [] (IdleDrains& f)
                    {
                        f.setPlainValue (ParameterIDs::SeqArpMode, 2.0f);
                        f.hostPlayHead().info.setBpm (120.0);
                    },
                    [] (IdleDrains& f)
                    { f.hostPlayHead().info.setBpm (150.0); } }));
} // namespace
