#include "engine/Filter2PoleType1.h"
#include "engine/IFilter2PoleType1.h"
#include "engine/Tuning.h"

#include "DspTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace
{
constexpr double outerRate = 48000.0;
constexpr double innerRate = 4.0 * outerRate; // the model's four times oversampled rate

/** Runs the model over 4n audio samples with constant controls. */
std::vector<float> run (IFilter2PoleType1& f, const std::vector<float>& in, float cutoff, float resonance)
{
    const auto n = int (in.size() / 4);
    std::vector<float> out (in.size());
    std::vector<float> g ((size_t) n, cutoff), k ((size_t) n, resonance);
    f.process (in.data(), out.data(), g.data(), k.data(), n);
    return out;
}

// Small-signal coefficient of a natural frequency: 2 sin (pi f / inner rate).
float cutoffFor (double hz)
{
    return float (2.0 * std::sin (dsptest::pi * hz / innerRate));
}

IFilter2PoleType1::Ptr makeModel()
{
    IFilter2PoleType1::Ptr f (IFilter2PoleType1::create (IFilter2PoleType1::Model));
    f->reset();
    return f;
}

// A model already at its controls: one silent outer sample (which leaves the rest state
// untouched) takes them, so the measurement does not see them ramp up from 0.
IFilter2PoleType1::Ptr makeModelAt (float cutoff, float resonance)
{
    auto f = makeModel();
    run (*f, std::vector<float> (4, 0.0f), cutoff, resonance);
    return f;
}
} // namespace

TEST (Filter2PoleType1, SilenceStaysSilentFromRest)
{
    for (const auto& controls : { std::pair { 0.0f, 0.0f }, std::pair { 0.3f, 0.0f }, std::pair { 0.3f, 1.0f } })
    {
        auto f = makeModel();
        f->setOutputLevels (1.0f, 1.0f, 1.0f);
        const auto out = run (*f, std::vector<float> (4000, 0.0f), controls.first, controls.second);

        for (const auto v : out)
            ASSERT_EQ (v, 0.0f) << "g " << controls.first << ", k " << controls.second;
    }
}

TEST (Filter2PoleType1, ResonancePeakAndCornerFollowTheCutoffCoefficient)
{
    for (const double hz : { 250.0, 1000.0, 4000.0, 12000.0 })
    {
        SCOPED_TRACE (testing::Message() << hz << " Hz");

        // The impulse stays inside the model's linear range. The response is cut once it has
        // decayed: a residue of a few 1e-6 held by the integrators' float resolution around
        // their rest offset would otherwise pile up at low frequencies.
        std::vector<float> impulse (std::size_t (1) << 15, 0.0f);
        impulse[0] = 0.5f;

        // Light damping: the response peaks at the natural frequency.
        auto resonant = makeModelAt (cutoffFor (hz), 0.1f);
        const auto h = run (*resonant, impulse, cutoffFor (hz), 0.1f);

        double peakHz = 0.0, peakGain = 0.0;
        for (double f = 0.8 * hz; f <= 1.2 * hz; f += hz * 0.0005)
        {
            const auto gain = std::abs (dsptest::responseAt (h, innerRate, f));
            if (gain > peakGain)
            {
                peakGain = gain;
                peakHz = f;
            }
        }

        // Damping sqrt 2 (Q 0.707): the response is 3 dB down at the natural frequency.
        auto flat = makeModelAt (cutoffFor (hz), std::sqrt (2.0f));
        const auto hFlat = run (*flat, impulse, cutoffFor (hz), std::sqrt (2.0f));
        auto stepped = makeModelAt (cutoffFor (hz), std::sqrt (2.0f));
        const double dc = run (*stepped, std::vector<float> (impulse.size(), 0.5f), cutoffFor (hz), std::sqrt (2.0f)).back();

        double lo = 0.5 * hz, hi = 2.0 * hz;
        for (int i = 0; i < 40; ++i)
        {
            const double mid = std::sqrt (lo * hi);
            (std::abs (dsptest::responseAt (hFlat, innerRate, mid)) / dc > std::sqrt (0.5) ? lo : hi) = mid;
        }

        std::printf ("[ measured ] filter model at %.0f Hz: resonance peak %.1f Hz (%+.2f %%), -3 dB point %.1f Hz (%+.2f %%)\n",
                     hz, peakHz, 100.0 * (peakHz / hz - 1.0), lo, 100.0 * (lo / hz - 1.0));

        EXPECT_NEAR (peakHz / hz, 1.0, 0.02);
        EXPECT_NEAR (lo / hz, 1.0, 0.03);
        EXPECT_NEAR (dc, 0.5, 0.0005); // unity gain at DC
    }
}

