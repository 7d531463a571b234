/*
 * Tests ZD_ControlStage, which holds a voice's ADSR envelope, its LFO phase increment and the
 * envelope repeat flags. Each fixture test sets parameters through StageHost and calls settle so
 * the stage takes them. It then reads the stage's fields or drives the envelope directly. The LFO
 * test rebuilds the sine the voice would make from lfoPhaseIncrement and measures it by zero
 * crossings. Tempo reaches the stage through host.lfoUnit. A separate test builds a stage with no
 * sample rate to show that tempo changes wait for setSampleRate.
 */
#include "StagesTestSupport.h"

#include "engine/ZD_ControlStage.h"
#include "parameters/ParameterIDs.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace vellix::test::stages;
namespace ids = ParameterIDs;

class ControlStageTest : public ::testing::Test
{
protected:
    // The sample rate must be set before settle, because updateLfoIncrements has nothing to divide
    // by until a rate is known.
    void SetUp() override
    {
        stage.setSampleRate ((float) hostRate);
        stage.setBuffers (*host.bank);
        settle (stage);
    }

    /** The voice LFO's sine output, one value per sub-block, as the voice's control step
        produces it from the stage's phase increment. */
    std::vector<float> lfoSineOverSeconds (double seconds)
    {
        // The increment is only recomputed while the rate is dirty, so refresh it here or the
        // rebuilt sine would use a stale rate.
        if (stage.lfoRateDirty)
            stage.updateLfoIncrements();

        std::vector<float> out;
        // One value per sub-block, so 8 seconds gives 8 × hostRate / subBlock values.
        const auto blocks = (int) (seconds * hostRate / subBlock);
        auto phase = 0.0;

        for (int i = 0; i < blocks; ++i)
        {
            out.push_back ((float) std::cos (phase));
            // The per-sample increment times subBlock is one sub-block's advance. Wrapping at 2π
            // keeps the double phase precise over long runs.
            phase = std::fmod (phase + (double) stage.lfoPhaseIncrement * subBlock, 2.0 * juce::MathConstants<double>::pi);
        }

        return out;
    }

    StageHost host;
    ZD_ControlStage stage { host.state(), host.lfoUnit };
};

TEST_F (ControlStageTest, EnvelopeFollowsItsParameters)
{
    host.set (ids::ADSRAttack, 0.05f);
    host.set (ids::ADSRDecay, 0.2f);
    host.set (ids::ADSRSustain, 0.5f);
    host.set (ids::ADSRRelease, 0.3f);
    settle (stage);

    // The expected level goes through the parameter's own 0..1 mapping, so any quantisation in the
    // parameter cannot fail the test.
    const auto sustain = host.parameter (ids::ADSRSustain).convertFrom0to1 (host.parameter (ids::ADSRSustain).getValue());
    std::vector<float> env ((size_t) hostRate);

    stage.adsr.note_on();
    stage.adsr.process_block (env.data(), (std::int64_t) env.size());

    // The sample index of the maximum, divided by hostRate, is the end of the 0.05 s attack.
    const auto peakAt = (double) std::distance (env.begin(), std::max_element (env.begin(), env.end()));
    EXPECT_NEAR (peakAt / hostRate, 0.05, 0.001);
    // Half a second in is past attack plus decay (0.05 + 0.2 = 0.25 s), so the envelope must
    // already rest at the sustain level.
    EXPECT_NEAR (env[(size_t) (0.5 * hostRate)], sustain, 0.005);
    EXPECT_NEAR (env.back(), sustain, 0.001);

    stage.adsr.note_off();
    stage.adsr.process_block (env.data(), (std::int64_t) env.size());

    // The release starts from the sustain level and ends within its time.
    EXPECT_NEAR (env[0], sustain, 0.01);
    auto endOfRelease = 0.0;

    // The last sample above 1e-4 marks where the 0.3 s release has died away.
    for (size_t i = 0; i < env.size(); ++i)
        if (env[i] > 1.0e-4f)
            endOfRelease = (double) i / hostRate;

    EXPECT_GT (endOfRelease, 0.15);
    EXPECT_LT (endOfRelease, 0.3);
}

