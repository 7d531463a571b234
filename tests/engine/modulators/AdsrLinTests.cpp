// AdsrLin measured sample by sample: section lengths, end levels, linearity, release rules.
#include "parameters/AdsrLin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using zandrel::ohm::dsp::AdsrLin;

namespace
{
// Writes the public fields directly: times in seconds, sustainLevel as a level.
AdsrLin make_envelope (float rate, float attack, float decay, float sustain, float slope, float release)
{
    AdsrLin env;
    env.sampleRate = rate;
    env.attackTime = attack;
    env.decayTime = decay;
    env.sustainLevel = sustain;
    env.slopeTime = slope;
    env.releaseTime = release;
    return env;
}

/** Ticks until the section changes (or a limit); returns the samples spent and the values seen. */
std::int64_t run_section (AdsrLin& env, std::vector<double>& values, std::int64_t limit = 10'000'000)
{
    // The section at entry is the one being measured. The tick that leaves it is also counted and
    // recorded, so v.back() is the level the section ends on.
    const auto section = env.section;
    std::int64_t n = 0;
    // Cleared so the vector holds only this section's values.
    values.clear();

    // The limit stops the loop on sections that never end.
    while (env.section == section && n < limit)
    {
        env.tick();
        values.push_back (env.value);
        ++n;
    }

    return n;
}

/** Largest distance of the values from the straight line through the first and last of them. */
double deviation_from_line (const std::vector<double>& v, double start)
{
    double worst = 0.0;
    const auto n = (double)v.size();

    for (size_t i = 0; i < v.size(); ++i)
    {
        // The line starts at `start`, the value before the first recorded tick, and expects value
        // i at fraction (i + 1) / n. For example, n = 4, start 0 and back 1 give 0.25, 0.5, 0.75
        // and 1.
        const auto line = start + (v.back() - start) * (double)(i + 1) / n;
        worst = std::max (worst, std::abs (v[i] - line));
    }

    return worst;
}
} // namespace

// Each section must last its time multiplied by the rate, truncated. For example, 0.0123 s at
// 48000 Hz gives 590.4, so 590 samples. The attack must end exactly on 1.0 and the decay exactly
// on the sustain level.
TEST (AdsrLin, SectionsLastTheirTimesAndEndOnTheirLevels)
{
    struct Case
    {
        float rate, attack, decay, sustain, slope, release;
    };

    const Case cases[] = {
        { 44100.0f, 0.01f, 0.1f, 0.85f, 4.0f, 0.25f },
        { 48000.0f, 0.0123f, 0.0456f, 0.3f, 0.5f, 0.3f },
        { 96000.0f, 0.5f, 0.002f, 0.6f, 1.0f, 0.05f },
    };

    for (const auto& c : cases)
    {
        auto env = make_envelope (c.rate, c.attack, c.decay, c.sustain, c.slope, c.release);
        // The cast truncates the sample count toward zero.
        const auto samples = [&] (float t)
        { return (std::int64_t) (t * c.rate); };
        std::vector<double> v;

        env.note_on();
        EXPECT_EQ (run_section (env, v), samples (c.attack));
        EXPECT_EQ (v.back(), 1.0);
        EXPECT_LT (deviation_from_line (v, 0.0), 1e-9);

        // ASSERT ends the test here, because the later checks would measure the wrong section.
        ASSERT_EQ (env.section, AdsrLin::decay);
        EXPECT_EQ (run_section (env, v), samples (c.decay));
        EXPECT_EQ (v.back(), (double)c.sustain);
        EXPECT_LT (deviation_from_line (v, 1.0), 1e-9);

        // The slope falls linearly to 0 over its time, and the envelope then rests.
        ASSERT_EQ (env.section, AdsrLin::slope);
        EXPECT_EQ (run_section (env, v), samples (c.slope));
        EXPECT_LT (deviation_from_line (v, c.sustain), 1e-9);
        EXPECT_EQ (env.section, AdsrLin::idle);
        EXPECT_EQ (env.value, 0.0);
    }
}

