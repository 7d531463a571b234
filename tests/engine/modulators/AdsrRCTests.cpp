// AdsrRC measured on its rendered output: section lengths in samples, levels, continuity.
#include "engine/AdsrRC.h"

#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using zandrel::ohm::dsp::AdsrRC;
namespace sig = vellix::test::signal;

namespace
{
// Splits numSamples into blocks, with a shorter last block. For example, 10000 samples at 4096
// give 4096, 4096 and 1808. The envelope keeps its state between calls, so each call continues the
// previous one.
std::vector<float> render (AdsrRC& env, int numSamples, int blockSize = 4096)
{
    std::vector<float> out ((size_t)numSamples);

    for (int p = 0; p < numSamples; p += blockSize)
        env.process_block (out.data() + p, std::min (blockSize, numSamples - p));

    return out;
}

/** Index of the first sample from `from` on at or below a level, or size() if none. */
size_t first_at_or_below (const std::vector<float>& x, float level, size_t from = 0)
{
    // The search starts at `from`, but the result is an index into the whole vector.
    return (size_t)(std::find_if (x.begin() + (long)from, x.end(), [=] (float v)
                                  { return v <= level; })
                    - x.begin());
}

/** Samples a capacitor curve needs to cover the distance from `from` to `to`, when it aims at an
    asymptote `eps` beyond `to` and falls by a factor `ratio` every `samplesPerRatio` samples. */
double analytic_samples (double from, double to, double eps, double samplesPerRatio, double ratio)
{
    // The remaining distance shrinks from |from - to| + eps down to eps. For example, 1.0 to 0.75
    // with eps 0.01 and ratio 100 per 2205 samples gives 2205 × ln 26 / ln 100 ≈ 1560 samples.
    return samplesPerRatio * std::log ((std::abs (from - to) + eps) / eps) / std::log (ratio);
}

// Largest absolute step between neighbouring samples in [from, to).
double largest_jump (const std::vector<float>& x, size_t from, size_t to)
{
    double largest = 0.0;

    for (auto i = from + 1; i < to; ++i)
        largest = std::max (largest, (double)std::abs (x[i] - x[i - 1]));

    return largest;
}
} // namespace

// Defaults are 44100 Hz and a 0.005 s attack. All 221 attack samples rise and stay below 1.
TEST (AdsrRC, DefaultAttackFromZeroLasts221SamplesAt44k1)
{
    AdsrRC env;
    env.note_on();
    const auto attack = render (env, 221);

    EXPECT_EQ (attack.front(), 0.0f);
    EXPECT_LT (attack.back(), 1.0f);
    EXPECT_TRUE (std::is_sorted (attack.begin(), attack.end()));

    // ceil (0.005 × 44100) samples later the decay begins, from just above 1.
    EXPECT_EQ (env.section, AdsrRC::decay);
    EXPECT_NEAR (env.value, 1.0012f, 2e-4f);
    EXPECT_GE (env.value, 1.0f);

    const auto peak = env.value;
    // The envelope's value is the next sample it outputs, not the last.
    EXPECT_EQ (render (env, 1)[0], peak); // value is the level of the next sample
}

// The first sample above 1 must land at ceil(seconds × rate). For example, 1.2345 s at 22050 Hz
// gives 27221, and the tolerance there is about 54 samples.
TEST (AdsrRC, AttackReachesFullLevelAtItsTimeAtAnyRate)
{
    struct Case
    {
        float seconds, rate;
    };

    const Case cases[] = { { 0.005f, 44100.0f }, { 0.0123f, 48000.0f }, { 0.0021f, 96000.0f }, { 0.0051f, 96000.0f }, { 0.1037f, 44100.0f }, { 1.2345f, 22050.0f } };

    for (const auto& c : cases)
    {
        AdsrRC env;
        env.set_sample_freq (c.rate);
        env.set_attack_time (c.seconds);
        env.note_on();
        // 100 extra samples make sure the crossing falls inside the render.
        const auto x = render (env, (int)(c.seconds * c.rate) + 100);

        const auto reached = sig::firstSampleAbove (x.data(), x.size(), 1.0f);
        const auto nominal = std::ceil ((double)c.seconds * c.rate);
        // Short attacks are sample exact; the single-precision coefficient of a long one drifts a little.
        EXPECT_NEAR ((double)reached, nominal, std::max (0.0, 0.002 * nominal)) << c.seconds << " s at " << c.rate;
    }
}

