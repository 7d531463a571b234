#include "engine/LinearRamp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** Samples until the ramp lands on its target, advancing one sample at a time. */
int samplesToArrive (LinearRamp& ramp)
{
    int count = 0;

    while (ramp.current != (double) ramp.target && count < 1000000)
    {
        ramp.advance (1);
        ++count;
    }

    return count;
}

TEST (LinearRamp, MovesAtAFullScaleSlopeWhateverTheDistance)
{
    struct Case
    {
        float rate, from, to;
        double expectedSeconds;
    };

    // 0.005 s per full unit: 0 -> 1 takes 5 ms at any rate, 1 -> 0.5 half of that.
    for (const auto& c : { Case { 44100.0f, 0.0f, 1.0f, 0.005 }, Case { 96000.0f, 0.0f, 1.0f, 0.005 },
                           Case { 48000.0f, 1.0f, 0.5f, 0.0025 }, Case { 48000.0f, 0.2f, 0.0f, 0.001 } })
    {
        LinearRamp ramp (0.005f, c.rate, c.from);
        ramp.setTarget (c.to);

        EXPECT_NEAR (samplesToArrive (ramp), c.expectedSeconds * c.rate, 1.0) << c.rate << ": " << c.from << " -> " << c.to;
        EXPECT_FALSE (ramp.isMoving());
    }
}

TEST (LinearRamp, BlockAdvanceNeverPassesTheTarget)
{
    LinearRamp ramp (0.005f, 48000.0f, 0.0f);
    ramp.setTarget (0.3f);
    ramp.advance (32);
    EXPECT_NEAR (ramp.current, 32.0 / 240.0, 1.0e-8);

    ramp.advance (1000);
    EXPECT_EQ (ramp.current, (double) 0.3f);
    EXPECT_FALSE (ramp.isMoving());
}

TEST (LinearRamp, ZeroTimeJumpsAndARateChangeKeepsTheSlopeInSeconds)
{
    LinearRamp jump (0.0f, 48000.0f, 0.0f);
    jump.setTarget (0.7f);
    EXPECT_EQ (jump.current, (double) 0.7f);

    LinearRamp ramp (0.01f, 44100.0f, 0.0f);
    ramp.setTarget (1.0f);
    ramp.advance (220); // about half way after 5 ms
    ramp.setRate (88200.0f);
    EXPECT_NEAR (samplesToArrive (ramp), 442, 1); // the other 5 ms at the new rate
}
} // namespace