// At 100 Hz this slope time holds 0.6 flat for 199800 samples. The release then takes 0.5 × 100 =
// 50 samples down to idle.
TEST (AdsrLin, LongSlopeTimesHoldTheLevelForThatTimeThenRelease)
{
    auto env = make_envelope (100.0f, 0.01f, 0.01f, 0.6f, 1998.0f, 0.5f);
    std::vector<double> v;

    env.note_on();
    run_section (env, v);
    run_section (env, v);
    ASSERT_EQ (env.section, AdsrLin::slope);

    EXPECT_EQ (run_section (env, v), 199800);
    // The comparison uses (double)0.6f because sustainLevel is a float.
    EXPECT_TRUE (std::all_of (v.begin(), v.end(), [] (double x)
                              { return x == (double)0.6f; }));

    ASSERT_EQ (env.section, AdsrLin::release);
    EXPECT_EQ (run_section (env, v), 50);
    EXPECT_LT (deviation_from_line (v, (double)0.6f), 1e-9);
    EXPECT_EQ (env.section, AdsrLin::idle);
}

TEST (AdsrLin, NoteOffReleasesLinearlyFromThePresentValue)
{
    // At 1000 Hz the attack is 10 samples, so 60 ticks land 50 samples into the 200-sample decay.
    auto env = make_envelope (1000.0f, 0.01f, 0.2f, 0.5f, 1998.0f, 0.1f);
    std::vector<double> v;

    env.note_on();
    for (int i = 0; i < 60; ++i) // into the decay
        env.tick();

    const auto level = env.value;
    env.note_off();
    ASSERT_EQ (env.section, AdsrLin::release);

    // The release lasts its full 100 samples, whatever level it starts from.
    EXPECT_EQ (run_section (env, v), 100);
    EXPECT_LT (deviation_from_line (v, level), 1e-9);
    EXPECT_EQ (env.value, 0.0);
    EXPECT_EQ (env.section, AdsrLin::idle);

    // A note_off while idle leaves the envelope idle.
    env.note_off(); // idle: nothing happens
    EXPECT_EQ (env.section, AdsrLin::idle);
}

// Both copies reach the same point 50 samples into the release. Only `twice` then gets a second
// note_off, and the two must stay bit-identical for 200 ticks.
TEST (AdsrLin, SecondNoteOffDuringTheReleaseDoesNotRestartIt)
{
    auto once = make_envelope (1000.0f, 0.01f, 0.05f, 0.7f, 1998.0f, 0.2f);
    auto twice = once;

    for (auto* env : { &once, &twice })
    {
        env->note_on();
        for (int i = 0; i < 100; ++i)
            env->tick();
        env->note_off();
        for (int i = 0; i < 50; ++i)
            env->tick();
    }

    twice.note_off();

    for (int i = 0; i < 200; ++i)
    {
        once.tick();
        twice.tick();
        ASSERT_EQ (once.value, twice.value) << i;
    }
}

// With no tick between the two calls, the value is still 0. The envelope goes straight to idle
// with no release and no remaining count.
TEST (AdsrLin, NoteOffBeforeAnySoundGoesIdleWithoutARelease)
{
    AdsrLin env;
    env.note_on();
    env.note_off(); // value still 0

    EXPECT_EQ (env.section, AdsrLin::idle);
    EXPECT_EQ (env.value, 0.0);
    EXPECT_EQ (env.remaining, AdsrLin::forever);
}

