/*
 * Tests the distortion, output amp, delay and reverb stages against the real parameter tree. Each
 * test sets parameters in plain units through EffectsHost from the test thread, then runs buffers
 * through a stage in sub-blocks, as its owner would. settle runs silence before a check, so any
 * parameter ramp has reached its target. The delay tests share a rig that fixes tempo, sync and
 * times so that echo positions are known in samples. The last test wraps a full round of all four
 * stages in an allocation check.
 */
#include "EffectsTestSupport.h"
#include "StageTestSupport.h"

#include "engine/ZD_DelayStage.h"
#include "engine/ZD_DistortionStage.h"
#include "engine/ZD_OutputAmpStage.h"
#include "engine/ZD_ReverbStage.h"
#include "support/AllocationCounter.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace
{
using namespace vellix::test::effects;
namespace sig = vellix::test::signal;

// The same sine is copied into every channel, so channels start identical and can be compared with
// a dry copy or with another stage's output.
juce::AudioBuffer<float> sineBuffer (double hz, float amplitude, int samples, int channels = 2)
{
    const auto input = sig::sine (hz, sampleRate, (size_t) samples, amplitude);
    auto buffer = makeBuffer (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        buffer.copyFrom (ch, 0, input.data(), samples);

    return buffer;
}

// blockSize lets one test split the same signal into long and short sub-blocks; by default it uses
// the suite's subBlock.
template <typename Stage>
void run (Stage& stage, juce::AudioBuffer<float>& buffer, int blockSize = subBlock)
{
    processInSubBlocks (buffer, blockSize, [&] (auto& b, int start, int n)
                        { stage.processSubBlock (b, start, n); });
}

/** Silence long enough for every parameter ramp to land. */
template <typename Stage>
void settle (Stage& stage)
{
    auto silence = makeBuffer (2, 512);
    run (stage, silence);
}

//==============================================================================
struct DistortionStageTest : public ::testing::Test
{
    DistortionStageTest() { stage.prepare (sampleRate); }

    // host must come before stage: members initialise in declaration order, and stage's
    // initialiser reads host.state and host.crossModulation.
    EffectsHost host;
    ZD_DistortionStage stage { host.state, host.crossModulation };
};

TEST_F (DistortionStageTest, OffPassesTheSignalBitExactOnDistortsIt)
{
    host.set (ParameterIDs::DistortionGain, 1.0f);
    // Full gain with the stage off: the output must still equal the input bit for bit.
    host.set (ParameterIDs::DistortionState, 0.0f);
    auto buffer = sineBuffer (1000.0, 0.5f, 8192);
    const auto dry = channelCopy (buffer, 0);

    run (stage, buffer);
    EXPECT_EQ (channelCopy (buffer, 0), dry) << "switched off";

    host.set (ParameterIDs::DistortionState, 1.0f);
    // 1 << 15 samples; only the second half is analysed, so the switch-on ramp has ended before
    // the spectrum is taken.
    buffer = sineBuffer (1000.0, 0.5f, 1 << 15);
    run (stage, buffer);

    const auto spectrum = sig::magnitudeSpectrum (buffer.getReadPointer (0, 1 << 14), 1 << 14, 14);
    // The third harmonic must lie within 25 dB of the 1 kHz fundamental, which shows the shaping
    // added harmonics; a clean sine would leave 3 kHz far lower.
    EXPECT_GT (sig::toDecibels (sig::magnitudeAt (spectrum, sampleRate, 3000.0))
                   - sig::toDecibels (sig::magnitudeAt (spectrum, sampleRate, 1000.0)),
               -25.0);
}

TEST_F (DistortionStageTest, GainAndToneReachTheSignalPath)
{
    host.set (ParameterIDs::DistortionGain, 0.5f);
    host.set (ParameterIDs::DistortionTone, 1.0f);
    settle (stage);

    // These two numbers pin the stage's mapping from gain 0.5 to a drive target of 0.1, and from
    // tone 1.0 to a cutoff near 2373.2 Hz; changing that mapping changes them.
    EXPECT_FLOAT_EQ (stage.getCore().getDriveTarget(), 0.1f);
    EXPECT_NEAR (stage.getCore().getToneCutoff(), 2373.2f, 0.01f);
}

TEST_F (DistortionStageTest, AcceptsSubBlocksLongerThanSixtyFourSamples)
{
    host.set (ParameterIDs::DistortionState, 1.0f);
    host.set (ParameterIDs::DistortionGain, 0.6f);
    settle (stage);

    auto buffer = sineBuffer (440.0, 0.5f, 1000);
    // Called directly rather than through run, so the stage receives all 1000 samples in one call.
    stage.processSubBlock (buffer, 0, 1000);

    // The first 100 samples are skipped before measuring RMS; channel 1 is only checked for finite
    // output.
    EXPECT_GT (sig::rms (buffer.getReadPointer (0, 100), 900), 0.05);
    EXPECT_TRUE (std::isfinite (sig::peak (buffer.getReadPointer (1), 1000)));
}

// An owner skips the stage for whole blocks while it says it is switched off and settled. A
// drive changed while off moves on over blocks so short that it lags its parameter: the
// stage must not say so until the drive has arrived, or the drive would stand still.
TEST_F (DistortionStageTest, SaysItIsSwitchedOffAndSettledOnlyOnceItsDriveHasArrived)
{
    host.set (ParameterIDs::DistortionState, 0.0f);
    // Two-sample blocks move the drive only a little per call, so the drive needs many calls to
    // reach its target.
    auto block = makeBuffer (2, 2);

    // Mirrors the owner: processSubBlock is skipped whenever the stage reports off and settled, so
    // a premature report would freeze the drive short of its target.
    const auto blocksAsTheOwnerRunsThem = [&] (int numBlocks)
    {
        for (int i = 0; i < numBlocks; ++i)
            if (! stage.isSwitchedOffAndSettled())
                stage.processSubBlock (block, 0, block.getNumSamples());
    };

    blocksAsTheOwnerRunsThem (100);
    EXPECT_TRUE (stage.isSwitchedOffAndSettled());

    host.set (ParameterIDs::DistortionGain, 1.0f);
    blocksAsTheOwnerRunsThem (1000);

    EXPECT_GT (stage.getCore().getDriveTarget(), 0.0f);
    // Exact equality: the drive must land on its target, not merely come close.
    EXPECT_EQ (stage.getCore().getDrive(), (double) stage.getCore().getDriveTarget());
    EXPECT_TRUE (stage.isSwitchedOffAndSettled());
}

//==============================================================================
TEST (OutputAmpStage, EachChangeIsOneLinearRampAcrossTheNextBlock)
{
    EffectsHost host;
    ZD_OutputAmpStage stage (host.state, host.crossModulation);
    stage.setSampleRate ((float) sampleRate);

    const int n = 480;
    // A fresh buffer of ones each time makes every output sample equal to the gain applied at that
    // sample.
    auto ones = [n]
    {
        juce::AudioBuffer<float> buffer (2, n);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, n);
        return buffer;
    };

    // The first block fades in from silence to the stored level (0.5).
    auto first = ones();
    stage.applyGain (first, n);
    EXPECT_EQ (first.getSample (0, 0), 0.0f);
    // A linear ramp from 0 that reaches 0.5 after n samples is at 0.5 − 0.5/480 ≈ 0.49896 on its
    // last sample, which this tolerance allows.
    EXPECT_NEAR (first.getSample (1, n - 1), 0.5f, 0.5f / n + 1.0e-6f);

    auto previousEnd = 0.5f;

    // Down, up to unity (which a steady block leaves as it is) and away from it again.
    for (const auto target : { 0.25f, 1.0f, 0.5f })
    {
        host.set (ParameterIDs::OutputAmp, target);

        // The first block after a change must ramp; the remaining five must be flat, because then
        // end equals previousEnd and every step is zero.
        for (int block = 0; block < 6; ++block)
        {
            auto buffer = ones();
            stage.applyGain (buffer, n);
            const auto* x = buffer.getReadPointer (0);
            const auto end = stage.getCurrentGain();

            // Starts where the previous block ended and moves in equal steps toward this block's gain.
            EXPECT_NEAR (x[0], previousEnd, 1.0e-6f) << target << ", block " << block;
            // Each step must equal (end − previousEnd)/n; for example 0.5 to 0.25 over 480 samples
            // gives about −0.00052 per sample.
            for (int i = 1; i < n; ++i)
                ASSERT_NEAR (x[i] - x[i - 1], (end - previousEnd) / n, 1.0e-6f) << target << ", block " << block << ", sample " << i;

            EXPECT_EQ (channelCopy (buffer, 1), channelCopy (buffer, 0));
            previousEnd = end;
        }

        // Six blocks after each change, the gain sits exactly on the new target.
        EXPECT_FLOAT_EQ (previousEnd, target);
    }
}

TEST (OutputAmpStage, ABlockWithoutChannelsOnlyUpdatesThePreviousGain)
{
    EffectsHost host;
    ZD_OutputAmpStage stage (host.state, host.crossModulation);
    // A default-constructed buffer has no channels.
    juce::AudioBuffer<float> none;

    // These channel-less calls still carry the previous gain to the stored level. The next real
    // block therefore starts at 0.5 and stays flat, rather than fading in from silence as the
    // first block of the test above does.
    for (int i = 0; i < 8; ++i)
        stage.applyGain (none, 64);

    juce::AudioBuffer<float> buffer (1, 64);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 1.0f, 64);
    stage.applyGain (buffer, 64);

    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 0.5f);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 63), 0.5f);
}

