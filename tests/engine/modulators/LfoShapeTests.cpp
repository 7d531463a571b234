// The eleven LFO shapes, measured on the module's output: waveform against phase, period at free
// and tempo-synced rates, noise statistics, N-phase repetition and chaotic events.
#include "parameters/LfoModule.h"

#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using zandrel::ohm::dsp::LfoModule;
using zandrel::ohm::dsp::LfoOscChaosin;
namespace sig = vellix::test::signal;

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr float rate = 48000.0f;

enum Shape
{
    sine = 0,
    triangle,
    square,
    saw,
    halfCos,
    noiseWhite,
    noiseBrown,
    noiseRed,
    unipolarSquare,
    nPhase,
    chaosin
};

LfoModule make_lfo (int type, float period)
{
    LfoModule lfo;
    lfo.set_sample_freq (rate);
    lfo.set_type (type);
    lfo.set_period (period);
    return lfo;
}

/** The output before each sample step; block size 1 unless asked. */
std::vector<float> render (LfoModule& lfo, size_t numValues, long blockSize = 1)
{
    std::vector<float> out (numValues);

    for (auto& v : out)
    {
        v = lfo.get_val();
        lfo.tick (blockSize);
    }

    return out;
}

double beats_to_seconds (double beats, double bpm)
{
    return beats * 60.0 / bpm;
}
} // namespace

TEST (LfoShapes, PeriodicShapesFollowTheirPhaseAtFreeAndSyncedRates)
{
    struct ShapeCase
    {
        int type;
        std::function<double (double)> reference;
        double tolerance;
        std::vector<double> jumps; // phases where the shape is discontinuous
        bool bipolar;
    };

    const ShapeCase shapes[] = {
        { sine, [] (double p)
          { return std::sin (twoPi * p); },
          0.0115,
          {},
          true },
        { triangle, [] (double p)
          { return std::abs (4.0 * p - 2.0) - 1.0; },
          1e-6,
          {},
          true },
        { square, [] (double p)
          { return p < 0.5 ? 1.0 : -1.0; },
          0.0,
          { 0.0, 0.5 },
          true },
        { saw, [] (double p)
          { return 2.0 * p - 1.0; },
          1e-6,
          { 0.0 },
          true },
        { halfCos, [] (double p)
          { return -std::cos (0.5 * twoPi * p); },
          0.0115,
          { 0.0 },
          true },
        { unipolarSquare, [] (double p)
          { return p < 0.5 ? 1.0 : 0.0; },
          0.0,
          { 0.0, 0.5 },
          false },
    };

    const double periods[] = { 0.01, // free, 480 samples
                               0.0731, // free, not a whole number of samples
                               beats_to_seconds (1.0 / 3.0, 137.0), // synced triplet eighth
                               beats_to_seconds (2.0, 90.0) }; // synced half note

    for (const auto& shape : shapes)
    {
        for (const auto period : periods)
        {
            for (const auto startPhase : { 0.0, 0.6 })
            {
                auto lfo = make_lfo (shape.type, (float)period);
                lfo.set_phase (startPhase);
                auto blockwise = lfo;

                const auto samplesPerPeriod = (double)rate * (double)(float)period;
                const auto n = (size_t)(samplesPerPeriod * 4.0);
                const auto x = render (lfo, n);
                const auto blocks = render (blockwise, n / 32, 32);

                const auto phase_at = [&] (size_t i)
                {
                    const auto p = startPhase + (double)i / samplesPerPeriod;
                    return p - std::floor (p);
                };
                const auto near_jump = [&] (double p)
                {
                    return std::any_of (shape.jumps.begin(), shape.jumps.end(), [&] (double j)
                                        {
                        const auto d = std::abs (p - j);
                        return std::min (d, 1.0 - d) < 1e-6; });
                };

                double worst = 0.0, worstBlock = 0.0;
                for (size_t i = 0; i < n; ++i)
                {
                    if (near_jump (phase_at (i)))
                        continue;

                    worst = std::max (worst, std::abs (x[i] - shape.reference (phase_at (i))));

                    if (i % 32 == 0 && i / 32 < blocks.size())
                        worstBlock = std::max (worstBlock, (double)std::abs (blocks[i / 32] - x[i]));
                }

                EXPECT_LE (worst, shape.tolerance + 1e-6) << "type " << shape.type << ", period " << period;
                EXPECT_LT (worstBlock, 1e-6) << "type " << shape.type << ", period " << period;

                // Extremes within one sample's movement (the saw's top is one step short of +1).
                const auto [lo, hi] = std::minmax_element (x.begin(), x.end());
                const auto oneStep = 1e-3 + 2.0 / samplesPerPeriod;
                EXPECT_NEAR (*hi, 1.0, oneStep) << "type " << shape.type;
                EXPECT_NEAR (*lo, shape.bipolar ? -1.0 : 0.0, oneStep) << "type " << shape.type;

                // The period as heard: rising zero crossings of the (centred) output.
                auto centred = x;
                if (!shape.bipolar)
                    for (auto& v : centred)
                        v -= 0.5f;

                const auto hz = sig::frequencyByZeroCrossings (centred.data(), centred.size(), rate);
                EXPECT_NEAR (hz * period, 1.0, 2e-3) << "type " << shape.type << ", period " << period;
            }
        }
    }
}