// 200 ticks pass the 40-sample attack and 50-sample decay and hold at 0.8. The 500-sample release
// then runs for 300 ticks, which leaves about 0.32.
TEST (AdsrLin, RetriggerRisesFromThePresentValue)
{
    auto env = make_envelope (1000.0f, 0.04f, 0.05f, 0.8f, 1998.0f, 0.5f);
    std::vector<double> v;

    env.note_on();
    for (int i = 0; i < 200; ++i)
        env.tick();
    env.note_off();
    for (int i = 0; i < 300; ++i)
        env.tick();

    const auto level = env.value;
    ASSERT_GT (level, 0.1);

    env.note_on();
    // A retrigger still takes the full 40-sample attack.
    EXPECT_EQ (run_section (env, v), 40);
    // The first step covers one fortieth of the distance left to 1.0.
    EXPECT_NEAR (v.front(), level + (1.0 - level) / 40.0, 1e-12);
    EXPECT_EQ (v.back(), 1.0);
    EXPECT_LT (deviation_from_line (v, level), 1e-9);
}

// Zero, tiny, negative and NaN times each give a one-sample section. For example, 1e-6 × 44100
// truncates to 0 and still gives one sample.
TEST (AdsrLin, DegenerateTimesGiveOneSampleOrSaturate)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tooShort[] = { 0.0f, 1.0e-6f, -1.0f, nan };

    for (const auto t : tooShort)
    {
        auto env = make_envelope (44100.0f, t, t, 0.5f, t, t);
        std::vector<double> v;

        env.note_on();
        // Attack, decay and slope each take one tick, and the envelope ends idle.
        EXPECT_EQ (run_section (env, v), 1) << t;
        EXPECT_EQ (run_section (env, v), 1) << t;
        EXPECT_EQ (run_section (env, v), 1) << t;
        EXPECT_EQ (env.section, AdsrLin::idle) << t;
    }

    // Times too long for a sample counter still give a valid, endless section.
    auto env = make_envelope (44100.0f, 1.0e30f, 0.1f, 0.5f, 1998.0f, 0.1f);
    env.note_on();
    // This attack time overflows the sample counter, so the count is forever instead of wrapping.
    EXPECT_EQ (env.remaining, AdsrLin::forever);

    for (int i = 0; i < 1000; ++i)
        env.tick();

    EXPECT_EQ (env.section, AdsrLin::attack);
    EXPECT_TRUE (std::isfinite (env.value));
    EXPECT_GE (env.value, 0.0);
}

// advance(run) must leave value, step, remaining and section bit-equal to ticking run times,
// including when the run crosses section boundaries.
TEST (AdsrLin, AdvancingOverARunLeavesWhatTickingEachSampleLeaves)
{
    struct Case
    {
        const char* name;
        AdsrLin envelope;
        int releaseAfterRun; // a key lifted between blocks
    };

    // Short sections, so that runs cross several of them; a held sustain (step 0); a run that
    // ends exactly on a section's last sample.
    const Case cases[] {
        { "short sections", make_envelope (48000.0f, 0.0011f, 0.0007f, 0.6f, 0.0013f, 0.0009f), 3 },
        { "held sustain", make_envelope (48000.0f, 0.002f, 0.003f, 0.4f, AdsrLin::holdThreshold, 0.01f), 8 },
        { "one-sample sections", make_envelope (48000.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f), 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto ticked = c.envelope, advanced = c.envelope;
        ticked.note_on();
        advanced.note_on();

        int runIndex = 0;

        // The zero-length run checks that advance(0) changes nothing.
        for (const std::int64_t run : { 1, 7, 53, 64, 64, 0, 128, 3, 64, 256, 64 })
        {
            for (std::int64_t i = 0; i < run; ++i)
                ticked.tick();

            advanced.advance (run);

            // runIndex counts from 1. The release is applied to both copies after that run and
            // before the comparison.
            if (++runIndex == c.releaseAfterRun)
            {
                ticked.note_off();
                advanced.note_off();
            }

            // Exact equality, because the two paths must agree bit for bit.
            ASSERT_EQ (advanced.value, ticked.value) << "after run " << runIndex;
            ASSERT_EQ (advanced.step, ticked.step) << "after run " << runIndex;
            ASSERT_EQ (advanced.remaining, ticked.remaining) << "after run " << runIndex;
            ASSERT_EQ (advanced.section, ticked.section) << "after run " << runIndex;
        }
    }
}