// A steady gain gives exactly what the buffer's own gain gives, whatever the channels:
// one, two, two sharing one array (scaled twice, as the buffer scales them), three; and a gain
// of 0 clears, leaving no negative zeros behind.
TEST (OutputAmpStage, ASteadyGainGivesWhatTheBuffersOwnGainGives)
{
    struct Case
    {
        int numChannels;
        bool sharedArray;
        float gain;
    };

    for (const auto& c : { Case { 1, false, 0.3f }, Case { 2, false, 0.3f }, Case { 2, true, 0.3f }, Case { 3, false, 0.3f },
                           Case { 2, false, 1.0f }, Case { 2, false, 0.0f } })
    {
        SCOPED_TRACE (testing::Message() << c.numChannels << " channels" << (c.sharedArray ? ", one array" : "") << ", gain " << c.gain);

        EffectsHost host;
        ZD_OutputAmpStage stage (host.state, host.crossModulation);
        stage.setSampleRate ((float) sampleRate);
        host.set (ParameterIDs::OutputAmp, c.gain);

        constexpr int n = 203;
        // data is processed by the stage and expectedData by the buffer's own gain; both are
        // refilled with the same random values every block.
        std::vector<std::vector<float>> data ((size_t) c.numChannels, std::vector<float> ((size_t) n));
        std::vector<std::vector<float>> expectedData = data;
        std::vector<float*> pointers, expectedPointers;
        // A fixed seed makes the random samples repeat from run to run.
        juce::Random random (3);

        // Settled: every block since has the same gain from start to end.
        for (int block = 0; block < 40; ++block)
        {
            pointers.clear();
            expectedPointers.clear();

            for (size_t ch = 0; ch < data.size(); ++ch)
            {
                for (int i = 0; i < n; ++i)
                    data[ch][(size_t) i] = expectedData[ch][(size_t) i] = random.nextFloat() * 2.0f - 1.0f;

                // With sharedArray, every channel points at array 0, so the samples are scaled
                // once per channel; for example, 0.3 on two channels leaves 0.09 on both sides.
                const auto own = c.sharedArray ? (size_t) 0 : ch;
                pointers.push_back (data[own].data());
                expectedPointers.push_back (expectedData[own].data());
            }

            juce::AudioBuffer<float> buffer (pointers.data(), c.numChannels, n);
            juce::AudioBuffer<float> expected (expectedPointers.data(), c.numChannels, n);
            // Read before the block, so the check below can require that a settled block leaves
            // the gain where it found it.
            const auto steady = stage.getCurrentGain();
            stage.applyGain (buffer, n);

            // The first 32 blocks let the fade-in and the ramp to c.gain finish; only the last
            // eight are compared.
            if (block < 32)
                continue;

            ASSERT_EQ (stage.getCurrentGain(), steady);

            for (int ch = 0; ch < c.numChannels; ++ch)
                expected.applyGainRamp (ch, 0, n, steady, steady);

            // memcmp compares bits, so a −0.0 left by scaling negative samples by 0 would differ
            // from the cleared reference.
            for (size_t ch = 0; ch < data.size(); ++ch)
                ASSERT_EQ (std::memcmp (data[ch].data(), expectedData[ch].data(), sizeof (float) * (size_t) n), 0) << "channel " << ch << ", block " << block;
        }
    }
}

