/*
 * Checks the two-times polyphase IIR decimator and its coefficient designer. The designer's output
 * is compared with tabulated values. Each design in the table is then built into a Downsampler2x
 * of matching order and checked for DC gain, stop-band and pass-band response, agreement between
 * sample and block processing, and subnormal states. makeDecimator is the shared path from a
 * transition width to a ready decimator. decimatedGainDb drives one with a sine and reads back its
 * gain. The tests loop over the designs table, so a new row is covered as long as makeDecimator
 * has an instantiation for its coefficient count.
 */
#include "engine/Downsampler2x.h"
#include "engine/PolyphaseIir2Designer.h"

#include "DspTestHelpers.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace zandrel::ohm::dsp;
using namespace vellix::test;

namespace
{
// One row of the designs table: a transition width as a fraction of the input rate, the
// coefficient count the designer must return for it, and the values it must return within 6e-5.
struct Design
{
    double transition;
    std::size_t numCoefs;
    std::vector<double> expected;
};

// Two rows, one narrow and one wide transition, giving 8 and 3 coefficients: the two counts
// makeDecimator can instantiate.
const Design designs[] {
    { 0.01, 8, { 0.0771, 0.2660, 0.4821, 0.6651, 0.7968, 0.8841, 0.9413, 0.9820 } },
    { 0.2, 3, { 0.0814, 0.3157, 0.7098 } },
};

// The template size must equal the coefficient count, so the count picks the instantiation; any
// count other than 8 goes to the 3-coefficient one.
std::unique_ptr<Downsampler2xInterface> makeDecimator (double transition)
{
    std::vector<double> coefs;
    PolyphaseIir2Designer::compute_coefs (coefs, transition);

    std::unique_ptr<Downsampler2xInterface> d;
    if (coefs.size() == 8)
        d = std::make_unique<Downsampler2x<8>>();
    else
        d = std::make_unique<Downsampler2x<3>>();

    d->set_coefs (coefs);
    return d;
}

// Gain in dB of a sine at the input rate, measured on the decimated output after settling.
double decimatedGainDb (Downsampler2xInterface& d, double hz, double inputRate)
{
    // 4096 outputs are discarded before 16384 are measured, letting the all-pass states settle
    // past the sine's onset; the input needs two samples per output.
    const std::size_t outputs = 16384, settle = 4096;
    const auto x = signal::sine (hz, inputRate, 2 * (outputs + settle));
    std::vector<float> y (outputs + settle);

    // Clearing first makes each sweep point start from rest, independent of the frequency measured
    // before it.
    d.clear_buffers();
    d.process_block (y.data(), x.data(), long (y.size()));
    // sqrt(0.5) is the RMS of a unit-amplitude sine, so unity gain reads 0 dB; an output RMS of
    // 0.0707 reads as -20 dB.
    return signal::toDecibels (signal::rms (y.data() + settle, outputs) / std::sqrt (0.5));
}

// Lets a test put a value straight into an all-pass output state.
template <int N>
struct InspectableDecimator : Downsampler2x<N>
{
    void setOutputState (int i, float v) { this->y[i] = v; }
};
} // namespace

// The vector starts with 20 entries of -1, so the size check shows that compute_coefs leaves
// exactly numCoefs entries whatever the caller passed in.
TEST (PolyphaseIir2Designer, DesignsBothDecimatorsCoefficients)
{
    for (const auto& d : designs)
    {
        SCOPED_TRACE (testing::Message() << "transition " << d.transition);

        std::vector<double> coefs (20, -1.0);
        PolyphaseIir2Designer::compute_coefs (coefs, d.transition);

        ASSERT_EQ (coefs.size(), d.numCoefs);
        for (std::size_t i = 0; i < d.numCoefs; ++i)
            EXPECT_NEAR (coefs[i], d.expected[i], 6.0e-5) << "coefficient " << i;
    }
}

// Feeds 4000 input pairs of ones; with unity DC gain, the output must settle at 1.
TEST (Downsampler2x, ConstantInputSettlesToTheSameConstant)
{
    for (const auto& design : designs)
    {
        auto d = makeDecimator (design.transition);
        const float one[2] { 1.0f, 1.0f };
        float out = 0.0f;

        for (int i = 0; i < 4000; ++i)
            out = d->process_sample (one);

        // Float rounding leaves the slowest all-pass within a dead band of a few 1e-6.
        EXPECT_NEAR (out, 1.0f, 1.0e-5f) << "transition " << design.transition;
    }
}

