/*
 * Tests ZD_MixerStage: its ladder filter's cutoff and resonance, the cutoff modulation amounts per
 * source, velocity, source level ramps and output bounds. Responses are measured with the gainAt
 * and renderFilter helpers on stage.mixerStage. setFilter sets the base cutoff and resonance and
 * then skips the cutoff glide, so measurements see the final values. Modulation is injected by
 * writing modulationExponent in octaves and then calling updateCutoff, which applies the rate and
 * upper limits.
 */
#include "StagesTestSupport.h"

#include "engine/ZD_MixerStage.h"
#include "parameters/ParameterIDs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace vellix::test::stages;
namespace ids = ParameterIDs;

class MixerStageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        stage.setSampleRate ((float) hostRate);
        stage.setBuffers (*host.bank);
        settle (stage);
    }

    /** Base cutoff and resonance as the voice sees them right after a note reset. */
    void setFilter (float cutoffHz, float resonance)
    {
        host.set (ids::VCFFreq, cutoffHz);
        host.set (ids::VCFResonance, resonance);
        settle (stage);
        // The cutoff normally glides over about a tenth of a second. Without this jump, gainAt
        // would measure a cutoff still on its way.
        stage.mixerStage.cutoffRamp.jumpToDestination();
    }

    StageHost host;
    ZD_MixerStage stage { host.state(), host.xmodUnit };
};

// At resonance 0 the ladder is (1 + s)^-4: -12.04 dB at the cutoff, -3 dB at 0.435 x cutoff.
TEST_F (MixerStageTest, CutoffLandsWhereTheLadderPutsIt)
{
    for (const auto cutoff : { 60.0f, 1000.0f, 4000.0f, 12000.0f })
    {
        SCOPED_TRACE (cutoff);
        setFilter (cutoff, 0.0f);

        // At the cutoff |1 + j|^-4 is 1/4, which is -12.04 dB.
        EXPECT_NEAR (gainAt (stage.mixerStage, cutoff), -12.04, 0.4);
        EXPECT_NEAR (gainAt (stage.mixerStage, 0.435 * cutoff), -3.01, 0.4);

        // |1 + 2j|^-4, where the decimator still passes it.
        if (2.0 * cutoff < 0.4 * hostRate)
        {
            // |1 + 2j| is √5, so the gain is 1/25, which is -27.96 dB. This is only checked below
            // 0.4 × hostRate.
            EXPECT_NEAR (gainAt (stage.mixerStage, 2.0 * cutoff), -27.96, 0.5);
        }
    }
}

TEST_F (MixerStageTest, ResonancePeaksAtTheCutoffAndLowersTheBass)
{
    setFilter (1000.0f, 0.9f);

    auto peakHz = 0.0, peakGain = -1000.0;

    // A sweep from 800 to 1250 Hz in 1% steps, keeping the loudest point.
    for (double hz = 800.0; hz <= 1250.0; hz *= 1.01)
    {
        const auto g = gainAt (stage.mixerStage, hz);

        if (g > peakGain)
        {
            peakGain = g;
            peakHz = hz;
        }
    }

    EXPECT_NEAR (peakHz, 1000.0, 30.0);
    // The peak must stand at least 6 dB above the 100 Hz bass.
    EXPECT_GT (peakGain, gainAt (stage.mixerStage, 100.0) + 6.0);

    // Feedback k = 4.05 x resonance: the pass band sits at 1 / (1 + k).
    for (const auto resonance : { 0.0f, 0.5f, 0.9f })
    {
        SCOPED_TRACE (resonance);
        setFilter (4000.0f, resonance);
        // E.g. resonance 0.5 gives k = 2.025, so the bass sits at 20 log10(1 / 3.025) ≈ -9.6 dB.
        EXPECT_NEAR (gainAt (stage.mixerStage, 100.0), 20.0 * std::log10 (1.0 / (1.0 + 4.05 * resonance)), 0.3);
    }
}

