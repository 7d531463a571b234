/*
 * Checks the paired curves that turn a normalised 0 … 1 value into a parameter's plain value and
 * back, for each range in the mappings table. Each test walks that table and runs its checks on
 * every pair with that pair's own ends. The checks are: the ends map exactly, a 257-point grid
 * rises and round-trips both ways, named fixed points hold, and out-of-range or non-number input
 * normalises into 0 … 1. The last test also requires a juce::NormalisableRange built from each
 * pair to convert without leaving that interval. The table is shared read-only state, so a curve
 * added to it comes under every one of these tests.
 */
#include "parameters/ScalingFunctions.h"
#include "parameters/XModScalingFunctions.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
namespace S = ScalingFunctions;
namespace X = zandrel::XModScalingFunctions;

// The type juce::NormalisableRange<float> keeps its remapping functions in; the double-based
// beat-rate pair goes through it as the parameter layout stores it.
using Mapping = std::function<float (float, float, float)>;

// One curve pair under test, with the ends a range built from it receives; the name labels
// failures through SCOPED_TRACE.
struct MappingCase
{
    const char* name;
    Mapping denormalise;
    Mapping normalise;
    float rangeStart, rangeEnd; // as the parameter layout gives them
};

// Each row must carry the ends the layout really uses, because several tests require a curve to
// meet exactly those ends at 0 and 1.
const MappingCase mappings[] = {
    { "filter cutoff", S::denormaliseFilterCutoff, S::normaliseFilterCutoff, 16.0f, 16000.0f },
    { "volume", S::denormaliseVolume, S::normaliseVolume, 0.0f, 1.0f },
    { "delay time", S::denormaliseDelayTime, S::normaliseDelayTime, 1.0f / 32.0f, 2.0f },
    { "LFO rate in beats", X::denormaliseLfoRateInBeats, X::normaliseLfoRateInBeats, 1.0f / 64.0f, 256.0f },
    { "LFO rate in Hz", X::denormaliseLfoRateInHertz, X::normaliseLfoRateInHertz, 0.2f, 20.0f },
    { "LFO fade-in", X::denormaliseLfoIntroInBeats, X::normaliseLfoIntroInBeats, 0.0f, 256.0f },
    { "envelope time in beats", X::denormaliseTimeBaseInBeats, X::normaliseTimeBaseInBeats, 0.0f, 256.0f },
    { "envelope slope level", X::denormaliseEnvSusLevel, X::normaliseEnvSusLevel, -1.0f, 1.0f },
    { "envelope time in seconds", X::denormaliseTimeBase, X::normaliseTimeBase, 0.005f, 20.0f },
};

// Gives 257 points, n = 0, 1/256, …, 1, so both ends lie on the grid.
constexpr int gridSteps = 256;
} // namespace

TEST (ScalingFunctions, EveryCurveRunsFromItsStartToItsEndAndBack)
{
    for (const auto& m : mappings)
    {
        SCOPED_TRACE (m.name);
        const auto lo = m.rangeStart, hi = m.rangeEnd;

        // The tolerance scales with the end, e.g. 16000 × 1e-6 = 0.016 Hz for the cutoff and 1e-6
        // for the volume.
        EXPECT_NEAR (m.denormalise (lo, hi, 0.0f), lo, 1.0e-6f * std::abs (hi));
        EXPECT_NEAR (m.denormalise (lo, hi, 1.0f), hi, 1.0e-6f * std::abs (hi));
        EXPECT_NEAR (m.normalise (lo, hi, lo), 0.0f, 1.0e-6f);
        EXPECT_NEAR (m.normalise (lo, hi, hi), 1.0f, 1.0e-6f);
    }
}

TEST (ScalingFunctions, NormalisedValuesRoundTripAcrossTheWholeRange)
{
    for (const auto& m : mappings)
    {
        SCOPED_TRACE (m.name);
        // Starting below every float lets the first point pass the rising check, so only strictly
        // increasing curves pass, and any flat step on the grid fails.
        auto previous = -std::numeric_limits<float>::infinity();

        for (int i = 0; i <= gridSteps; ++i)
        {
            const auto n = (float) i / (float) gridSteps;
            const auto value = m.denormalise (m.rangeStart, m.rangeEnd, n);

            EXPECT_GT (value, previous) << "not rising at n = " << n;
            EXPECT_NEAR (m.normalise (m.rangeStart, m.rangeEnd, value), n, 1.0e-5f) << "n = " << n;
            previous = value;
        }
    }
}