// The decay from the peak must match the capacitor formula, with eps 0.01 and a factor of 100 per
// decay time. The tolerance is 1.5 samples plus a small relative share.
TEST (AdsrRC, DecayFallsToTheSustainLevelThenHolds)
{
    struct Case
    {
        float decaySeconds, sustain, rate;
    };

    const Case cases[] = { { 0.05f, 0.75f, 44100.0f }, { 0.3f, 0.2f, 48000.0f }, { 0.01f, 0.5f, 96000.0f } };

    for (const auto& c : cases)
    {
        AdsrRC env;
        env.set_sample_freq (c.rate);
        env.set_decay_time (c.decaySeconds);
        env.set_sustain_level (c.sustain);
        env.note_on();

        const auto x = render (env, (int)(c.rate * 3.0f));
        // The highest sample marks the end of the attack.
        const auto peakAt = (size_t)(std::max_element (x.begin(), x.end()) - x.begin());
        const auto reachedAt = first_at_or_below (x, c.sustain, peakAt);
        ASSERT_LT (reachedAt, x.size());

        const auto expected = analytic_samples (x[peakAt], c.sustain, 0.01, c.decaySeconds * c.rate, 100.0);
        EXPECT_NEAR ((double)(reachedAt - peakAt), expected, 1.5 + 1e-4 * expected) << c.decaySeconds << " s to " << c.sustain;

        // From there on the level holds for good, at the sustain level or less than one step below.
        const auto held = x[reachedAt];
        // Any undershoot below the sustain level is smaller than the last decay step.
        EXPECT_GT (held, c.sustain - (x[reachedAt - 2] - x[reachedAt - 1]));
        EXPECT_TRUE (std::all_of (x.begin() + (long)reachedAt, x.end(), [=] (float v)
                                  { return v == held; }));
        EXPECT_EQ (env.section, AdsrRC::sustain);
    }
}

// Release ends eps beyond 0 and falls by a factor of 1/eps per release time. Each case varies eps
// or the time.
TEST (AdsrRC, ReleaseFallsToSilenceAndGoesIdle)
{
    struct Case
    {
        float releaseSeconds, releaseEps;
    };

    const Case cases[] = { { 0.1f, 0.001f }, { 0.1f, 0.01f }, { 0.75f, 0.01f } };
    const auto rate = 44100.0f;

    for (const auto& c : cases)
    {
        AdsrRC env;
        env.releaseEps = c.releaseEps;
        env.set_release_time (c.releaseSeconds);
        env.note_on();
        // 10000 samples pass the default attack and decay, so the envelope is sustaining.
        render (env, 10000);
        const auto level = env.value;

        env.note_off();
        EXPECT_EQ (env.section, AdsrRC::release);
        const auto x = render (env, (int)(c.releaseSeconds * rate * 2.0f));
        EXPECT_NEAR (x.front(), level, 1e-6f); // no jump at the key release

        // Release snaps to exactly 0. The first sample at or below 0 marks the end.
        const auto silentAt = first_at_or_below (x, 0.0f);
        const auto expected = analytic_samples (level, 0.0, c.releaseEps, c.releaseSeconds * rate, 1.0 / c.releaseEps);
        EXPECT_NEAR ((double)silentAt, expected, 1.5 + 1e-4 * expected) << c.releaseSeconds << " s, eps " << c.releaseEps;

        EXPECT_TRUE (std::all_of (x.begin() + (long)silentAt, x.end(), [] (float v)
                                  { return v == 0.0f; }));
        EXPECT_EQ (env.section, AdsrRC::idle);
        EXPECT_EQ (env.value, 0.0f);
    }
}