TEST_F (MixerStageTest, DepthsGiveOctavesOfCutoffPerSource)
{
    struct Case
    {
        const juce::String& id;
        bool sampleHoldKeySource;
        float depth;
        float keyOctaves, lfoOctaves, envOctaves; // per unit of each source
    };

    // The keyboard at depth 1 gives 1/65536 octaves per pitch unit, so one octave per 65536 units.
    // S/H at 0.5 gives 2, so 4 per unit of depth. LFO depth 1 gives 19/12 octaves. The envelope at
    // 0.5 gives 3.75, so 7.5 per unit of depth.
    const Case cases[] = {
        { ids::VCFModDepth, false, 1.0f, 1.0f / 65536.0f, 0.0f, 0.0f },     // keyboard: one to one
        { ids::VCFModDepth, true, 0.5f, 2.0f, 0.0f, 0.0f },                 // S/H: 4 octaves per unit
        { ids::VCFLfoModDepth, false, 1.0f, 0.0f, 1.5833334f, 0.0f },
        { ids::VCFEnvModDepth, false, 0.5f, 0.0f, 0.0f, 3.75f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id + (c.sampleHoldKeySource ? " S/H" : ""));

        // All three depths are cleared first, so only the case's own source has a nonzero amount.
        for (const auto* id : { &ids::VCFModDepth, &ids::VCFLfoModDepth, &ids::VCFEnvModDepth })
            host.set (*id, 0.0f);

        host.set (ids::VCFModSrc, c.sampleHoldKeySource ? 1.0f : 0.0f);
        host.set (c.id, c.depth);
        settle (stage);

        EXPECT_FLOAT_EQ (stage.keyTrackAmount, c.keyOctaves);
        EXPECT_FLOAT_EQ (stage.lfoCutoffAmount, c.lfoOctaves);
        EXPECT_FLOAT_EQ (stage.envCutoffAmount, c.envOctaves);
    }
}

TEST_F (MixerStageTest, KeyTrackingMovesTheMeasuredCutoffByTheKeyboardDistance)
{
    setFilter (1000.0f, 0.0f);
    host.set (ids::VCFModDepth, 1.0f);
    settle (stage);

    // The voice's key source is the note pitch less 59 semitones; 71 is one octave above.
    const auto notePitch = 71.0f * 5461.3335f;
    // 322218.66 is 59 × 5461.3335. Note 71 is 12 semitones up, 65536 units, so the cutoff moves by
    // one octave to 2000 Hz.
    stage.mixerStage.modulationExponent = (notePitch - 322218.66f) * stage.keyTrackAmount;

    EXPECT_NEAR (gainAt (stage.mixerStage, 2000.0), -12.04, 0.4);

    // A full envelope at depth 1 / 7.5 opens the filter by one octave.
    host.set (ids::VCFModDepth, 0.0f);
    host.set (ids::VCFEnvModDepth, 1.0f / 7.5f);
    settle (stage);
    // The envelope at 1 times 7.5 × (1 / 7.5) is one octave, again 2000 Hz.
    stage.mixerStage.modulationExponent = 1.0f * stage.envCutoffAmount;

    EXPECT_NEAR (gainAt (stage.mixerStage, 2000.0), -12.04, 0.4);
}

TEST_F (MixerStageTest, FilterModulationUpdatesStopOnlyOnceAllDepthsAreZero)
{
    // The count starts at 1, so one update is still owed. Each take of a positive count lowers it,
    // and at 0 the updates stop.
    EXPECT_EQ (stage.filterModIdle, 1);
    EXPECT_TRUE (stage.takeFilterModUpdate()); // brings the sum to 0
    EXPECT_FALSE (stage.takeFilterModUpdate());

    host.set (ids::VCFLfoModDepth, 0.25f);
    settle (stage);
    // Any nonzero depth sets -1, which asks for updates without end.
    EXPECT_EQ (stage.filterModIdle, -1);

    // Without end, and never counted towards wrapping round to 0.
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE (stage.takeFilterModUpdate());

    EXPECT_EQ (stage.filterModIdle, -1);

    host.set (ids::VCFLfoModDepth, 0.0f);
    settle (stage);
    // Once all depths are 0 again, the count returns to 1 so one last update clears the
    // modulation.
    EXPECT_EQ (stage.filterModIdle, 1);
}

