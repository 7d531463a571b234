#include "ProcessorTestSupport.h"

#include "parameters/ParameterIDs.h"
#include "support/SignalAnalysis.h"

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;
namespace ids = ParameterIDs;

// 120 BPM, rate "1/16" (a quarter beat) at 48 kHz: 6000 samples per step, gate 2970.
constexpr int stepLength = 6000;
constexpr int gateLength = 2970;
constexpr int blockSize = 64;

class SequencerClock : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        setPlain (ids::SawAmp, 1.0f);
        setPlain (ids::ADSRSustain, 1.0f);
        setPlain (ids::SequencerRate, 9.0f);

        for (int step = 0; step < 16; ++step)
            setPlain (ParameterIDs::StepVelocities[(size_t) step], 100.0f);
    }

    void setPlayMode (int mode)
    {
        p().getProcessorState().setProperty (SN::SequencerPlayMode, mode, nullptr);
    }

    /** Where the level (over a window longer than the note's period) first rises. */
    static int onset (const juce::AudioBuffer<float>& out, int from = 0)
    {
        constexpr int window = 128, hop = 8;

        for (int i = from; i + window <= out.getNumSamples(); i += hop)
            if (rms (out, i, window) > 0.01f)
                return i + window;

        return out.getNumSamples();
    }

    /** Steps sound for their gate from every start and are silent between. */
    static void expectStepsFrom (const juce::AudioBuffer<float>& out, int first, int numSteps)
    {
        for (int k = 0; k < numSteps; ++k)
        {
            const auto start = (int) first + k * stepLength;

            if (start + stepLength > out.getNumSamples())
                break;

            const auto gate = rms (out, start + 200, gateLength - 400);
            EXPECT_GT (gate, 0.01f) << "step " << k;
            EXPECT_LT (rms (out, start + gateLength + 400, stepLength - gateLength - 600), 0.1f * gate) << "step " << k;
        }
    }
};
} // namespace

TEST_F (SequencerClock, FreeRunningStepsStartEveryStepLengthAndEndAtTheirGate)
{
    setPlain (ids::SeqArpMode, 0.0f);
    const auto out = render (stepLength * 8, blockSize);

    const auto first = onset (out);
    ASSERT_LT (first, stepLength);
    expectStepsFrom (out, first, 7);

    // Later onsets lie whole step lengths apart, to within a block (steps are clocked after
    // the voices have rendered their block). The very first note starts from a cold voice.
    const auto second = onset (out, first + stepLength - 500);
    EXPECT_NEAR ((double) second, (double) first + stepLength, 500.0);

    for (int k = 1; k < 6; ++k)
    {
        const auto next = onset (out, second + k * stepLength - 500);
        EXPECT_NEAR ((double) next, (double) second + k * stepLength, (double) blockSize) << k;
    }
}

TEST_F (SequencerClock, OffModePlaysNoSteps)
{
    setPlain (ids::SeqArpMode, 1.0f);
    const auto out = render (stepLength * 4, blockSize);
    EXPECT_LT (out.getMagnitude (0, 0, out.getNumSamples()), 1.0e-4f);
}

TEST_F (SequencerClock, APlayModeChosenWhileOffIsTakenAtTheNextBlock)
{
    setPlain (ids::SeqArpMode, 1.0f);
    render (blockSize * 16, blockSize);

    for (const auto mode : { 2, 0, 3 })
    {
        setPlayMode (mode);
        render (blockSize, blockSize);
        EXPECT_EQ (p().getSequencer().getSequence().playMode, mode);
    }
}

TEST_F (SequencerClock, FollowingTheHostStepsOnlyWhileTheTransportPlaysAndOnItsGrid)
{
    setPlain (ids::SeqArpMode, 0.0f);
    setPlayMode (1);

    const auto stopped = render (stepLength * 3, blockSize);
    EXPECT_LT (stopped.getMagnitude (0, 0, stopped.getNumSamples()), 1.0e-4f);

    // The transport starts half a step before a grid line: the first step sounds there, not
    // at once (the level needs a few hundred samples to rise from a cold voice).
    playHead.info.setBpm (120.0);
    playHead.play (3000.0 / 24000.0, 3000);
    const auto playing = render (stepLength * 5, blockSize);

    const auto first = onset (playing);
    EXPECT_GT (first, 3000);
    EXPECT_LT (first, 3000 + 500);
    expectStepsFrom (playing, first, 4);

    playHead.stop();
    render (blockSize, blockSize);
    const auto after = render (stepLength * 3, blockSize);
    EXPECT_LT (rms (after, stepLength, stepLength * 2), 1.0e-4f);
}

TEST_F (SequencerClock, AHostJumpPastTheGateStillEndsTheStep)
{
    // Only step 1 plays: the next start is a whole pattern (96000 samples) away.
    for (int step = 1; step < 16; ++step)
        setPlain (ParameterIDs::StepVelocities[(size_t) step], 0.0f);

    setPlain (ids::SeqArpMode, 0.0f);
    setPlayMode (1);
    playHead.play (0.0, 0);

    const auto start = render (1024, blockSize);
    ASSERT_GT (rms (start, 512, 512), 0.01f);

    // The host relocates forward while the step's gate is open.
    playHead.play (50000.0 / 24000.0, 50000);
    const auto after = render (24000, blockSize);
    EXPECT_LT (rms (after, 4800, 19200), 1.0e-4f);
}
TEST_F (SequencerClock, AStepAtTheTopOfItsRangeNeverPlaysTheLowestNote)
{
    for (const auto& id : ParameterIDs::StepNotes)
        setPlain (id, 128.0f);

    setPlain (ids::SeqArpMode, 0.0f);
    const auto out = render (stepLength * 4, blockSize);

    // Note 0 (8 Hz) would put the energy at the bottom; the top step note is far above 1 kHz.
    const auto spectrum = signal::magnitudeSpectrum (out.getReadPointer (0), (size_t) out.getNumSamples(), 14);
    const auto high = signal::bandEnergy (spectrum, rate, 1000.0, 20000.0);
    const auto low = signal::bandEnergy (spectrum, rate, 1.0, 200.0);
    EXPECT_GT (rms (out, 0, out.getNumSamples()), 1.0e-4f);
    EXPECT_GT (high, 10.0 * low);
}
} // namespace vellix::test