TEST (LfoShapes, WhiteNoiseDrawsOneUniformValuePerTick)
{
    auto lfo = make_lfo (noiseWhite, 1.0f);
    std::vector<float> x;

    for (int i = 0; i < 40000; ++i)
    {
        lfo.tick (i % 3 == 0 ? 0 : (i % 3 == 1 ? 1 : 500)); // even an empty tick draws
        x.push_back (lfo.get_val());
    }

    EXPECT_TRUE (std::adjacent_find (x.begin(), x.end()) == x.end());

    const auto [lo, hi] = std::minmax_element (x.begin(), x.end());
    EXPECT_GE (*lo, -1.0f);
    EXPECT_LT (*hi, 1.0f);
    EXPECT_LT (*lo, -0.999f);
    EXPECT_GT (*hi, 0.999f);

    double mean = 0.0, lag1 = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        mean += x[i];
        if (i > 0)
            lag1 += (double)x[i] * x[i - 1];
    }
    mean /= (double)x.size();
    const auto rms = sig::rms (x.data(), x.size());

    EXPECT_NEAR (mean, 0.0, 0.02);
    EXPECT_NEAR (rms, 1.0 / std::sqrt (3.0), 0.02);
    EXPECT_LT (std::abs (lag1 / (double)x.size()) / (rms * rms), 0.05);
}

TEST (LfoShapes, FilteredNoiseChangesEvery256SamplesAtALevelIndependentOfThePeriod)
{
    // The one-pole at 44.1 kHz and a 1 s period: cut at 1 Hz on a 172 Hz noise rate.
    const zandrel::ohm::dsp::LfoOscNoiseBrown fresh;
    EXPECT_FLOAT_EQ (fresh.get_coef(), 0.035812765f);
    EXPECT_FLOAT_EQ (fresh.get_gain(), 8.643397e-9f);

    for (const auto type : { noiseBrown, noiseRed })
    {
        auto lfo = make_lfo (type, 1.0f);
        const auto x = render (lfo, 256 * 20);

        for (size_t i = 1; i < x.size(); ++i)
            ASSERT_EQ (x[i] != x[i - 1], i % 256 == 0) << "type " << type << ", sample " << i;
    }

    // Sampled at the noise rate, over 200 periods each.
    const auto draws = [] (int type, float period)
    {
        auto lfo = make_lfo (type, period);
        return render (lfo, (size_t)(200.0f * period * rate / 256.0f), 256);
    };
    const auto roughness = [] (const std::vector<float>& v)
    {
        double d = 0.0;
        for (size_t i = 1; i < v.size(); ++i)
            d += std::abs (v[i] - v[i - 1]);
        return d / (double)(v.size() - 1) / sig::rms (v.data(), v.size());
    };

    for (const auto period : { 0.5f, 5.0f })
    {
        const auto brown = draws (noiseBrown, period);
        const auto red = draws (noiseRed, period);

        // The gain tracks the cut-off so the level stays put (about sqrt (pi / 6) for a one-pole).
        EXPECT_NEAR (sig::rms (brown.data(), brown.size()), std::sqrt (3.141592653589793 / 6.0), 0.12) << period;
        EXPECT_NEAR (sig::rms (red.data(), red.size()), 0.5, 0.12) << period;

        // The second low-pass makes the red noise smoother than the brown.
        EXPECT_LT (roughness (red), 0.5 * roughness (brown)) << period;
    }
}

TEST (LfoShapes, NoiseSeedsComeFromTheOwnerAndClearBuffersRestartsThem)
{
    for (const auto type : { noiseWhite, noiseBrown, noiseRed })
    {
        auto a = make_lfo (type, 0.1f);
        auto b = make_lfo (type, 0.1f);
        render (a, 3000, 7);

        a.clear_buffers();
        b.clear_buffers();
        EXPECT_EQ (a.get_val(), 0.0f);

        const auto x = render (a, 200, 64);
        const auto y = render (b, 200, 64);
        EXPECT_EQ (x, y) << "type " << type;
        EXPECT_NE (x.front(), x.back()) << "type " << type;
    }

    // The seed is what the owner gives, not where the module lives: modules given one seed
    // draw alike wherever they are, before or after the shape is chosen; other seeds differ.
    // The chaotic sine keeps drawing from its seed through clear_buffers.
    for (const auto type : { noiseWhite, noiseBrown, chaosin })
    {
        const auto seeded = [type] (std::uint32_t seed, bool seedFirst)
        {
            auto lfo = std::make_unique<LfoModule>();
            lfo->set_sample_freq (rate);

            if (seedFirst)
                lfo->set_seed (seed);

            lfo->set_type (type);
            lfo->set_period (0.05f);

            if (! seedFirst)
                lfo->set_seed (seed);

            return lfo;
        };

        auto a = seeded (7, true);
        auto b = seeded (7, false);
        auto c = seeded (8, true);
        auto copy = *a;
        const auto x = render (*a, 4000, 16);
        EXPECT_EQ (x, render (*b, 4000, 16)) << "type " << type;
        EXPECT_EQ (x, render (copy, 4000, 16)) << "type " << type;
        EXPECT_NE (x, render (*c, 4000, 16)) << "type " << type;
        EXPECT_EQ (a->get_seed(), 7u);
    }
}