TEST_F (MixerStageTest, VelocityLowersTheCutoffAndTheEnvelopeLevel)
{
    setFilter (8000.0f, 0.0f);
    host.set (ids::VCFVelo, 1.0f);
    host.set (ids::VCAVelo, 1.0f);
    host.set (ids::VCAModAmount, 0.8f);
    settle (stage);

    const auto depth = stage.mixerStage.vcaEnvDepth;

    struct Case
    {
        float velocity, cutoffOctaves, levelFactor;
    };

    // With both velocity amounts at 1, the cutoff moves 3 × (velocity − 1) octaves and the level
    // scales by velocity squared: 0.5 gives -1.5 octaves and 0.25. At velocity 2, 8000 × 2^3 =
    // 64000 is held at maxCutoff.
    for (const auto c : { Case { 0.0f, -3.0f, 0.0f }, Case { 0.5f, -1.5f, 0.25f }, Case { 1.0f, 0.0f, 1.0f }, Case { 2.0f, 3.0f, 4.0f } })
    {
        SCOPED_TRACE (c.velocity);
        stage.noteOn (60, c.velocity);

        EXPECT_NEAR (stage.mixerStage.updateCutoff (subBlock), std::min (8000.0f * std::exp2 (c.cutoffOctaves), stage.mixerStage.maxCutoff), 1.0f);

        // The level takes the new velocity at its next re-target, not at the note-on.
        stage.mixerStage.vcaLevelRamp.setTarget (-1.0f);
        stage.setBuffers (*host.bank);
        EXPECT_NEAR (stage.mixerStage.vcaLevelRamp.target, c.levelFactor * depth, 1.0e-5f);
    }
}

TEST_F (MixerStageTest, SourceLevelsMoveAtFullScaleSlopeOfFiveMillisecondsAtAnyRate)
{
    for (const auto rate : { 44100.0f, 48000.0f, 96000.0f })
    {
        SCOPED_TRACE (rate);
        stage.setSampleRate (rate);
        auto& level = stage.mixerStage.noiseLevel;

        host.set (ids::NoiseAmp, 0.0f);
        settle (stage);
        level.snapToTarget();

        host.set (ids::NoiseAmp, 1.0f);
        settle (stage);

        // The levels run at twice the host rate.
        const auto fullScale = (int) std::lround (2.0 * rate * 0.005);
        level.advance (fullScale - 2);
        EXPECT_LT (level.current, 1.0);
        level.advance (2);
        EXPECT_DOUBLE_EQ (level.current, 1.0);

        // Half the distance takes half the time.
        level.setTarget (0.5f);
        // Half the distance takes (441 + 1) / 2 = 221 samples at 44100 Hz. The check stops one
        // sample short of that.
        level.advance ((fullScale + 1) / 2 - 1);
        EXPECT_GT (level.current, 0.5);
        level.advance (1);
        EXPECT_DOUBLE_EQ (level.current, 0.5);
    }
}

TEST_F (MixerStageTest, CutoffIsHeldBelowHalfTheRateAndTheUpperLimit)
{
    struct Case
    {
        float rate, cutoff, octaves, expected;
    };

    const auto nan = std::numeric_limits<float>::quiet_NaN();

    // At 22050 Hz the base cutoff is held at 11025, and updateCutoff then holds it at 0.48 × 22050
    // = 10584. A NaN exponent ends at the 21000 upper limit. 1000 × 2^-2 = 250.
    for (const auto c : { Case { 44100.0f, 16000.0f, 0.0f, 16000.0f },
                          Case { 44100.0f, 16000.0f, 1.0f, 21000.0f },   // 0.48 x 44100 is above 21000
                          Case { 22050.0f, 16000.0f, 0.0f, 10584.0f },   // held at 11025, then at 0.48 x rate
                          Case { 48000.0f, 1000.0f, -2.0f, 250.0f },
                          Case { 48000.0f, 1000.0f, nan, 21000.0f } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " " + juce::String (c.cutoff) + " " + juce::String (c.octaves));
        stage.setSampleRate (c.rate);
        setFilter (c.cutoff, 0.0f);

        if (c.rate == 22050.0f)
        {
            EXPECT_FLOAT_EQ (stage.mixerStage.cutoffRamp.to, 11025.0f);
        }

        stage.mixerStage.modulationExponent = c.octaves;
        EXPECT_NEAR (stage.mixerStage.updateCutoff (subBlock), c.expected, c.expected * 1.0e-5f);
    }
}

