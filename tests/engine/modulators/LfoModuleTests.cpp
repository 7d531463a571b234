// LfoModule: sample-and-hold timing, smoothing, shape changes, copies and hostile settings.
#include "parameters/LfoModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

using zandrel::ohm::dsp::LfoModule;

namespace
{
constexpr float rate = 48000.0f;

enum Shape
{
    sine = 0,
    triangle = 1,
    square = 2,
    saw = 3,
    noiseBrown = 6,
    nPhase = 9,
    chaosin = 10
};

LfoModule make_lfo (int type, float period)
{
    LfoModule lfo;
    lfo.set_sample_freq (rate);
    lfo.set_type (type);
    lfo.set_period (period);
    return lfo;
}

/** The output after each of numValues ticks of blockSize samples. */
std::vector<float> render (LfoModule& lfo, size_t numValues, long blockSize = 1)
{
    std::vector<float> out (numValues);

    for (auto& v : out)
    {
        lfo.tick (blockSize);
        v = lfo.get_val();
    }

    return out;
}

/** Ticks one sample at a time until the output changes; returns the samples it took. */
int samples_until_change (LfoModule& lfo, int limit = 1'000'000)
{
    const auto start = lfo.get_val();

    for (int i = 1; i <= limit; ++i)
    {
        lfo.tick (1);
        if (lfo.get_val() != start)
            return i;
    }

    return -1;
}
} // namespace

TEST (LfoModule, HoldBoundaryInsideABlockIsSampledAtTheBoundary)
{
    // Hold steps of a quarter of a 1 s period at 48 kHz: 12000 samples.
    {
        auto lfo = make_lfo (sine, 1.0f);
        lfo.set_snh (0.25f);
        lfo.tick (20000); // one boundary, at 12000: the sine's peak
        EXPECT_FLOAT_EQ (lfo.get_val(), 1.0f);
        EXPECT_NEAR (lfo.get_snh_pos(), 8000.0 / 12000.0, 1e-12);
        EXPECT_NEAR (samples_until_change (lfo), 4000, 1); // the next boundary keeps its place
        EXPECT_NEAR (lfo.get_val(), 0.0f, 2e-4f); // the sine at phase 0.5, give or take a sample
    }
    {
        auto lfo = make_lfo (sine, 1.0f);
        lfo.set_snh (0.25f);
        lfo.tick (30000); // two boundaries: only the second is sampled
        EXPECT_NEAR (lfo.get_val(), 0.0f, 1e-6f);
        EXPECT_NEAR (lfo.get_snh_pos(), 0.5, 1e-12);
        EXPECT_NEAR (samples_until_change (lfo), 6000, 1);
        EXPECT_FLOAT_EQ (lfo.get_val(), -1.0f);
    }
}

TEST (LfoModule, SampleAndHoldStepsAtItsFractionOfThePeriod)
{
    struct Case
    {
        float period, fraction;
    };

    const Case cases[] = { { 0.1f, 0.25f }, { 0.0137f, 0.1f }, { 0.5f, 0.07f } };

    for (const auto& c : cases)
    {
        auto held = make_lfo (saw, c.period);
        auto raw = make_lfo (saw, c.period);
        held.set_snh (c.fraction);

        const auto stepLength = (double)c.fraction * c.period * rate;
        std::vector<int> runs;
        auto run = 0;
        auto last = held.get_val();

        for (int i = 0; i < (int)(stepLength * 40.0); ++i)
        {
            held.tick (1);
            raw.tick (1);
            ++run;

            if (held.get_val() != last)
            {
                // Each new step holds the shape's value at the instant it was taken.
                ASSERT_NEAR (held.get_val(), raw.get_val(), 1e-6f) << c.period << " / " << c.fraction;
                runs.push_back (run);
                run = 0;
                last = held.get_val();
            }
        }

        ASSERT_GE (runs.size(), 38u);
        for (const auto r : runs)
            EXPECT_TRUE (r == (int)std::floor (stepLength) || r == (int)std::ceil (stepLength))
                << r << " samples, expected " << stepLength;

        // Ticked in blocks the held value matches at every block end (one boundary per block at most).
        auto blockHeld = make_lfo (saw, c.period);
        auto sampleHeld = make_lfo (saw, c.period);
        blockHeld.set_snh (c.fraction);
        sampleHeld.set_snh (c.fraction);

        for (int block = 0; block < 2000; ++block)
        {
            blockHeld.tick (32);
            for (int i = 0; i < 32; ++i)
                sampleHeld.tick (1);

            ASSERT_NEAR (blockHeld.get_val(), sampleHeld.get_val(), 1e-5f) << "block " << block;
        }
    }
}

TEST (LfoModule, SmoothingCoversItsFractionOfThePeriod)
{
    // A square switching from +1 to -1; after smoothAmount × period the remaining distance has
    // fallen by about 2^-5.75 (the coefficient's power-of-two approximation allows some slack).
    for (const auto amount : { 0.1f, 0.02f })
    {
        auto lfo = make_lfo (square, 1.0f);
        lfo.set_smooth (amount);
        EXPECT_EQ (lfo.get_val(), 1.0f);

        render (lfo, 24000);
        const auto x = render (lfo, (size_t)(amount * rate));

        EXPECT_TRUE (std::is_sorted (x.rbegin(), x.rend())); // falls without overshoot
        const auto remaining = (x.back() + 1.0f) / 2.0f;
        EXPECT_NEAR (remaining / std::exp2 (-5.75f), 1.0f, 0.25f) << amount;
    }

    // Amounts of 0 or less leave the raw shape.
    for (const auto amount : { 0.0f, -1.0f })
    {
        auto smoothed = make_lfo (triangle, 0.01f);
        auto raw = make_lfo (triangle, 0.01f);
        smoothed.set_smooth (0.3f);
        smoothed.set_smooth (amount);
        EXPECT_EQ (render (smoothed, 1000, 3), render (raw, 1000, 3));
    }
}

