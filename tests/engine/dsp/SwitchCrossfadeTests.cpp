/*
 * Tests the switch crossfade. It derives a per-sample step from the sample rate and rests at full
 * gain until a value is requested. On a request, slot 0 dips to silence, the slot flips and takes
 * the value, and the gain rises back. A second test checks that the step is at most 1 for very low
 * or invalid rates.
 */
#include "engine/SwitchCrossfade.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (SwitchCrossfade, RestsAtFullGainAndDipsThroughSilenceToSwapItsSlot)
{
    SwitchCrossfade fade;
    fade.set_sample_freq (48000.0);
    // 48000 x 0.02 s = 960 samples per fade, so each sample moves the gain by 1/960.
    EXPECT_DOUBLE_EQ (fade.get_step(), 1.0 / 960.0); // 0.02 s

    // Without a request nothing moves, which is how the mixer stage holds it.
    fade.process (10000);
    EXPECT_EQ (fade.get_gain (0), 1.0f);
    EXPECT_EQ (fade.get_gain (1), 1.0f);
    EXPECT_FALSE (fade.is_active());

    fade.select (5);
    // 480 samples at 1/960 each take slot 0's gain halfway down, to 0.5.
    fade.process (480);
    EXPECT_TRUE (fade.is_active());
    EXPECT_NEAR (fade.get_gain (0), 0.5f, 1.0e-6f);
    EXPECT_EQ (fade.get_active_slot(), 0);

    fade.process (480); // silent: the slot flips and takes the value
    EXPECT_NEAR (fade.get_gain (0), 0.0f, 1.0e-6f);
    fade.process (1);
    EXPECT_EQ (fade.get_active_slot(), 1);
    EXPECT_EQ (fade.get_value(), 5);

    // A further 960 samples bring both gains back to 1.
    fade.process (960);
    EXPECT_EQ (fade.get_gain (0), 1.0f);
    EXPECT_EQ (fade.get_gain (1), 1.0f);
    fade.process (1);
    EXPECT_FALSE (fade.is_active());
    EXPECT_EQ (fade.get_value(), 5);
}

TEST (SwitchCrossfade, StepNeverExceedsOneSamplePerFade)
{
    SwitchCrossfade fade;
    // At 10 Hz a fade would last 0.2 samples, and 0 or NaN gives no usable length; each expects a
    // step of 1.
    for (const auto& [rate, step] : { std::pair { 44100.0, 1.0 / 882.0 }, std::pair { 10.0, 1.0 }, std::pair { 0.0, 1.0 }, std::pair { std::nan (""), 1.0 } })
    {
        fade.set_sample_freq (rate);
        EXPECT_DOUBLE_EQ (fade.get_step(), step) << "rate " << rate;
    }
}