TEST (ScalingFunctions, PlainValuesRoundTripAcrossTheWholeRange)
{
    for (const auto& m : mappings)
    {
        SCOPED_TRACE (m.name);
        const auto lo = m.rangeStart, hi = m.rangeEnd;

        for (int i = 0; i <= gridSteps; ++i)
        {
            // This grid is even in plain units, e.g. steps of (16000 − 16) / 256 ≈ 62.44 Hz for
            // the cutoff, so it samples differently from the grid that is even in n.
            const auto value = lo + (hi - lo) * (float) i / (float) gridSteps;
            const auto n = m.normalise (lo, hi, value);

            // ASSERT ends the whole test at the first n outside 0 … 1, before the round-trip check
            // can use it.
            ASSERT_GE (n, 0.0f);
            ASSERT_LE (n, 1.0f);
            // The tolerance is relative with a floor of 1e-3, so values at or near zero, such as
            // the volume and envelope starts, still get an absolute bound of 2e-5 × 1e-3 = 2e-8.
            EXPECT_NEAR (m.denormalise (lo, hi, n), value, 2.0e-5f * std::max (std::abs (value), 1.0e-3f)) << "value " << value;
        }
    }
}

TEST (ScalingFunctions, FixedPointsOfTheCurves)
{
    struct Point
    {
        const char* what;
        double actual, expected, tolerance;
    };

    // The expected values follow from the ends. The cutoff at 0.5 is sqrt (16 × 16000) ≈ 505.96
    // and the hertz rate is sqrt (0.2 × 20) = 2. The range 1/64 … 256 spans 14 doublings, so 6/14
    // lands six doublings up, at 1. The delay range 1/32 … 2 spans 6 doublings and 1/4 lies 3 up,
    // so it normalises to 0.5. The delay and beat-rate cases pass other ends to show that those
    // functions do not use them.
    const Point points[] = {
        { "cutoff at 1 is the end exactly", S::denormaliseFilterCutoff (16.0f, 16000.0f, 1.0f), 16000.0, 0.0 },
        { "cutoff at 0.5", S::denormaliseFilterCutoff (16.0f, 16000.0f, 0.5f), 505.96, 0.01 },
        { "volume at 0", S::denormaliseVolume (0.0f, 1.0f, 0.0f), 0.0, 0.0 },
        { "volume at 1", S::denormaliseVolume (0.0f, 1.0f, 1.0f), 1.0, 0.0 },
        { "volume at 0.5 is (4 - 1) / 15", S::denormaliseVolume (0.0f, 1.0f, 0.5f), 0.2, 1.0e-7 },
        { "delay time at 0, whatever the ends", S::denormaliseDelayTime (3.0f, 7.0f, 0.0f), 1.0 / 32.0, 1.0e-9 },
        { "delay time at 1, whatever the ends", S::denormaliseDelayTime (0.0f, 0.0f, 1.0f), 2.0, 1.0e-6 },
        { "delay time of 1/4 beat", S::normaliseDelayTime (0.0f, 1.0f, 0.25f), 0.5, 1.0e-6 },
        { "beat rate at 0", X::denormaliseLfoRateInBeats (0.0, 1.0, 0.0), 1.0 / 64.0, 1.0e-12 },
        { "beat rate of one beat", X::denormaliseLfoRateInBeats (0.0, 1.0, 6.0 / 14.0), 1.0, 1.0e-12 },
        { "beat rate at 1", X::denormaliseLfoRateInBeats (0.0, 1.0, 1.0), 256.0, 1.0e-9 },
        { "hertz rate at 0.5", X::denormaliseLfoRateInHertz (0.2f, 20.0f, 0.5f), 2.0, 1.0e-6 },
        { "fade-in at 0.5", X::denormaliseLfoIntroInBeats (0.0f, 256.0f, 0.5f), 256.0 * 63.0 / 4095.0, 1.0e-5 },
        { "envelope beats at 0.5", X::denormaliseTimeBaseInBeats (0.0f, 256.0f, 0.5f), 256.0 * 255.0 / 65535.0, 1.0e-6 },
        { "slope level at 0.5", X::denormaliseEnvSusLevel (-1.0f, 1.0f, 0.5f), 0.0, 0.0 },
        { "seconds below 0 are the start exactly", X::denormaliseTimeBase (0.005f, 20.0f, -0.5f), 0.005f, 0.0 },
        { "seconds at 0 are the start exactly", X::denormaliseTimeBase (0.005f, 20.0f, 0.0f), 0.005f, 0.0 },
        { "seconds at 1 are the end exactly", X::denormaliseTimeBase (0.005f, 20.0f, 1.0f), 20.0, 0.0 },
        { "seconds above 1 are the end exactly", X::denormaliseTimeBase (0.005f, 20.0f, 1.5f), 20.0, 0.0 },
        { "seconds at 0.5 are the geometric middle", X::denormaliseTimeBase (0.005f, 20.0f, 0.5f), std::sqrt (0.005 * 20.0), 1.0e-5 },
        { "a time below the start normalises to 0", X::normaliseTimeBase (0.005f, 20.0f, 0.001f), 0.0, 0.0 },
        { "a time above the end normalises to 1", X::normaliseTimeBase (0.005f, 20.0f, 25.0f), 1.0, 0.0 },
    };

    // The comparison is in doubles; expected values such as 0.005f are the float widened, so a
    // tolerance of 0.0 demands exactly the float result.
    for (const auto& p : points)
        EXPECT_NEAR (p.actual, p.expected, p.tolerance) << p.what;
}