TEST (Downsampler2x, ReachesItsDesignedStopBandAndKeepsThePassBandFlat)
{
    const double inputRate = 96000.0;

    for (const auto& design : designs)
    {
        SCOPED_TRACE (testing::Message() << "transition " << design.transition);
        auto d = makeDecimator (design.transition);

        // Band edges of a half-band design, relative to the input rate.
        const double passEdge = (0.25 - 0.5 * design.transition) * inputRate;
        // For transition 0.2 at 96 kHz: the pass edge is (0.25 - 0.1) * 96000 = 14400 Hz and the
        // stop edge is 33600 Hz.
        const double stopEdge = (0.25 + 0.5 * design.transition) * inputRate;

        double worstStop = -1000.0;
        // 97 steps from the stop edge up to just below half the input rate; the largest gain, the
        // least attenuation, is kept.
        for (double hz = stopEdge; hz < 0.5 * inputRate; hz += (0.5 * inputRate - stopEdge) / 97.0)
            worstStop = std::max (worstStop, decimatedGainDb (*d, hz, inputRate));

        // passLow starts at 0, so it only records dips below 0 dB; passHigh starts far below, so
        // it records the maximum.
        double passLow = 0.0, passHigh = -1000.0;
        for (double hz = 100.0; hz <= passEdge; hz += (passEdge - 100.0) / 60.0)
        {
            const auto g = decimatedGainDb (*d, hz, inputRate);
            passLow = std::min (passLow, g);
            passHigh = std::max (passHigh, g);
        }

        std::printf ("[ measured ] decimator (transition %.2f, %zu coefs): worst stop-band gain %.1f dB "
                     "from %.0f Hz; pass band %.4f .. %.4f dB up to %.0f Hz (input rate %.0f Hz)\n",
                     design.transition, design.numCoefs, worstStop, stopEdge, passLow, passHigh, passEdge, inputRate);

        // The stop band must reach the designer's attenuation target, and the pass band must stay
        // within +-0.01 dB.
        EXPECT_LE (worstStop, -PolyphaseIir2Designer::attenuationDb);
        EXPECT_GT (passLow, -0.01);
        EXPECT_LT (passHigh, 0.01);
    }
}

// A fixed seed gives 600 repeatable inputs for 300 outputs, run four ways: one pair at a time,
// blocks of 100 then 200, one block of 300, and eight uneven blocks. All must match bit for bit.
TEST (Downsampler2x, BlockAndSampleProcessingAgreeAndClearingRestartsIt)
{
    std::mt19937 rng (4);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> in (2 * 300);
    for (auto& v : in)
        v = dist (rng);

    for (const auto& design : designs)
    {
        auto bySample = makeDecimator (design.transition);
        auto byBlock = makeDecimator (design.transition);

        std::vector<float> a (300), b (300), c (300);
        for (std::size_t j = 0; j < a.size(); ++j)
            a[j] = bySample->process_sample (in.data() + 2 * j);

        byBlock->process_block (b.data(), in.data(), 100);
        // Input offset 200 for output 100, since each output consumes two inputs.
        byBlock->process_block (b.data() + 100, in.data() + 200, 200);

        // c is compared with a, which came from a fresh object, so clear_buffers must restore the
        // freshly constructed state.
        byBlock->clear_buffers();
        byBlock->process_block (c.data(), in.data(), 300);

        // Runs shorter than, as long as and just longer than the chain of sections.
        std::vector<float> d (300);
        byBlock->clear_buffers();
        long done = 0;

        for (const long length : { 1L, 2L, 1L, 3L, 4L, 5L, 84L, 200L })
        {
            byBlock->process_block (d.data() + done, in.data() + 2 * done, length);
            done += length;
        }

        // The lengths 1+2+1+3+4+5+84+200 sum to 300.
        ASSERT_EQ (done, 300L);

        for (std::size_t j = 0; j < a.size(); ++j)
        {
            ASSERT_EQ (a[j], b[j]) << "output " << j;
            ASSERT_EQ (a[j], c[j]) << "output " << j;
            ASSERT_EQ (a[j], d[j]) << "output " << j;
        }
    }
}

// 60 * 48000 / 64 = 45000 blocks of 64 outputs, a minute at 48 kHz. Only the first block holds an
// impulse, because in[0] is zeroed after the first call.
TEST (Downsampler2x, StatesStayNormalThroughAMinuteOfSilence)
{
    for (const auto& design : designs)
    {
        SCOPED_TRACE (testing::Message() << "transition " << design.transition);
        auto d = makeDecimator (design.transition);

        std::vector<float> in (128, 0.0f), out (64);
        in[0] = 1.0f;
        std::size_t subnormals = 0;
        bool statesNormal = true;

        for (int block = 0; block < 60 * 48000 / 64; ++block)
        {
            d->process_block (out.data(), in.data(), 64);
            in[0] = 0.0f;

            for (const auto v : out)
                subnormals += dsptest::isSubnormal (v) ? 1 : 0;

            // check_denormal is sampled after every block, so a subnormal state at any point fails
            // the test.
            statesNormal = statesNormal && d->check_denormal();
        }

        EXPECT_EQ (subnormals, 0u);
        EXPECT_TRUE (statesNormal);
        // The last output must also have decayed to practically zero.
        EXPECT_LT (std::abs (out[63]), 1.0e-15f);
    }
}

// Each of the 8 output states in turn is set to FLT_MIN/4, which is subnormal and must be flagged,
// then to FLT_MIN, the smallest normal float, which must not be. Clearing first leaves only state
// i nonzero.
TEST (Downsampler2x, CheckDenormalSpotsASingleSubnormalOutputState)
{
    InspectableDecimator<8> d;
    EXPECT_TRUE (d.check_denormal());

    const float subnormal = std::numeric_limits<float>::min() / 4.0f;
    ASSERT_TRUE (dsptest::isSubnormal (subnormal));

    for (int i = 0; i < 8; ++i)
    {
        d.clear_buffers();
        d.setOutputState (i, subnormal);
        EXPECT_FALSE (d.check_denormal()) << "state " << i;

        d.setOutputState (i, std::numeric_limits<float>::min());
        EXPECT_TRUE (d.check_denormal()) << "state " << i;
    }
}