TEST (LfoModule, SmoothingFollowsTheHeldSteps)
{
    auto lfo = make_lfo (saw, 1.0f);
    auto held = make_lfo (saw, 1.0f);
    lfo.set_snh (0.25f);
    held.set_snh (0.25f);
    lfo.set_smooth (0.05f); // 2400 samples, well inside each 12000-sample step

    // Read half way through each hold step.
    render (lfo, 6000 / 16, 16);
    render (held, 6000 / 16, 16);

    for (int step = 0; step < 8; ++step)
    {
        const auto before = lfo.get_val();
        render (lfo, 12000 / 16, 16);
        render (held, 12000 / 16, 16);

        EXPECT_NEAR (lfo.get_val(), held.get_val(), 1e-3f) << "step " << step;
        EXPECT_NE (lfo.get_val(), before);
    }
}

TEST (LfoModule, ShapeChangeKeepsPhaseRateAndHold)
{
    auto lfo = make_lfo (sine, 0.01f);
    render (lfo, 144); // phase 0.3
    lfo.set_type (saw);

    EXPECT_EQ (lfo.get_type(), saw);
    EXPECT_NEAR (lfo.get_val(), 2.0f * 0.3f - 1.0f, 1e-5f);
    EXPECT_NEAR (lfo.get_phase(), 0.3, 1e-7);

    // Same rate: the saw wraps when the original cycle would have ended, 336 samples on.
    const auto x = render (lfo, 400);
    const auto wrap = (size_t)(std::min_element (x.begin(), x.end()) - x.begin());
    EXPECT_NEAR ((double)wrap + 1.0, 336.0, 1.0);

    // A change with the present number does nothing: a running noise is not restarted.
    auto noise = make_lfo (noiseBrown, 0.2f);
    render (noise, 5000, 32);
    auto reference = noise;
    noise.set_type (noiseBrown);
    EXPECT_EQ (render (noise, 500, 64), render (reference, 500, 64));
}

TEST (LfoModule, UnknownShapeNumbersKeepAWorkingShape)
{
    const int unknown[] = { 11, 12, 1000, -1, INT_MIN, INT_MAX };

    for (const auto t : unknown)
    {
        auto lfo = make_lfo (triangle, 0.013f);
        lfo.set_snh (0.1f);
        render (lfo, 321);
        auto reference = lfo;

        lfo.set_type (t);
        EXPECT_EQ (lfo.get_type(), t);
        EXPECT_EQ (render (lfo, 2000, 5), render (reference, 2000, 5)) << t;

        // Leaving the unknown number rebuilds a proper shape with the phase carried over.
        lfo.set_type (triangle);
        reference.set_type (sine);
        reference.set_type (triangle);
        EXPECT_EQ (render (lfo, 2000, 5), render (reference, 2000, 5)) << t;
    }
}

TEST (LfoModule, CopiesOwnTheirShape)
{
    for (int type = 0; type < LfoModule::numShapes; ++type)
    {
        auto original = make_lfo (type, 0.02f);
        original.set_variation (1, 0.5f);
        original.set_snh (0.05f);
        original.set_smooth (0.01f);
        render (original, 777, 7);

        LfoModule assigned;
        assigned.set_type (chaosin);
        assigned = original;
        const LfoModule copied (original);

        // If either copy still used the original's shape object, ticking one would move the other.
        auto a = copied;
        const auto x = render (a, 3000, 16);
        const auto y = render (assigned, 3000, 16);
        const auto z = render (original, 3000, 16);

        EXPECT_EQ (x, y) << "type " << type;
        EXPECT_EQ (x, z) << "type " << type;
        EXPECT_EQ (assigned.get_type(), type);
    }
}

TEST (LfoModule, HostileRatesAndPeriodsKeepEveryShapeFinite)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        float period, sampleRate;
    };

    const Case cases[] = { { 0.0f, rate }, { -1.0f, rate }, { nan, rate }, { inf, rate }, { 1.0e-30f, rate }, { 0.5f, 0.0f }, { 0.5f, -44100.0f }, { 0.5f, nan }, { 0.0f, 0.0f } };

    for (int type = 0; type < LfoModule::numShapes; ++type)
    {
        for (const auto& c : cases)
        {
            LfoModule lfo;
            lfo.set_type (type);
            lfo.set_snh (0.25f);
            lfo.set_smooth (0.1f);
            lfo.set_variation (1, 0.5f);
            lfo.set_sample_freq (c.sampleRate);
            lfo.set_period (c.period);

            EXPECT_GT (lfo.get_period(), 0.0f);
            EXPECT_GT (lfo.get_sample_freq(), 0.0f);

            for (const long n : { 1L, 32L, 100000L, 0L, 7L })
            {
                lfo.tick (n);
                const auto v = lfo.get_val();
                const auto p = lfo.get_phase();

                ASSERT_TRUE (std::isfinite (v)) << "type " << type << ", period " << c.period << ", rate " << c.sampleRate;
                ASSERT_TRUE (p >= 0.0 && p < 1.0) << "type " << type << ", period " << c.period << ", rate " << c.sampleRate;
            }
        }
    }
}
