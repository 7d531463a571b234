// The measuring tools other tests rely on must themselves measure correctly.
#include "support/AllocationCounter.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace vellix::test;

TEST (Harness, AllocationCounterSeesHeapUseOnlyInsideItsScope)
{
    // When isCounting() reports false, the counts would stay at zero, so the test skips instead of
    // failing.
    if (! ScopedAllocationCheck::isCounting())
        GTEST_SKIP() << "sanitizer build: allocations are not counted";

    // This block is allocated before the check exists, so the counter must not include it.
    auto outside = std::make_unique<int> (1);

    ScopedAllocationCheck check;
    EXPECT_EQ (check.allocations(), 0u);

    auto inside = std::make_unique<std::vector<float>> (16);
    // make_unique of a sixteen-element vector allocates twice: once for the vector object and once
    // for its float buffer.
    EXPECT_EQ (check.allocations(), 2u);

    inside.reset();
    // Resetting frees both blocks, giving two deallocations.
    EXPECT_EQ (check.deallocations(), 2u);
}

TEST (Harness, SineMeasuresItsOwnFrequencyAndLevel)
{
    const double rate = 48000.0;
    const auto x = signal::sine (440.0, rate, 48000, 0.5f);

    EXPECT_NEAR (signal::frequencyByZeroCrossings (x.data(), x.size(), rate), 440.0, 0.01);
    // A sine of amplitude 0.5 has an RMS of 0.5 / √2, about 0.3536.
    EXPECT_NEAR (signal::rms (x.data(), x.size()), 0.5 / std::sqrt (2.0), 1e-4);

    const auto s = signal::magnitudeSpectrum (x.data(), x.size(), 15);
    EXPECT_NEAR (signal::peakFrequency (s, rate, 100.0, 1000.0), 440.0, 0.5);
    // The spectrum is expected to report the sine's amplitude, 0.5, at its bin.
    EXPECT_NEAR (signal::magnitudeAt (s, rate, 440.0), 0.5, 0.005);
    EXPECT_LT (signal::toDecibels (signal::peakMagnitude (s, rate, 2000.0, 20000.0)), -100.0);
}