// After a 1000-sample release, the level lies between 0.1 and 0.5 when the key is pressed again.
TEST (AdsrRC, RetriggerRisesFromThePresentLevel)
{
    AdsrRC env;
    env.note_on();
    render (env, 10000);
    env.note_off();
    render (env, 1000);
    const auto level = env.value;
    ASSERT_GT (level, 0.1f);
    ASSERT_LT (level, 0.5f);

    env.note_on();
    const auto x = render (env, 400);
    EXPECT_NEAR (x.front(), level, 1e-6f);

    // A shorter attack: only the distance from the present level is covered.
    const auto reached = sig::firstSampleAbove (x.data(), x.size(), 1.0f);
    // The default attack aims at 1.5 with eps 0.5 and falls by a third every 220.5 samples. For
    // example, level 0.3 gives 220.5 × ln(0.5 / 1.2) / ln(1/3) ≈ 175.7, so 176 samples.
    const auto expected = 220.5 * std::log (0.5 / (1.5 - level)) / std::log (1.0 / 3.0);
    EXPECT_NEAR ((double)reached, std::ceil (expected), 1.0);
    // The attack must start smoothly from the present level.
    EXPECT_LT (largest_jump (x, 0, reached), 0.02);
}

TEST (AdsrRC, NoteOnJustBelowTheTopPassesTheAttackAtOnce)
{
    AdsrRC env;
    env.note_on();
    std::vector<float> one (1);

    // Steps one sample at a time until the decay has fallen to 0.98 or below.
    while (env.section != AdsrRC::decay || env.value > 0.98f)
        env.process_block (one.data(), 1);

    const auto level = env.value;
    ASSERT_GT (level, 0.95f);

    // Pressed this close to the top, the envelope stays in decay.
    env.note_on();
    EXPECT_EQ (env.section, AdsrRC::decay);

    const auto x = render (env, 200);
    EXPECT_NEAR (x.front(), level, 1e-6f);
    // Reverse-sorted order means the output never rises.
    EXPECT_TRUE (std::is_sorted (x.rbegin(), x.rend())); // it keeps falling, no second rise
}

// A note_off while idle keeps the output silent. A second note_off during the release must leave
// the output identical.
TEST (AdsrRC, NoteOffOnlyActsOnASoundingEnvelope)
{
    AdsrRC idleEnv;
    idleEnv.note_off();
    EXPECT_EQ (idleEnv.section, AdsrRC::idle);
    const auto silence = render (idleEnv, 64);
    EXPECT_EQ (sig::peak (silence.data(), silence.size()), 0.0);

    AdsrRC once, twice;

    for (auto* env : { &once, &twice })
    {
        env->note_on();
        render (*env, 5000);
        env->note_off();
    }

    auto a = render (once, 2000);
    auto b = render (twice, 2000);
    twice.note_off(); // a second release during the release changes nothing
    const auto restA = render (once, 3000);
    const auto restB = render (twice, 3000);
    a.insert (a.end(), restA.begin(), restA.end());
    b.insert (b.end(), restB.begin(), restB.end());
    EXPECT_EQ (a, b);
}

// After a new sustain level is set, the output moves for round(0.05 × 44100) = 2205 samples and
// then holds within 0.01 of it.
TEST (AdsrRC, SustainChangeWhileHoldingGlidesInTheDecayTime)
{
    const float newLevels[] = { 0.5f, 0.9f, 0.2f };

    for (const auto level : newLevels)
    {
        AdsrRC env;
        env.note_on();
        render (env, 10000);
        ASSERT_EQ (env.section, AdsrRC::sustain);
        const auto before = env.value;

        env.set_sustain_level (level);
        const auto x = render (env, 10000);
        EXPECT_NEAR (x.front(), before, 1e-4f);

        // The output moves for exactly decayTime (0.05 s), then holds close to the new level.
        const auto glide = (size_t)std::floor (0.05f * 44100.0f + 0.5f);
        // Index of the first sample equal to the final one, which is where the output stops
        // changing.
        const auto settledAt = (size_t)(std::find (x.begin(), x.end(), x.back()) - x.begin());
        EXPECT_EQ (settledAt, glide) << "to " << level;
        EXPECT_NEAR (x.back(), level, 0.01f);
        EXPECT_EQ (env.section, AdsrRC::sustain);
    }
}

