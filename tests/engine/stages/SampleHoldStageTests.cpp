#include "StagesTestSupport.h"

#include "engine/NoiseGen.h"
#include "engine/ZD_SampleHoldStage.h"

#include <gtest/gtest.h>

namespace
{
using namespace vellix::test::stages;

class SampleHoldStageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        noise.set_sample_freq (2.0f * (float) hostRate);
        stage.setSampleRate ((float) hostRate);
    }

    /** The oscillator stage's next sub-block of noise in bank buffer 8. */
    void nextNoise (int numHostSamples)
    {
        noise.process_block ((*host.bank)[8].data(), 2 * numHostSamples);
    }

    float noiseAt (int i) const { return (*host.bank)[8][(size_t) i]; }

    StageHost host;
    NoiseGen noise;
    ZD_SampleHoldStage stage { host.state(), host.xmodUnit };
};

TEST_F (SampleHoldStageTest, InputScalingGoesThroughItsThreeStates)
{
    EXPECT_EQ (stage.inputScale, 1.0f);
    EXPECT_EQ (stage.inputOffset, 0.0f);

    // Buffers set but no FM depth delivered yet: the input is the constant 0.5.
    stage.setBuffers (*host.bank);
    nextNoise (subBlock);
    EXPECT_FLOAT_EQ (stage.sample (subBlock, true), 0.5f);

    for (int i = 0; i < 2 * subBlock; ++i)
        ASSERT_EQ ((*host.bank)[9][(size_t) i], 0.5f);

    // After the first delivery the input is the noise itself, also after new buffers.
    stage.refreshInputScaling();
    nextNoise (subBlock);
    EXPECT_FLOAT_EQ (stage.sample (subBlock, true), noiseAt (0));

    stage.setBuffers (*host.bank);
    nextNoise (subBlock);
    EXPECT_FLOAT_EQ (stage.sample (subBlock, true), noiseAt (0));
}

TEST_F (SampleHoldStageTest, HoldsBetweenCycleStartsAndSettlesWithinOneSubBlock)
{
    for (const auto rate : { 22050.0f, 44100.0f, 96000.0f, 192000.0f })
    {
        stage.setSampleRate (rate);
        EXPECT_FLOAT_EQ (stage.lagCoefficient, -100.0f);
    }

    stage.setSampleRate ((float) hostRate);
    stage.setBuffers (*host.bank);
    stage.refreshInputScaling();

    auto held = 0.0f;

    for (const auto trigger : { true, false, false, true, false, true })
    {
        const auto length = trigger ? 16 : 48;
        nextNoise (length);

        if (trigger)
            held = noiseAt (0);

        EXPECT_FLOAT_EQ (stage.sample (length, trigger), held);
        EXPECT_FLOAT_EQ (stage.laggedValue, held);
    }

    // An empty sub-block changes nothing.
    EXPECT_FLOAT_EQ (stage.sample (0, true), held);
}
} // namespace