TEST (LfoShapes, NPhaseRepeatsAfterTheNumberOfPeriodsItsVariationsImply)
{
    // Each period the phase offset moves by speed / count cycles on top of a phase running at
    // 1 / count of the rate, so the pattern repeats after the smallest k with k (speed + 1) / count whole.
    struct Case
    {
        float variation0, variation1;
        int repeatPeriods;
    };

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { 0.0f, 0.0f, 1 }, // 2 phases
        { 0.0f, 1.0f / 6.0f, 3 }, // 3 phases
        { 0.0f, 0.4f, 2 }, // 4 phases
        { 0.0f, 1.0f, 4 }, // 8 phases
        { 0.125f, 0.0f, 2 }, // speed 2, 2 phases
        { 0.125f, 1.0f, 8 }, // speed 2, 8 phases
        { 0.0f, -3.0f, 1 }, // out of range: 2 phases
        { 0.0f, 10.0f, 4 }, // out of range: 8 phases
        { 0.0f, nan, 1 }, // not a number: 2 phases
    };

    const auto period = 0.01f;
    const auto samplesPerPeriod = (size_t)(period * rate);

    for (const auto& c : cases)
    {
        auto lfo = make_lfo (nPhase, period);
        lfo.set_variation (0, c.variation0);
        lfo.set_variation (1, c.variation1);
        const auto x = render (lfo, samplesPerPeriod * 20);

        EXPECT_TRUE (std::all_of (x.begin(), x.end(), [] (float v)
                                  { return std::abs (v) <= 1.0f; }));

        for (int k = 1; k <= c.repeatPeriods; ++k)
        {
            const auto lag = (size_t)k * samplesPerPeriod;
            double diff = 0.0;
            const auto count = x.size() - 8 * samplesPerPeriod;

            for (size_t i = 0; i < count; ++i)
                diff += std::abs (x[i + lag] - x[i]);

            diff /= (double)count;

            if (k < c.repeatPeriods)
                EXPECT_GT (diff, 0.05) << c.variation0 << ", " << c.variation1 << " at lag " << k;
            else
                EXPECT_LT (diff, 1e-3) << c.variation0 << ", " << c.variation1 << " at lag " << k;
        }
    }
}

TEST (LfoShapes, ChaosinIsASineBetweenEventsOfBoundedLength)
{
    const auto period = 0.01f;
    auto lfo = make_lfo (chaosin, period);
    auto plain = make_lfo (sine, period);
    const auto& shape = static_cast<const LfoOscChaosin&> (lfo.get_oscillator());

    std::vector<int> activeRuns, quietRuns;
    auto run = 0;
    auto wasActive = false;
    auto worstBetweenEvents = 0.0f;

    for (int i = 0; i < 480 * 400; ++i)
    {
        lfo.tick (1);
        plain.tick (1);
        ASSERT_LE (std::abs (lfo.get_val()), 1.0f);

        if (!shape.is_event_active())
            worstBetweenEvents = std::max (worstBetweenEvents, std::abs (lfo.get_val() - plain.get_val()));

        if (shape.is_event_active() != wasActive)
        {
            (wasActive ? activeRuns : quietRuns).push_back (run);
            run = 0;
            wasActive = shape.is_event_active();
        }

        ++run;
    }

    ASSERT_GT (activeRuns.size(), 20u);
    EXPECT_LT (worstBetweenEvents, 1e-6f);

    // Two thirds of a period between events, each event 0.25 to 4 periods long.
    const auto interval = (int)std::floor (period * rate * 0.6666667f + 0.5f);
    EXPECT_TRUE (std::all_of (quietRuns.begin() + 1, quietRuns.end(), [=] (int r)
                              { return r == interval; }));
    EXPECT_TRUE (std::all_of (activeRuns.begin(), activeRuns.end(), [] (int r)
                              { return r >= 119 && r <= 1921; }));
}

TEST (LfoShapes, ChaosinEventsNeedTimeAndEndWithinTheTick)
{
    auto lfo = make_lfo (chaosin, 0.01f);
    const auto& shape = static_cast<const LfoOscChaosin&> (lfo.get_oscillator());

    for (int i = 0; i < 100000; ++i)
        lfo.tick (0);

    EXPECT_FALSE (shape.is_event_active());
    EXPECT_EQ (lfo.get_val(), 0.0f);

    while (!shape.is_event_active())
        lfo.tick (1);

    lfo.tick (480 * 10); // far past the longest event
    EXPECT_FALSE (shape.is_event_active());
    EXPECT_EQ (shape.get_offset(), 0.0f);
}