TEST_F (MixerStageTest, CutoffChangesGlideOverATenthOfASecond)
{
    setFilter (1000.0f, 0.0f);
    host.set (ids::VCFFreq, 4000.0f);
    settle (stage);

    // The number of sub-blocks in 100 ms, the length of the glide.
    const auto blocksIn100ms = (int) (0.1 * hostRate / subBlock);
    auto halfway = 0.0f;

    for (int i = 0; i < blocksIn100ms; ++i)
    {
        const auto fc = stage.mixerStage.updateCutoff (subBlock);
        // The glide must neither dip below the start nor overshoot the target.
        EXPECT_GE (fc, 999.0f);
        EXPECT_LE (fc, 4000.0f);

        if (i == blocksIn100ms / 2)
            halfway = fc;
    }

    EXPECT_GT (halfway, 3000.0f); // exponential: most of the way after half the time
    EXPECT_NEAR (stage.mixerStage.updateCutoff (subBlock), 4000.0f, 40.0f);
    // One 10 ms update finishes the glide, so the next reading is exactly 4000.
    stage.mixerStage.updateCutoff ((int) hostRate / 100);
    EXPECT_FLOAT_EQ (stage.mixerStage.updateCutoff (subBlock), 4000.0f);
}

// Full resonance sits just past self-oscillation: whatever comes in, the soft clip and the
// peak limiter must keep the output finite and bounded.
TEST_F (MixerStageTest, FullResonanceWithMaximumInputStaysBounded)
{
    // 4 × hostRate samples, which is two seconds at the filter's doubled rate.
    const auto numSamples = (int) (2 * hostRate * 2.0);

    auto square = std::vector<float> ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        square[(size_t) i] = (i / 400) % 2 == 0 ? 4.0f : -4.0f; // all four sources at full scale

    auto silence = std::vector<float> ((size_t) numSamples, 0.0f);
    // A single tiny sample gives full resonance something to start oscillating from.
    silence[0] = 5.0e-20f;

    for (const auto cutoff : { 16.0f, 120.0f, 1000.0f, 16000.0f })
    {
        for (const auto* input : { &square, &silence })
        {
            SCOPED_TRACE (juce::String (cutoff) + (input == &square ? " square" : " silence"));
            setFilter (cutoff, 1.0f);
            // The filter state is cleared so each run starts from rest, whatever the run before it
            // left behind.
            stage.mixerStage.filter.clear();

            const auto out = renderFilter (stage.mixerStage, *input);
            auto peak = 0.0f;

            for (const auto v : out)
            {
                ASSERT_TRUE (std::isfinite (v));
                peak = std::max (peak, std::abs (v));
            }

            EXPECT_LT (peak, 6.0f);
        }
    }

    // A loud sine right at the resonance.
    setFilter (1000.0f, 1.0f);
    // The sine is made at the filter's 2 × hostRate, so it lands on the 1000 Hz peak.
    const auto out = renderFilter (stage.mixerStage, sine (1000.0, 2 * hostRate, numSamples, 4.0f));
    EXPECT_LT (rmsOf (out, 0, out.size()), 6.0);
}

TEST_F (MixerStageTest, TwoPoleModelIsBuiltWithTheStageSettings)
{
    const auto& tuning = stage.mixerStage.tuning;
    EXPECT_DOUBLE_EQ (tuning.driveDb, -5.5);
    EXPECT_DOUBLE_EQ (tuning.volumeDb, -1.85);

    // The reference is built by hand with the stage's drive and volume and a low-pass-only mix.
    Filter2PoleType1 reference;
    reference.reset();
    reference.setDrive (-5.5f);
    reference.setVolume (-1.85f);
    reference.setMix (1.0f, 0.0f, 0.0f);

    auto& model = stage.mixerStage.filter.pole;
    model.reset();
    // resetPole must apply the same tuning to the stage's own pole.
    stage.mixerStage.filter.resetPole (tuning);

    const auto in = sine (300.0, 4 * hostRate, 4 * 256, 0.5f);
    std::vector<float> expected (in.size()), actual (in.size()), g (256, 0.05f), k (256, 0.5f);
    reference.process (in.data(), expected.data(), g.data(), k.data(), 256);
    // The same input and the same per-sample coefficients (g 0.05, k 0.5) go to both over 256
    // samples.
    model.process (in.data(), actual.data(), g.data(), k.data(), 256);

    EXPECT_EQ (expected, actual);
    // A real signal must come out, so the equality above cannot pass on two silent buffers.
    EXPECT_GT (vellix::test::stages::rmsOf (actual, 0, actual.size()), 0.01);
}
} // namespace