TEST_F (ControlStageTest, LfoFollowsItsRateAndTheTempoWhenSynced)
{
    struct Case
    {
        float rate;
        bool synced;
        double tempo;
        double expectedHz; // synced: rate cycles per two beats
    };

    // At 120 BPM two beats last 1 s, so rate 2 gives 2 Hz. At 90 BPM they last 4/3 s, so 2 gives
    // 1.5 Hz. At 150 BPM they last 0.8 s, so 5 gives 6.25 Hz.
    for (const auto c : { Case { 2.0f, false, 0.0, 2.0 },
                          Case { 0.5f, false, 0.0, 0.5 },
                          Case { 2.0f, true, 120.0, 2.0 },
                          Case { 2.0f, true, 90.0, 1.5 },
                          Case { 5.0f, true, 150.0, 6.25 } })
    {
        SCOPED_TRACE (juce::String (c.rate) + (c.synced ? " synced at " + juce::String (c.tempo) : " free"));

        // The processor switches the time unit with LFOSync and pushes the host tempo into it.
        host.lfoUnit.set_is_synced (c.synced);
        if (c.synced)
            host.lfoUnit.set_tempo (c.tempo);

        host.set (ids::LFOSync, c.synced ? 1.0f : 0.0f);
        host.set (ids::LFOFreq, c.rate);
        settle (stage);

        const auto sine = lfoSineOverSeconds (8.0);
        // The rebuilt sine has one value per sub-block, so its sample rate is hostRate / subBlock.
        const auto hz = vellix::test::signal::frequencyByZeroCrossings (sine.data(), sine.size(), hostRate / subBlock);
        EXPECT_NEAR (hz, c.expectedHz, c.expectedHz * 0.01);
    }

    // A tempo change while synced takes effect at once.
    host.lfoUnit.set_tempo (60.0);
    // The last case left rate 5 synced. At 60 BPM two beats last 2 s, giving 2.5 Hz. The flag is
    // already clear, so the stage recomputed the increment inside set_tempo.
    EXPECT_FALSE (stage.lfoRateDirty);
    const auto sine = lfoSineOverSeconds (8.0);
    EXPECT_NEAR (vellix::test::signal::frequencyByZeroCrossings (sine.data(), sine.size(), hostRate / subBlock), 2.5, 0.025);
}

TEST_F (ControlStageTest, NonPositiveRateIsTakenAsATenThousandthOfAHertz)
{
    for (const auto rate : { 0.0f, -3.0f })
    {
        stage.lfoSync = false;
        stage.lfoRate = rate;
        // True means the increment was computed. Rates of 0 or below are raised to 0.0001 Hz, so
        // the increment is 2π × 0.0001 / hostRate and samples per radian stays finite.
        ASSERT_TRUE (stage.updateLfoIncrements());
        EXPECT_FLOAT_EQ (stage.lfoRate, 0.0001f);
        EXPECT_FLOAT_EQ (stage.lfoPhaseIncrement, (float) (2.0 * juce::MathConstants<double>::pi * 0.0001 / hostRate));
        EXPECT_TRUE (std::isfinite (stage.lfoSamplesPerRadian));
    }
}

TEST (ControlStageBeforePreparation, TempoChangeOnlyMarksTheRateUntilTheSampleRateIsKnown)
{
    StageHost host;
    ZD_ControlStage stage { host.state(), host.lfoUnit };

    host.lfoUnit.set_is_synced (true);
    host.lfoUnit.set_tempo (140.0);

    EXPECT_FLOAT_EQ (stage.tempo, 140.0f);
    EXPECT_TRUE (stage.lfoRateDirty);
    EXPECT_EQ (stage.lfoPhaseIncrement, 0.0f);
    // With no sample rate the update fails and leaves the increment at 0.
    EXPECT_FALSE (stage.updateLfoIncrements()); // nothing to divide by yet
    EXPECT_EQ (stage.lfoPhaseIncrement, 0.0f);

    // Setting the rate clears the pending tempo change, computes the increment and passes the same
    // rate to the ADSR.
    stage.setSampleRate (44100.0f);
    EXPECT_FALSE (stage.lfoRateDirty);
    EXPECT_GT (stage.lfoPhaseIncrement, 0.0f);
    EXPECT_EQ (stage.adsr.sampleRate, 44100.0f);
}

TEST_F (ControlStageTest, RepeatModesSetTheFlagsAndAlwaysTellTheVoice)
{
    // Without a callback installed a change must still be safe.
    host.set (ids::ADSRRepeat, 2.0f);
    settle (stage);
    EXPECT_TRUE (stage.repeatEnabled);

    int calls = 0;
    stage.onRepeatModeChanged = [&calls] { ++calls; };

    struct Case
    {
        float value;
        bool enabled, free;
    };

    // The cases show the mapping: 0 is enabled and free, 1 is disabled, and 2 is enabled but not
    // free. The last 0 follows a 2, so it is a real change again.
    for (const auto c : { Case { 0.0f, true, true }, Case { 1.0f, false, false }, Case { 2.0f, true, false }, Case { 0.0f, true, true } })
    {
        SCOPED_TRACE (c.value);
        const auto callsBefore = calls;
        // Cleared before each case, so a true reading proves this change set the flag.
        stage.repeatModeChanged = false;

        host.set (ids::ADSRRepeat, c.value);
        settle (stage);

        EXPECT_EQ (stage.repeatEnabled, c.enabled);
        EXPECT_EQ (stage.repeatFree, c.free);
        EXPECT_TRUE (stage.repeatModeChanged);
        EXPECT_EQ (calls, callsBefore + 1);
    }
}
} // namespace