//==============================================================================
/** The delay stage, with a look at its cross-modulated parameters. */
struct InspectableDelayStage : ZD_DelayStage
{
    using ZD_DelayStage::ZD_DelayStage;

    // Searches xModParameters by parameterID; throwing on a miss makes a bad id fail the test
    // instead of returning a dangling reference.
    zandrel::XModParameter& xModParameter (const juce::String& id)
    {
        for (auto* parameter : xModParameters)
            if (parameter->parameterID == id)
                return *parameter;

        throw std::logic_error ("no such parameter");
    }
};

/** A delay at 48 kHz, synced at 120 BPM, full wet level, both times 1/4 beat (6000 samples). */
struct DelayStageRig
{
    DelayStageRig()
    {
        stage.setSampleRate ((float) sampleRate);
        // 0.25 beat at 120 BPM is 0.25 × 60 / 120 = 0.125 s, or 6000 samples at 48 kHz.
        host.delay.set_tempo (120.0);
        host.delay.set_is_synced (true);
        host.set (ParameterIDs::DelayState, 1.0f);
        host.set (ParameterIDs::DelayAmount, 1.0f);
        host.set (ParameterIDs::DelayTimeL, 0.25f);
        host.set (ParameterIDs::DelayTimeR, 0.25f);
        // Settling last lets the amount and time ramps land before any test puts an impulse in.
        settle (stage);
    }