TEST (Filter2PoleType1, StaysBoundedAtFullResonanceAndMaximumInput)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    std::vector<float> square (40000), loudNoise (40000);
    for (std::size_t i = 0; i < square.size(); ++i)
    {
        square[i] = ((i / 200) % 2 == 0) ? 16.0f : -16.0f;
        loudNoise[i] = 1000.0f * noise (rng);
    }

    float worst = 0.0f;
    for (const float k : { 0.0f, -0.5f, 0.05f, 2.0f })
    {
        for (const float g : { 0.01f, 0.2f, 1.0f, 2.0f })
        {
            for (const auto* input : { &square, &loudNoise })
            {
                auto f = makeModel();
                f->setOutputLevels (1.0f, 1.0f, 1.0f);
                const auto out = run (*f, *input, g, k);

                for (const auto v : out)
                {
                    ASSERT_TRUE (std::isfinite (v)) << "g " << g << ", k " << k;
                    worst = std::max (worst, std::abs (v));
                }
            }
        }
    }

    std::printf ("[ measured ] filter model: largest output %.3f (sum of the three taps) with inputs up to 1000\n", worst);

    // Each tap is held by its integrator or node limit: |t1| <= 1.8182, |t2| <= 1.72332, |u| <= 1.72876.
    EXPECT_LE (worst, 1.8182f + 1.72332f + 1.72876f);
}

TEST (Filter2PoleType1, ControlJumpsAreSpreadOverTheFourInnerSteps)
{
    auto f = makeModel();
    f->setOutputLevels (0.0f, 1.0f, 0.0f); // the second integrator's tap

    // With undamped controls and a constant input, that tap grows by g (times the input)
    // at each inner step, as long as the first integrator is still negligible.
    const float target = 0.01f;
    const std::vector<float> in (8, 1.0f);
    const auto out = run (*f, in, target, 0.0f);

    const float expectedSteps[8] { 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    float previous = 0.0f;
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_NEAR (out[(size_t) i] - previous, expectedSteps[i] * target, 1.0e-4f) << "inner step " << i;
        previous = out[(size_t) i];
    }
}

TEST (Filter2PoleType1, TuningSettingsSetDriveAndTheFirstTapsLevel)
{
    EXPECT_NEAR (IFilter2PoleType1::dbToLevel (-1.85f), 0.808f, 0.0005f);
    EXPECT_NEAR (IFilter2PoleType1::dbToLevel (-5.5f), 0.531f, 0.0005f);

    const Tuning tuning;
    auto f = makeModel();
    f->setDrive (float (tuning.driveDb));
    f->setVolume (float (tuning.volumeDb));
    f->setMix (float (tuning.mix1), float (tuning.mix2), float (tuning.mix3));

    // A DC input settles on the first tap at drive x input; the other taps settle at 0.
    const auto out = run (*f, std::vector<float> (40000, 0.1f), cutoffFor (2000.0), 1.0f);
    const float expected = 0.1f * IFilter2PoleType1::dbToLevel (-5.5f) * IFilter2PoleType1::dbToLevel (-1.85f);
    EXPECT_NEAR (out.back(), expected, 1.0e-4f);

    f->setMix (0.0f, 1.0f, 1.0f);
    EXPECT_NEAR (run (*f, std::vector<float> (40000, 0.1f), cutoffFor (2000.0), 1.0f).back(), 0.0f, 1.0e-4f);

    // reset () brings back the rest state: silence in gives silence out again.
    f->reset();
    EXPECT_EQ (run (*f, std::vector<float> (400, 0.0f), cutoffFor (2000.0), 1.0f).back(), 0.0f);
}

TEST (IFilter2PoleType1, FactoryGivesTheModelOrTheBypass)
{
    std::vector<float> in (4 * 16);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = float (i) * 0.01f;

    const float guard = -7.0f;
    const float cutoff[16] {}, resonance[16] {};

    for (const int type : { 0, 1, 2, 5 })
    {
        IFilter2PoleType1::Ptr f (IFilter2PoleType1::create (IFilter2PoleType1::Type (type)));
        ASSERT_NE (f, nullptr);
        f->reset();
        f->setDrive (6.0f);
        f->setMix (0.0f, 0.0f, 1.0f);

        std::vector<float> out (in.size() + 4, guard);
        f->process (in.data(), out.data(), cutoff, resonance, 16);

        const bool copied = std::equal (in.begin(), in.end(), out.begin());
        EXPECT_EQ (copied, type == 2) << "type " << type;
        EXPECT_EQ (out[in.size()], guard) << "type " << type; // exactly 4n samples written
    }

    IFilter2PoleType1::Ptr none; // an owner that got nothing releases nothing
    none.reset();
    EXPECT_EQ (none, nullptr);
}
