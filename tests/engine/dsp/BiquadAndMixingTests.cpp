/*
 * Checks the filter and mixing building blocks. A biquad fed whole blocks, one sample at a time or
 * in chunks must give identical output. Analogue prototypes mapped by the bilinear transform must
 * land on the expected gain at the corner, and the mapping must stay finite and stable for corners
 * at or beyond half the rate or invalid. Decaying filter states must not become subnormal. The
 * mixing routines must apply a constant or ramped gain to exactly n samples. Prototypes are given
 * as s-domain numerator p and denominator q triples and measured with seeded noise or one-second
 * sines.
 */
#include "engine/BasicMixing.h"
#include "engine/BilinearTransform.h"
#include "engine/Biquad.h"

#include "DspTestHelpers.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace zandrel::ohm::dsp;
using namespace vellix::test;

namespace
{
// Maps the prototype at corner f and rate fs into float coefficients and loads them into a fresh
// biquad; it uses EXPECT rather than ASSERT because a fatal assertion cannot return a value from
// this helper.
Biquad designed (const double p[3], const double q[3], double f, double fs)
{
    float b[3], a[3];
    EXPECT_TRUE (BilinearTransform::map_s_to_z (p, q, f, fs, b, a));
    Biquad biquad;
    biquad.set_coefs (b, a);
    return biquad;
}

// Seeded, so each run feeds the same values, uniform in [-1, 1).
std::vector<float> randomSignal (std::size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

// Steady-state gain in dB of a sine through a filter, skipping the settling part.
template <typename Process>
double gainDb (double hz, double fs, Process&& process)
{
    // One second of sine, of which only the second half is measured, to skip the start-up
    // transient; dividing the RMS by sqrt(0.5), a unit sine's RMS, makes unity gain 0 dB.
    const auto n = std::size_t (fs);
    auto x = signal::sine (hz, fs, n);
    process (x.data(), long (n));
    const auto skip = n / 2;
    return signal::toDecibels (signal::rms (x.data() + skip, n - skip) / std::sqrt (0.5));
}
} // namespace

TEST (Biquad, SplittingABlockDoesNotChangeTheOutput)
{
    const double p[3] { 1, 0, 0 }, q[3] { 1, 0.5, 1 };
    // 257 = 4 * 64 + 1 samples, so every chunk size below leaves a short last piece.
    const auto input = randomSignal (257, 1);

    auto reference = input;
    auto whole = designed (p, q, 3000.0, 48000.0);
    whole.process_block (reference.data(), long (reference.size()));

    // The block gives what one step at a time gives.
    auto run = designed (p, q, 3000.0, 48000.0).begin_run();

    // Compared for exact equality, not within a tolerance, so both paths must do the same float
    // arithmetic.
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (reference[i], run.step (input[i])) << "sample " << i;

    // Chunks of odd and even lengths, with empty calls between them.
    for (const long chunk : { 1L, 2L, 3L, 5L, 64L })
    {
        auto pieces = designed (p, q, 3000.0, 48000.0);
        auto out = input;

        for (long start = 0; start < long (out.size()); start += chunk)
        {
            pieces.process_block (out.data() + start, std::min (chunk, long (out.size()) - start));
            // A zero-length call between chunks must leave the filter's state untouched.
            pieces.process_block (out.data() + start, 0);
        }

        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out[i], reference[i]) << "chunk " << chunk << ", sample " << i;
    }
}