    // Places a single 1.0 at sample at of channel, runs it through the stage and returns the
    // processed buffer.
    juce::AudioBuffer<float> impulse (int samples, int channel, int at)
    {
        auto buffer = makeBuffer (2, samples);
        buffer.setSample (channel, at, 1.0f);
        run (stage, buffer);
        return buffer;
    }

    /** Runs silence through the stage. */
    juce::AudioBuffer<float> silence (int samples)
    {
        auto buffer = makeBuffer (2, samples);
        run (stage, buffer);
        return buffer;
    }

    /** What the processor's sync switch does. */
    void setSynced (bool synced)
    {
        host.delay.set_is_synced (synced);
        // Changing the sync flag alone does not reach the stage; tempoChanged with the unit's
        // current tempo is how the stage picks it up.
        stage.tempoChanged ((float) host.delay.get_tempo());
    }

    EffectsHost host;
    InspectableDelayStage stage { host.state, host.delay };
};

// Inheriting the rig gives each test impulse, silence, host and stage directly.
struct DelayStageTest : public ::testing::Test, DelayStageRig
{
};

TEST_F (DelayStageTest, QuarterBeatAtOneHundredTwentyIsSixThousandSamplesOnEachSide)
{
    for (const int channel : { 0, 1 })
    {
        const auto out = impulse (13000, channel, 100);
        EXPECT_NEAR (out.getSample (channel, 6100), 1.0f, 1.0e-5f) << channel;
        // The search starts just after the impulse at 100; a result of 5999 puts the first output
        // above 1e-3 at 6100, so nothing leaks out earlier.
        EXPECT_EQ (sig::firstSampleAbove (out.getReadPointer (channel, 101), 12899, 1.0e-3f), (size_t) 5999) << channel;
    }
}

TEST_F (DelayStageTest, ATempoChangeErasesTheEchoesAndAppliesTheNewTimesAtOnce)
{
    host.set (ParameterIDs::DelayFeedback, 0.8f);
    // With feedback 0.8, an impulse at 0 echoes at 6000, and further repeats are due every 6000
    // samples.
    impulse (7000, 0, 0);

    // Set on the unit directly: at 60 BPM, 0.25 beat is 12000 samples.
    host.delay.set_tempo (60.0); // 1/4 beat is now 0.25 s
    const auto out = impulse (30000, 0, 1000);
    const auto* x = out.getReadPointer (0);

    // The old repeat was due 5000 samples into this buffer; finding the first output at 1001 +
    // 11999 = 13000 shows it was erased and the new time took effect at once.
    EXPECT_EQ (sig::firstSampleAbove (x + 1001, 28999, 1.0e-3f), (size_t) 11999) << "no old echo, new echo at 12000";
}