TEST (ScalingFunctions, HostileInputNormalisesInsideTheRangeAndNeverToNaN)
{
    // Values that reach the ranges from patch files, typed text and host automation:
    // below the start (where a logarithm has no value), far outside, and not numbers at all.
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();

    for (const auto& m : mappings)
    {
        SCOPED_TRACE (m.name);
        const auto lo = m.rangeStart, hi = m.rangeEnd;

        // Each non-number, +inf included, must normalise to exactly 0, the start, and not to 1.
        for (const auto x : { nan, inf, -inf })
            EXPECT_EQ (m.normalise (lo, hi, x), 0.0f) << x;

        for (const auto x : { -1.0e30f, -1.0f, -0.1f, 0.0f, lo - 1.0f, lo - 0.001f })
            EXPECT_NEAR (m.normalise (lo, hi, std::min (x, lo)), 0.0f, 1.0e-6f) << x;

        // Probes above the end, e.g. 32001 Hz for the cutoff, must give 1 within 1e-6.
        for (const auto x : { hi + 0.001f, hi * 2.0f + 1.0f, 1.0e30f })
            EXPECT_NEAR (m.normalise (lo, hi, x), 1.0f, 1.0e-6f) << x;
    }
}

TEST (ScalingFunctions, RangesBuiltFromEveryPairConvertWithoutTrippingJuceRangeChecks)
{
    // JUCE asserts when a normalise function hands back anything outside 0 ... 1 (the test
    // run fails on any assertion), and stores NaN as is.
    for (const auto& m : mappings)
    {
        SCOPED_TRACE (m.name);
        // The table's pair serves as the remapping functions, so convertTo0to1 goes through
        // normalise and convertFrom0to1 through denormalise.
        const juce::NormalisableRange<float> range (m.rangeStart, m.rangeEnd, m.denormalise, m.normalise);

        for (const auto x : { m.rangeStart, m.rangeEnd, (m.rangeStart + m.rangeEnd) * 0.5f, m.rangeEnd * 10.0f + 1.0f,
                              -100.0f, std::numeric_limits<float>::quiet_NaN() })
        {
            const auto n = range.convertTo0to1 (x);
            EXPECT_TRUE (n >= 0.0f && n <= 1.0f) << x;
            // The normalised value must also map back to a finite plain value, which rules out a
            // NaN passing straight through.
            EXPECT_TRUE (std::isfinite (range.convertFrom0to1 (n))) << x;
        }
    }
}