TEST (BilinearTransform, PrototypesLandOnTheirCornerFrequency)
{
    struct Case
    {
        const char* name;
        int order;
        double p[3], q[3];
        double cornerGainDb, dcGainDb;
    };

    const double fs = 48000.0;
    // For the Butterworth, sqrt 2 in q gives 1/sqrt 2 at the corner, -3.0103 dB; q[1] = 0.25 means
    // Q 4 and a corner gain of 20 log10 4 = 12.0412 dB; a dcGainDb of -300 marks the high-pass,
    // whose low gain is only bounded.
    const Case cases[] {
        { "2nd-order Butterworth low-pass", 2, { 1, 0, 0 }, { 1, std::sqrt (2.0), 1 }, -3.0103, 0.0 },
        { "2nd-order resonant low-pass (Q 4)", 2, { 1, 0, 0 }, { 1, 0.25, 1 }, 12.0412, 0.0 },
        { "1st-order low-pass", 1, { 1, 0, 0 }, { 1, 1, 0 }, -3.0103, 0.0 },
        { "1st-order high-pass", 1, { 0, 1, 0 }, { 1, 1, 0 }, -3.0103, -300.0 },
    };

    for (const auto& c : cases)
    {
        for (const double corner : { 100.0, 1000.0, 6000.0, 15000.0 })
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << corner << " Hz");

            Biquad biquad;
            if (c.order == 2)
            {
                float b[3], a[3];
                ASSERT_TRUE (BilinearTransform::map_s_to_z (c.p, c.q, corner, fs, b, a));
                biquad.set_coefs (b, a);
            }
            else
            {
                // First-order designs give two coefficients each; padding with zeros lets the same
                // biquad run them.
                float b[2], a[2];
                ASSERT_TRUE (BilinearTransform::map_s_to_z_1 (c.p, c.q, corner, fs, b, a));
                const float b3[3] { b[0], b[1], 0.0f }, a3[3] { a[0], a[1], 0.0f };
                biquad.set_coefs (b3, a3);
            }

            auto run = [&] (float* x, long n)
            {
                // The state is cleared before each measurement so one sine's tail does not leak
                // into the next.
                biquad.clear_buffers();
                biquad.process_block (x, n);
            };

            EXPECT_NEAR (gainDb (corner, fs, run), c.cornerGainDb, 0.05);

            // The low check is at corner / 50, 20 Hz for a 1000 Hz corner; the high-pass must
            // instead be below -30 dB there.
            if (c.dcGainDb > -100.0)
                EXPECT_NEAR (gainDb (corner / 50.0, fs, run), c.dcGainDb, 0.05);
            else
                EXPECT_LT (gainDb (corner / 50.0, fs, run), -30.0);
        }
    }
}

TEST (BilinearTransform, CornersOutsideTheRateGiveAStableFilter)
{
    const double fs = 48000.0;
    const double p[3] { 1, 0, 0 }, q[3] { 1, 0.1, 1 };

    float atLimitB[3], atLimitA[3];
    // The coefficients at 0.49 fs are the reference for the corners at or past it below.
    ASSERT_TRUE (BilinearTransform::map_s_to_z (p, q, 0.49 * fs, fs, atLimitB, atLimitA));

    const double inf = std::numeric_limits<double>::infinity();
    // Zero, negative, at or past half the rate, huge, infinite and NaN corners must all still map
    // successfully to finite coefficients.
    for (const double corner : { 0.0, -100.0, 0.5 * fs, 0.75 * fs, fs, 1.0e9, inf, -inf, std::nan ("") })
    {
        SCOPED_TRACE (testing::Message() << "corner " << corner);

        float b[3], a[3];
        ASSERT_TRUE (BilinearTransform::map_s_to_z (p, q, corner, fs, b, a));

        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE (std::isfinite (b[i]) && std::isfinite (a[i]));

        // Both poles inside the unit circle (the stability triangle), for the stored floats.
        EXPECT_LT (std::abs (double (a[2])), 1.0);
        // |a2| < 1 together with |a1| < 1 + a2 puts both poles inside the unit circle; checked on
        // the stored floats, since rounding could push a marginal pole out.
        EXPECT_LT (std::abs (double (a[1])), 1.0 + double (a[2]));

        // Any corner at or above 0.49 fs must give the same numerator as 0.49 fs itself.
        if (corner >= 0.49 * fs)
        {
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ (b[i], atLimitB[i]);
        }

        Biquad biquad;
        biquad.set_coefs (b, a);
        auto x = randomSignal (48000, 2);
        biquad.process_block (x.data(), long (x.size()));
        EXPECT_TRUE (std::isfinite (signal::peak (x.data(), x.size())));
    }

    // The sevens reveal any write: a zero or negative rate must fail and leave both arrays
    // untouched.
    float b[3] { 7, 7, 7 }, a[3] { 7, 7, 7 };
    EXPECT_FALSE (BilinearTransform::map_s_to_z (p, q, 1000.0, 0.0, b, a));
    EXPECT_FALSE (BilinearTransform::map_s_to_z (p, q, 1000.0, -fs, b, a));
    EXPECT_EQ (b[0], 7.0f);
    EXPECT_EQ (a[1], 7.0f);
}