// 100 + 121 = 221 samples, which covers the whole default attack. Only the decay that follows
// heads for 0.3.
TEST (AdsrRC, SustainChangeDuringTheAttackOnlyRetargetsTheDecay)
{
    AdsrRC reference, changed;
    reference.note_on();
    changed.note_on();

    const auto a = render (reference, 100);
    const auto b = render (changed, 100);
    changed.set_sustain_level (0.3f);
    EXPECT_EQ (changed.section, AdsrRC::attack);

    const auto restA = render (reference, 121);
    const auto restB = render (changed, 121);
    EXPECT_EQ (restA, restB); // the attack is untouched

    render (changed, 20000);
    EXPECT_NEAR (changed.value, 0.3f, 0.001f);
}

// With sustain at 1.0, the decay is skipped once the attack ends, and the peak holds.
TEST (AdsrRC, SustainLevelOneHoldsRightAfterTheAttack)
{
    AdsrRC env;
    env.set_sustain_level (1.0f);
    env.note_on();
    render (env, 221);
    const auto peak = env.value;

    EXPECT_EQ (env.section, AdsrRC::sustain); // the decay was passed at once
    const auto x = render (env, 1000);
    EXPECT_TRUE (std::all_of (x.begin(), x.end(), [=] (float v)
                              { return v == peak; }));
}

TEST (AdsrRC, TimeChangesWhileRunningContinueWithoutAJump)
{
    // Attack slowed down half way: continuous, and it now takes longer.
    {
        AdsrRC env;
        env.note_on();
        auto x = render (env, 110);
        // Halfway through the attack, its time grows to 0.05 s. The output must stay continuous
        // and cross 1 only after 1000 samples.
        env.set_attack_time (0.05f);
        const auto rest = render (env, 3000);
        x.insert (x.end(), rest.begin(), rest.end());

        EXPECT_LT (largest_jump (x, 0, x.size()), 0.01);
        EXPECT_GT (sig::firstSampleAbove (x.data(), x.size(), 1.0f), 1000u);
    }

    // A decay re-timed while running ends after exactly its new time from that point.
    {
        AdsrRC env;
        // After 5000 samples the 1 s decay is still running. Re-timed to 0.02 s, it settles after
        // round(882) = 882 samples.
        env.set_decay_time (1.0f);
        env.note_on();
        auto x = render (env, 5000);
        ASSERT_EQ (env.section, AdsrRC::decay);

        env.set_decay_time (0.02f);
        const auto rest = render (env, 2000);
        EXPECT_LT (std::abs (rest.front() - x.back()), 0.001f);

        const auto settledAt = (size_t)(std::find (rest.begin(), rest.end(), rest.back()) - rest.begin());
        EXPECT_EQ (settledAt, (size_t)std::floor (0.02f * 44100.0f + 0.5f));
        EXPECT_EQ (env.section, AdsrRC::sustain);
    }
}

// The same events happen at the same sample positions for every block size. Each output must match
// the reference within 1e-5.
TEST (AdsrRC, BlockSizeDoesNotChangeTheOutput)
{
    // Note on, level change while holding, release and retrigger, at fixed sample positions.
    const auto script = [] (AdsrRC& env, int blockSize)
    {
        std::vector<float> out;
        env.set_sample_freq (48000.0f);
        env.set_attack_time (0.01f);
        env.set_decay_time (0.08f);
        env.set_release_time (0.2f);

        const auto segment = [&] (int n)
        {
            const auto x = render (env, n, blockSize);
            out.insert (out.end(), x.begin(), x.end());
        };

        env.note_on();
        segment (9000);
        env.set_sustain_level (0.4f);
        segment (7000);
        env.note_off();
        segment (3000);
        env.note_on();
        segment (5000);
        env.note_off();
        segment (20000);
        return out;
    };

    AdsrRC reference;
    // 65536 is larger than every segment, the largest being 20000, so the reference renders each
    // segment in one call.
    const auto expected = script (reference, 1 << 16);

    for (const auto blockSize : { 1, 7, 32, 480 })
    {
        AdsrRC env;
        const auto x = script (env, blockSize);
        ASSERT_EQ (x.size(), expected.size());

        double worst = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
            worst = std::max (worst, (double)std::abs (x[i] - expected[i]));

        EXPECT_LT (worst, 1e-5) << "block size " << blockSize;
    }
}
