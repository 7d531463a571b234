#include "engine/Filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

// The voice filter's block loop (vector feed-forward sums, two samples a turn, an AVX2 build
// beside the portable one) must give exactly what the plain recurrence gives one sample at a
// time. The test binary also runs with the portable kernels switched on.
namespace
{
/** The ladder's recurrence in its plain form, run on copies of a filter's coefficients. */
struct PlainLadder
{
    explicit PlainLadder (const Filter& filter)
    {
        for (int k = 0; k < 3; ++k)
        {
            bA[k] = filter.sectionA.b[k];
            aA[k] = filter.sectionA.a[k];
            bB[k] = filter.sectionB.biquad.get_b (k);
            aB[k] = filter.sectionB.biquad.get_a (k);
        }

        attack = filter.peakFollower.attackCoefficient;
        release = filter.peakFollower.releaseCoefficient;
        holdLength = filter.peakFollower.holdLength;
    }

    float step (float x) noexcept
    {
        auto y = bA[0] * x + bA[1] * x1 + bA[2] * x2 - aA[1] * y1 - aA[2] * y2;
        y = y * (1.0f - (1.0f / 393216.0f) * y * y);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;

        const auto d = std::abs (0.25f * y) - level;

        if (d > 0.0f)
        {
            level += d * attack;
            hold = holdLength;
        }
        else if (hold < 1)
        {
            level += d * release;
        }
        else
        {
            --hold;
        }

        const auto z = level > 1.0f ? y / level : y;
        const auto w = bB[0] * z + bB[1] * z1 + bB[2] * z2 - (aB[1] * w1 + aB[2] * w2);
        z2 = z1;
        z1 = z;
        w2 = w1;
        w1 = w;
        return w;
    }

    float bA[3], aA[3], bB[3], aB[3];
    float attack, release;
    int holdLength, hold = 0;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0, w1 = 0, w2 = 0, level = 0;
};
} // namespace

TEST (LadderFilterRun, BlocksOfAnyLengthGiveThePlainRecurrenceExactly)
{
    struct Case
    {
        float resonance, cutoff, amplitude; // loud cases drive the limiter
    };

    const Case cases[] {
        { 0.0f, 500.0f, 0.5f },
        { 0.5f, 3000.0f, 2.0f },
        { 0.95f, 1200.0f, 40.0f },
        { 1.0f, 8000.0f, 400.0f },
    };

    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "resonance " << c.resonance << ", amplitude " << c.amplitude);

        Filter filter;
        filter.setSampleRate (48000.0f);
        filter.setResonance (c.resonance);
        filter.setCutoff (c.cutoff);
        PlainLadder plain (filter);

        std::vector<float> in (1200), out (1200);

        for (auto& v : in)
            v = c.amplitude * noise (rng);

        // Odd and even runs, shorter and longer than a vector, one after another.
        int done = 0;

        for (const int length : { 1, 2, 3, 5, 8, 64, 129, 7, 256, 1 })
        {
            filter.process (in.data() + done, out.data() + done, length);
            done += length;
        }

        for (int i = 0; i < done; ++i)
            ASSERT_EQ (out[(size_t) i], plain.step (in[(size_t) i])) << "sample " << i;
    }
}

TEST (LadderFilterRun, FilteringAndDecimatingInOneLoopGivesWhatTheTwoStepsGive)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (const auto resonance : { 0.2f, 0.97f })
    {
        SCOPED_TRACE (testing::Message() << "resonance " << resonance);

        Filter fused, stepwise;

        for (auto* f : { &fused, &stepwise })
        {
            f->setSampleRate (48000.0f);
            f->setResonance (resonance);
            f->setCutoff (2500.0f);
        }

        std::vector<float> in (2 * 600);

        for (auto& v : in)
            v = 3.0f * noise (rng);

        std::vector<float> filteredFused (in.size()), filteredStepwise (in.size()), outFused (600), outStepwise (600);
        int done = 0;

        // Runs shorter than the decimator's three-step wavefront, and longer ones, in turn.
        for (const int length : { 1, 2, 3, 4, 5, 64, 7, 128, 1, 256 })
        {
            const auto at = (size_t) done;
            fused.processAndDecimate (in.data() + 2 * at, filteredFused.data() + 2 * at, outFused.data() + at, length);
            stepwise.process (in.data() + 2 * at, filteredStepwise.data() + 2 * at, 2 * length);
            stepwise.decimate (filteredStepwise.data() + 2 * at, outStepwise.data() + at, length);
            done += length;
        }

        ASSERT_EQ (done, 471);

        for (int i = 0; i < done; ++i)
            ASSERT_EQ (outFused[(size_t) i], outStepwise[(size_t) i]) << "output sample " << i;

        for (int i = 0; i < 2 * done; ++i)
            ASSERT_EQ (filteredFused[(size_t) i], filteredStepwise[(size_t) i]) << "filtered sample " << i;
    }
}

TEST (LadderFilterRun, ACutoffSetAgainAfterAnotherChangeGetsTheCoefficientsOfAFreshDesign)
{
    // The filter skips designing for a cutoff it already has; a change of resonance or rate
    // in between must still reach the coefficients.
    struct Case
    {
        const char* change;
        float resonance, hostRate;
    };

    const Case cases[] {
        { "nothing", 0.3f, 48000.0f },
        { "resonance", 0.9f, 48000.0f },
        { "rate", 0.3f, 44100.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);

        Filter reused;
        reused.setSampleRate (48000.0f);
        reused.setResonance (0.3f);
        reused.setCutoff (1000.0f);
        reused.setSampleRate (c.hostRate);
        reused.setResonance (c.resonance);
        reused.setCutoff (1000.0f);

        Filter fresh;
        fresh.setSampleRate (c.hostRate);
        fresh.setResonance (c.resonance);
        fresh.setCutoff (1000.0f);

        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ (reused.sectionA.b[k], fresh.sectionA.b[k]);
            EXPECT_EQ (reused.sectionA.a[k], fresh.sectionA.a[k]);
            EXPECT_EQ (reused.sectionB.biquad.get_b (k), fresh.sectionB.biquad.get_b (k));
            EXPECT_EQ (reused.sectionB.biquad.get_a (k), fresh.sectionB.biquad.get_a (k));
        }
    }
}