TEST (Biquad, DecayingStatesNeverBecomeSubnormal)
{
    const double fs = 96000.0;
    struct Case
    {
        const char* name;
        double p[3], q[3], corner;
    };
    const Case cases[] {
        { "resonant low-pass at 200 Hz", { 1, 0, 0 }, { 1, 0.1, 1 }, 200.0 },
        { "low-pass at 4 kHz", { 1, 0, 0 }, { 1, 1.4, 1 }, 4000.0 },
        { "high-pass at 1 kHz", { 0, 0, 1 }, { 1, 1.4, 1 }, 1000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto biquad = designed (c.p, c.q, c.corner, fs);

        // 60 * 96000 / 64 = 90000 blocks; after each block the output is checked and zeroed, so
        // only the filter's own state carries the decay.
        std::vector<float> block (64, 0.0f);
        block[0] = 1.0f;
        std::size_t subnormals = 0;

        // 60 s of silence after one impulse.
        for (int i = 0; i < int (60.0 * fs / 64.0); ++i)
        {
            biquad.process_block (block.data(), long (block.size()));
            for (auto& v : block)
            {
                subnormals += dsptest::isSubnormal (v) ? 1 : 0;
                v = 0.0f;
            }
        }

        EXPECT_EQ (subnormals, 0u);

        // After the decay the output must be exactly zero, not a tiny residue.
        biquad.process_block (block.data(), long (block.size()));
        EXPECT_EQ (signal::peak (block.data(), block.size()), 0.0);
    }
}

TEST (BasicMixing, RampedGainRunsFromTheBeginGainTowardTheEndGain)
{
    const float src[4] { 1, 1, 1, 1 };
    float copied[5] { 9, 9, 9, 9, 9 };
    // Ramping from 0 to 1 over 4 samples steps by 0.25 and stops short of the end gain, giving 0,
    // 0.25, 0.5, 0.75; the fifth element must keep its 9.
    BasicMixing::copy_1_1_vlrauto (copied, src, 4, 0.0f, 1.0f);

    const float ramp[4] { 0.0f, 0.25f, 0.5f, 0.75f };
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (copied[i], ramp[i]);
    EXPECT_EQ (copied[4], 9.0f);

    float mixed[4] { 1, 2, 3, 4 };
    // The mixing variant adds the same ramp on top of the destination's 1, 2, 3, 4.
    BasicMixing::mix_1_1_vlrauto (mixed, src, 4, 0.0f, 1.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (mixed[i], float (i + 1) + ramp[i]);
}

TEST (BasicMixing, ConstantGainCoversVectorBodyAndTailForEveryLength)
{
    const auto src = randomSignal (40, 3);
    const float gain = 0.375f;
    constexpr float guard = 123.0f;

    // Lengths 1 to 33 cover runs with and without a leftover tail after the vector body.
    for (long n = 1; n <= 33; ++n)
    {
        SCOPED_TRACE (testing::Message() << "n = " << n);

        std::vector<float> copied (40, guard);
        BasicMixing::copy_1_1_vlrauto (copied.data(), src.data(), n, gain, gain);

        std::vector<float> mixed (40, 1.0f);
        // The guard at index n must survive both routines, so neither writes past its length.
        mixed[(size_t) n] = guard;
        BasicMixing::mix_1_1_vlrauto (mixed.data(), src.data(), n, gain, gain);

        auto inPlace = src;
        // Source and destination are the same buffer here.
        BasicMixing::copy_1_1_vlrauto (inPlace.data(), inPlace.data(), n, gain, gain);

        for (long i = 0; i < n; ++i)
        {
            ASSERT_FLOAT_EQ (copied[(size_t) i], src[(size_t) i] * gain);
            ASSERT_FLOAT_EQ (mixed[(size_t) i], 1.0f + src[(size_t) i] * gain);
            ASSERT_FLOAT_EQ (inPlace[(size_t) i], src[(size_t) i] * gain);
        }

        EXPECT_EQ (copied[(size_t) n], guard);
        EXPECT_EQ (mixed[(size_t) n], guard);
        // In place, the element at n must still be the source's own value.
        EXPECT_EQ (inPlace[(size_t) n], src[(size_t) n]);
    }
}

TEST (BasicMixing, NonPositiveLengthLeavesTheDestinationAlone)
{
    const float src[2] { 1.0f, 1.0f };

    // Zero and negative lengths, with equal and differing gains, must write nothing.
    for (const long n : { 0L, -1L, -1000L })
    {
        for (const float gainEnd : { 0.5f, 1.0f })
        {
            float dst[2] { 7.0f, 7.0f };
            BasicMixing::copy_1_1_vlrauto (dst, src, n, 0.5f, gainEnd);
            BasicMixing::mix_1_1_vlrauto (dst, src, n, 0.5f, gainEnd);
            EXPECT_EQ (dst[0], 7.0f) << "n = " << n;
            EXPECT_EQ (dst[1], 7.0f) << "n = " << n;
        }
    }
}