TEST (DelayStage, EchoesOutliveTempoChangesThatLeaveTheDelayTimesAsTheyAre)
{
    struct Case
    {
        const char* what;
        bool synced;
        std::vector<double> tempos; // announced one after another, a block apart
        bool echoesSurvive;
    };

    // Echoes must survive where the delay times stay the same, and vanish where a synced tempo
    // change moves them.
    const Case cases[] = {
        { "free, a host tempo ramp", false, { 121, 122, 123, 124, 125, 126, 127, 128 }, true },
        { "free, a tempo jump", false, { 90 }, true },
        { "synced, the same tempo announced again", true, { 120, 120 }, true },
        { "sync switched on at the tempo the free unit runs at", false, {}, true },
        { "synced, a tempo that moves the times", true, { 60 }, false },
        { "synced, a tempo ramp", true, { 121, 122, 123 }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh rig per case keeps echoes from one case out of the next.
        DelayStageRig delay;
        delay.host.set (ParameterIDs::DelayFeedback, 0.8f);
        delay.setSynced (c.synced);
        settle (delay.stage);

        auto buffer = makeBuffer (2, 7000);
        buffer.setSample (0, 100, 1.0f);
        run (delay.stage, buffer);
        ASSERT_NEAR (buffer.getSample (0, 6100), 1.0f, 1.0e-5f) << "the first echo";

        // Counts samples played since the buffer holding the impulse began, so the second echo,
        // due at 12100, falls at index 12100 − played of rest.
        auto played = 7000;

        for (const auto bpm : c.tempos)
        {
            delay.host.delay.set_tempo (bpm);
            // Each announced tempo is followed by one 64-sample block; the ramp of eight tempos,
            // for example, gives played = 7512 and second = 4588.
            delay.silence (64);
            played += 64;
        }

        // With no tempos listed, sync is switched on at the rig's 120 BPM.
        if (c.tempos.empty())
            delay.setSynced (true);

        // The second echo, 12000 samples after the impulse while the times are unchanged.
        const auto rest = delay.silence (14000);
        const auto second = 12100 - played;

        if (c.echoesSurvive)
        {
            // The second echo is the first one scaled once more by feedback 0.8.
            EXPECT_NEAR (rest.getSample (0, second), 0.8f, 1.0e-4f);
            EXPECT_EQ (sig::firstSampleAbove (rest.getReadPointer (0), 14000, 1.0e-3f), (size_t) second);
        }
        else
        {
            EXPECT_LT (sig::peak (rest.getReadPointer (0), 14000), 1.0e-6) << "the old echoes belong to the old times";
        }

        // Either way a new echo follows the tempo in effect.
        delay.stage.requestClear();
        // A quarter beat in samples: 0.25 × 60 / tempo × rate; at 90 BPM and 48 kHz that is 8000.
        const auto expected = 0.25 * 60.0 / delay.host.delay.get_tempo() * sampleRate;
        auto next = makeBuffer (2, 14000);
        next.setSample (0, 200, 1.0f); // past the fade-in of a line leaving its rest
        run (delay.stage, next);
        // Adding 1 turns an index counted from 201 into a distance from the impulse at 200; one
        // sample of tolerance allows for a fractional time.
        EXPECT_NEAR ((double) sig::firstSampleAbove (next.getReadPointer (0, 201), 13799, 1.0e-3f) + 1.0, expected, 1.0);
    }
}

TEST_F (DelayStageTest, EveryLfoShapeOfTheDelayTimesPlaysAsNamed)
{
    constexpr double pi = juce::MathConstants<double>::pi;

    // Shapes with a phase are compared with their wave over one cycle; the noise and chaos
    // shapes have none, so the oscillator itself is compared (LfoModule's shape numbers).
    struct Case
    {
        const char* name;
        double (*wave) (double phase);
        int oscillator;
    };

    const Case cases[] = {
        { "Sine", [] (double p)
          { return std::sin (2.0 * pi * p); },
          -1 },
        { "Triangle", [] (double p)
          { return std::abs (4.0 * p - 2.0) - 1.0; },
          -1 },
        { "Square", [] (double p)
          { return p < 0.5 ? 1.0 : -1.0; },
          -1 },
        { "Ramp Up", [] (double p)
          { return 2.0 * p - 1.0; },
          -1 },
        { "Cos Up", [] (double p)
          { return -std::cos (pi * p); },
          -1 },
        { "Ramp Down", [] (double p)
          { return 1.0 - 2.0 * p; },
          -1 },
        { "Cos Down", [] (double p)
          { return std::cos (pi * p); },
          -1 },
        { "Random", nullptr, 10 }, // the sine with random phase events
        { "Red Noise", nullptr, 7 }, // noise through two low-passes
        { "Brown Noise", nullptr, 6 }, // noise through one low-pass
    };

    for (const auto* id : { &ParameterIDs::DelayTimeL, &ParameterIDs::DelayTimeR })
    {
        // The shape parameter's id is the time parameter's id with the LfoShape suffix.
        const auto shapeId = *id + ParameterIDs::LfoShape;
        auto& shape = host.host->parameter (shapeId);
        // The range ends at 9, so values 0 to 9 are checked, and each must name a row in cases.
        const auto highest = (int) shape.getNormalisableRange().end;
        ASSERT_EQ (highest, 9) << "the delay times offer the ten generic shapes";

        for (int value = 0; value <= highest; ++value)
        {
            // Cases are matched by display name rather than by number, so renumbered shapes still
            // find the right wave.
            const auto name = shape.getText (shape.convertTo0to1 ((float) value), 0);
            SCOPED_TRACE (shapeId + " " + juce::String (value) + " \"" + name + "\"");
            const auto* c = std::find_if (std::begin (cases), std::end (cases), [&] (const Case& row)
                                          { return name == row.name; });
            ASSERT_NE (c, std::end (cases)) << "a shape without a case";

            host.set (shapeId, (float) value);
            settle (stage);
            auto& lfo = stage.xModParameter (*id).xLfo;

            if (c->wave == nullptr)
            {
                // Shapes without a wave are only checked for the oscillator type they select.
                EXPECT_EQ (lfo.lfo.get_type(), c->oscillator);
                continue;
            }

            for (int step = 0; step < 16; ++step)
            {
                const auto phase = step / 16.0;
                lfo.lfo.set_phase (phase);
                // Sixteen phases, 0 to 15/16; outputSign is applied before comparing with the
                // named wave, within 0.02.
                EXPECT_NEAR (lfo.lfo.get_val() * lfo.outputSign, c->wave (phase), 0.02) << "phase " << phase;
            }
        }
    }
}

TEST_F (DelayStageTest, ClearRequestErasesTheEchoes)
{
    host.set (ParameterIDs::DelayFeedback, 0.8f);
    // Feedback 0.8 leaves repeats every 6000 samples ringing after this call.
    impulse (7000, 1, 0);

    stage.requestClear();
    auto silence = makeBuffer (2, 30000);
    run (stage, silence);
    // 30000 samples of silence with nothing above 1e-6 shows the ringing repeats were removed as
    // well.
    EXPECT_LT (sig::peak (silence.getReadPointer (1), 30000), 1.0e-6);
}

TEST_F (DelayStageTest, OffPassesTheSignalUnchangedAndFreezesTheLines)
{
    host.set (ParameterIDs::DelayFeedback, 0.5f);
    // The echo due at 6000 has not yet played when the stage is switched off.
    impulse (3000, 0, 0); // the echo at 6000 is still in the ring

    host.set (ParameterIDs::DelayState, 0.0f);
    auto buffer = sineBuffer (500.0, 0.3f, 12000);
    const auto dry = channelCopy (buffer, 0);
    run (stage, buffer);
    EXPECT_EQ (channelCopy (buffer, 0), dry);

    host.set (ParameterIDs::DelayState, 1.0f);
    auto after = makeBuffer (2, 4000);
    run (stage, after);
    // 3000 samples of that echo's delay remained when the stage switched off, so it appears at
    // 3000 after switching back on.
    EXPECT_NEAR (after.getSample (0, 3000), 1.0f, 1.0e-5f) << "the frozen echo resumes where it stopped";
}

TEST_F (DelayStageTest, PingPongSendsTheLeftInputToTheRight)
{
    host.set (ParameterIDs::DelayPPMode, 1.0f);
    settle (stage);

    const auto out = impulse (7000, 0, 100);
    // The left-channel impulse comes back on the right after the full 6000-sample time, while the
    // left stays silent at that point.
    EXPECT_NEAR (out.getSample (1, 6100), 1.0f, 1.0e-5f);
    EXPECT_NEAR (out.getSample (0, 6100), 0.0f, 1.0e-5f);
}

//==============================================================================
struct ReverbStageTest : public ::testing::Test
{
    ReverbStageTest()
    {
        stage.setSampleRate ((float) sampleRate);
        host.set (ParameterIDs::ReverbState, 1.0f);
        host.set (ParameterIDs::ReverbMix, 0.5f);
        host.set (ParameterIDs::ReverbDecay, 0.7f);
        settle (stage);
    }

    EffectsHost host;
    ZD_ReverbStage stage { host.state, host.crossModulation };
};

TEST_F (ReverbStageTest, MixZeroOrOffPassesTheDrySignalUnchanged)
{
    // Each pass first restores mix 0.5 and state on, then sets one of them to zero, so the two
    // cases are tested one at a time.
    for (const auto& [id, value] : { std::pair { ParameterIDs::ReverbMix, 0.0f }, std::pair { ParameterIDs::ReverbState, 0.0f } })
    {
        host.set (ParameterIDs::ReverbMix, 0.5f);
        host.set (ParameterIDs::ReverbState, 1.0f);
        host.set (id, value);
        settle (stage);

        auto buffer = sineBuffer (700.0, 0.5f, 9600);
        const auto dry = channelCopy (buffer, 0);
        run (stage, buffer);
        EXPECT_EQ (channelCopy (buffer, 0), dry) << id;
    }
}

TEST_F (ReverbStageTest, AddsTheWetSignalToTheDryOneAtUnityGain)
{
    auto buffer = makeBuffer (2, 24000);
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    run (stage, buffer);

    // Exactly 1.0: no wet signal has arrived yet at the first sample.
    EXPECT_EQ (buffer.getSample (0, 0), 1.0f) << "line delays are at least a few ms: the dry impulse stands alone";
    EXPECT_GT (sig::rms (buffer.getReadPointer (0, 1000), 20000), 1.0e-3);
    EXPECT_GT (sig::rms (buffer.getReadPointer (1, 1000), 20000), 1.0e-3);
}

TEST_F (ReverbStageTest, MonoBufferGetsTheLeftCoreOnly)
{
    // A second stage built and settled in the same way, so the mono and stereo runs start from
    // identical states.
    ZD_ReverbStage stereoStage (host.state, host.crossModulation);
    stereoStage.setSampleRate ((float) sampleRate);
    settle (stereoStage);

    auto mono = sineBuffer (300.0, 0.5f, 8192, 1);
    auto stereo = sineBuffer (300.0, 0.5f, 8192, 2);
    run (stage, mono);
    run (stereoStage, stereo);

    EXPECT_EQ (channelCopy (mono, 0), channelCopy (stereo, 0));
}

TEST_F (ReverbStageTest, SubBlocksLongerThanTheWetBufferMatchShortOnes)
{
    // The wet buffer holds 4096 samples; a longer sub-block runs in passes of that size.
    ZD_ReverbStage other (host.state, host.crossModulation);
    other.setSampleRate ((float) sampleRate);
    settle (other);

    auto longBlocks = sineBuffer (250.0, 0.5f, 20000);
    auto shortBlocks = longBlocks;
    // 10000-sample sub-blocks exceed the 4096-sample wet buffer and run in passes; 500-sample ones
    // fit in one pass. The outputs must still match bit for bit.
    run (stage, longBlocks, 10000);
    run (other, shortBlocks, 500);

    EXPECT_EQ (channelCopy (longBlocks, 0), channelCopy (shortBlocks, 0));
    EXPECT_EQ (channelCopy (longBlocks, 1), channelCopy (shortBlocks, 1));
}

TEST_F (ReverbStageTest, ClearRequestAndHardResetEmptyTheReverb)
{
    for (const bool hard : { false, true })
    {
        // The same stage serves both passes; each one refills the reverb with 4800 samples of sine
        // before it is emptied.
        auto buffer = sineBuffer (400.0, 0.5f, 4800);
        run (stage, buffer);

        if (hard)
            stage.hardReset();
        else
            stage.requestClear();

        auto silence = makeBuffer (2, 9600);
        run (stage, silence);
        // Exactly zero, not merely quiet: no tail survives either path.
        EXPECT_EQ (sig::peak (silence.getReadPointer (0), 9600), 0.0) << (hard ? "hard reset" : "clear request");
    }
}

TEST_F (ReverbStageTest, HoldsTheFivePresets)
{
    for (int i = 0; i < ReverbPresets::numPresets; ++i)
        EXPECT_TRUE (stage.getPreset (i).isEquivalentTo (ReverbPresets::createPresetTree (i))) << i;

    // Indices outside 0 to numPresets − 1 give an invalid tree.
    EXPECT_FALSE (stage.getPreset (5).isValid());
    EXPECT_FALSE (stage.getPreset (-1).isValid());
}

//==============================================================================
TEST (EffectStages, ProcessingAllocatesNothing)
{
    // All four stages share one host; the delay takes the delay unit, the rest the
    // cross-modulation unit.
    EffectsHost host;
    ZD_DistortionStage distortion (host.state, host.crossModulation);
    ZD_DelayStage delay (host.state, host.delay);
    ZD_ReverbStage reverb (host.state, host.crossModulation);
    ZD_OutputAmpStage output (host.state, host.crossModulation);
    VoiceBufferBank bank {};

    distortion.prepare (sampleRate);
    delay.setSampleRate ((float) sampleRate);
    delay.setBuffers (bank);
    reverb.setSampleRate ((float) sampleRate);
    output.setSampleRate ((float) sampleRate);

    // Every stage is switched on, and ping-pong too, so each processing path runs inside the
    // check.
    for (const auto* id : { &ParameterIDs::DistortionState, &ParameterIDs::DelayState, &ParameterIDs::ReverbState, &ParameterIDs::DelayPPMode })
        host.set (*id, 1.0f);

    auto buffer = sineBuffer (220.0, 0.4f, 4096);

    // Two rounds with different values, 0.3 and then 0.7 for the levels and 0.5 then 1.5 for the
    // left time, so each round brings fresh changes to take up.
    for (int round = 0; round < 2; ++round)
    {
        // Changes queue up on this (message) thread; the stages take them inside the check.
        for (const auto* id : { &ParameterIDs::DistortionGain, &ParameterIDs::DistortionTone, &ParameterIDs::DelayAmount,
                                &ParameterIDs::DelayFeedback, &ParameterIDs::ReverbMix, &ParameterIDs::ReverbDecay,
                                &ParameterIDs::ReverbPreDelay, &ParameterIDs::OutputAmp })
            host.set (*id, 0.3f + 0.4f * (float) round);

        host.set (ParameterIDs::DelayTimeL, 0.5f + (float) round);
        // Clear requests are queued before the check, so carrying them out is counted in it.
        delay.requestClear();
        reverb.requestClear();

        // Counts allocations and deallocations from here to the end of the round.
        vellix::test::ScopedAllocationCheck check;

        for (int start = 0; start < buffer.getNumSamples(); start += subBlock)
        {
            distortion.processSubBlock (buffer, start, subBlock);
            delay.processSubBlock (buffer, start, subBlock);
            reverb.processSubBlock (buffer, start, subBlock);
        }

        // The output gain runs once over the whole buffer, after the three stages have processed
        // it sub-block by sub-block.
        output.applyGain (buffer, buffer.getNumSamples());

        EXPECT_EQ (check.allocations(), 0u) << "round " << round;
        EXPECT_EQ (check.deallocations(), 0u) << "round " << round;
    }
}
} // namespace
