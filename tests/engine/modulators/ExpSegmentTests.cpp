// ExpSegment: the start rule's sample counts must match where the curve really crosses its target.
#include "engine/ExpSegment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using zandrel::ohm::dsp::ExpSegment;

namespace
{
ExpSegment make_segment (float target, float eps, float coef)
{
    ExpSegment s;
    s.target = target;
    s.eps = eps;
    s.coef = coef;
    return s;
}

/** Steps the segment sample by sample, as the envelope renders it. */
float run (ExpSegment& s, std::int64_t samples)
{
    auto x = static_cast<double> (s.offset);

    for (std::int64_t i = 0; i < samples; ++i)
        x *= s.coef;

    return static_cast<float> (x + s.asymptote);
}
} // namespace

TEST (ExpSegment, CountEndsOnTheFirstSampleThatReachesTheTarget)
{
    struct Case
    {
        float start, target, eps, coef;
    };

    const Case cases[] = {
        { 0.0f, 1.0f, 0.5f, std::exp (std::log (1.0f / 3.0f) / 220.5f) }, // default attack from 0
        { 1.0f, 0.75f, 0.01f, std::exp (-4.6051702f / 2205.0f) }, // falling decay
        { 0.2f, 0.75f, 0.01f, std::exp (-4.6051702f / 2205.0f) }, // rising decay
        { 0.75f, 0.0f, 0.001f, std::exp (std::log (0.001f) / 4410.0f) }, // release
        { -3.0f, 2.0f, 0.1f, 0.999f },
    };

    for (const auto& c : cases)
    {
        auto s = make_segment (c.target, c.eps, c.coef);
        s.start (c.start);
        ASSERT_GT (s.count, 1) << c.start << " -> " << c.target;

        const auto rising = c.target > c.start;
        const auto reached = [&] (float v)
        { return rising ? v >= c.target : v <= c.target; };

        auto early = s;
        EXPECT_FALSE (reached (run (early, s.count - 1))) << c.start << " -> " << c.target;

        auto end = s;
        const auto v = run (end, s.count);
        EXPECT_TRUE (reached (v)) << c.start << " -> " << c.target;

        // Past the target by less than one sample's step.
        const auto lastStep = std::abs (c.target - c.start) * (1.0f - c.coef);
        EXPECT_LT (std::abs (v - c.target), lastStep + 1e-6f);
    }
}

TEST (ExpSegment, StartValuesAlreadyAtTheTargetSnapOntoIt)
{
    // Within 0.05 and within eps: snap. Within 0.05 but beyond eps, or beyond 0.05: move.
    struct Case
    {
        float start, eps;
        bool snaps;
    };

    const Case cases[] = { { 0.98f, 0.5f, true }, { 1.04f, 0.5f, true }, { 0.999f, 0.001f, true }, { 0.98f, 0.01f, false }, { 0.9f, 0.5f, false }, { 1.2f, 0.5f, false } };

    for (const auto& c : cases)
    {
        auto s = make_segment (1.0f, c.eps, 0.99f);
        s.start (c.start);

        if (c.snaps)
        {
            EXPECT_EQ (s.get_value(), 1.0f) << c.start;
            EXPECT_EQ (s.count, 0) << c.start;
        }
        else
        {
            EXPECT_FLOAT_EQ (s.get_value(), c.start) << c.start;
            EXPECT_GT (s.count, 0) << c.start;
        }
    }

    auto holding = make_segment (1.0f, 0.5f, 1.0f);
    holding.start (0.98f);
    EXPECT_EQ (holding.count, ExpSegment::neverEnds);
}

TEST (ExpSegment, DegenerateCoefficientsGiveDefinedCounts)
{
    auto hold = make_segment (0.0f, 0.01f, 1.0f);
    hold.start (0.6f);
    EXPECT_EQ (hold.count, ExpSegment::neverEnds);
    EXPECT_FLOAT_EQ (hold.get_value(), 0.6f);

    auto instant = make_segment (1.0f, 0.01f, 0.0f);
    instant.start (0.0f);
    EXPECT_EQ (instant.count, 0);

    // No end distance: the curve never reaches the target exactly.
    auto endless = make_segment (0.0f, 0.0f, 0.5f);
    endless.start (1.0f);
    EXPECT_EQ (endless.count, ExpSegment::neverEnds);

    // A count beyond 32 bits is kept, not wrapped through an out-of-range conversion.
    auto slow = make_segment (0.0f, 1.0e-30f, 0.99999994f);
    slow.start (1.0e38f);
    const auto expected = std::ceil (std::log (1.0e-30 / 1.0e38) / static_cast<double> (std::log (0.99999994f)));
    EXPECT_GT (slow.count, static_cast<std::int64_t> (std::numeric_limits<std::int32_t>::max()));
    EXPECT_NEAR (static_cast<double> (slow.count), expected, 1.0);
}

TEST (ExpSegment, AdvanceMatchesSampleStepsAndLandsExactlyOnTheTarget)
{
    auto s = make_segment (1.0f, 0.5f, std::exp (std::log (1.0f / 3.0f) / 220.5f));
    s.start (0.0f);
    const auto total = s.count;

    auto stepped = s;
    const auto expected = run (stepped, 100);
    s.advance (100);
    EXPECT_NEAR (s.get_value(), expected, 1e-5f);
    EXPECT_EQ (s.count, total - 100);

    s.advance (total); // beyond the end
    EXPECT_EQ (s.get_value(), 1.0f);
    EXPECT_EQ (s.count, 0);

    auto exact = make_segment (0.0f, 0.01f, 0.9f);
    exact.start (1.0f);
    exact.advance (exact.count);
    EXPECT_EQ (exact.get_value(), 0.0f);
    EXPECT_EQ (exact.count, 0);
}

TEST (ExpSegment, AStartAfterAnotherGetsTheCountOfAFreshSegment)
{
    // A segment reuses the count of its last start when nothing it depends on changed; each
    // row changes one thing before the second start.
    struct Case
    {
        const char* change;
        float start, target, eps, coef;
    };

    const Case cases[] {
        { "nothing", 0.0f, 1.0f, 0.01f, 0.999f },
        { "start value", 0.25f, 1.0f, 0.01f, 0.999f },
        { "target", 0.0f, 2.0f, 0.01f, 0.999f },
        { "end distance", 0.0f, 1.0f, 0.001f, 0.999f },
        { "coefficient", 0.0f, 1.0f, 0.01f, 0.99f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);

        auto reused = make_segment (1.0f, 0.01f, 0.999f);
        reused.start (0.0f);
        reused.target = c.target;
        reused.eps = c.eps;
        reused.coef = c.coef;
        reused.start (c.start);

        auto fresh = make_segment (c.target, c.eps, c.coef);
        fresh.start (c.start);

        EXPECT_EQ (reused.count, fresh.count);
        EXPECT_EQ (reused.offset, fresh.offset);
        EXPECT_EQ (reused.asymptote, fresh.asymptote);
    }
}
