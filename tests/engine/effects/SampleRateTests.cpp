// The distortion's filters designed for every rate a host may choose, from 8 kHz up: each
// stays a stable filter of the shape it was designed for, and the whole path gives numbers.

#include "EffectsTestSupport.h"

#include "engine/DistortionCore.h"
#include "engine/DistortionOversampler.h"
#include "engine/ZD_PreEmphasis.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
using namespace vellix::test::effects;
namespace sig = vellix::test::signal;

const double hostRates[] = { 8000.0, 8820.0, 9600.0, 10000.0, 11025.0, 16000.0, 22050.0, 32000.0,
                             44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

constexpr double pi = 3.14159265358979323846;

/** An oversampling filter's impulse response, one value per oversampled sample. */
std::vector<double> impulseResponse (int factor, double hostRate, int length)
{
    DistortionOversampler::Filter filter;
    filter.setCoefficients (factor, hostRate);
    std::vector<double> response ((size_t) length);

    for (size_t i = 0; i < response.size(); ++i)
        response[i] = (double) filter.processSample (i == 0 ? 1.0f : 0.0f);

    return response;
}

/** Its gain in dB at a frequency relative to the oversampled rate (0.5 is its Nyquist). */
double gainDb (const std::vector<double>& response, double relativeFrequency)
{
    std::complex<double> sum;

    for (size_t n = 0; n < response.size(); ++n)
        sum += response[n] * std::polar (1.0, -2.0 * pi * relativeFrequency * (double) n);

    return sig::toDecibels (std::abs (sum));
}

struct Shape
{
    double peakDb = -1000.0;
    double atHostNyquistDb = 0.0;
    double atDcDb = 0.0;
    double largestLateSample = 0.0; // over the last quarter of the response
    bool finite = true;
};

Shape shapeOf (double hostRate)
{
    constexpr int factor = DistortionCore::oversamplingFactor, length = 1 << 14;
    const auto response = impulseResponse (factor, hostRate, length);
    Shape shape;

    for (size_t n = 0; n < response.size(); ++n)
    {
        shape.finite = shape.finite && std::isfinite (response[n]);

        if (n >= response.size() * 3 / 4)
            shape.largestLateSample = std::max (shape.largestLateSample, std::abs (response[n]));
    }

    if (! shape.finite)
        return shape;

    for (int k = 0; k <= 512; ++k)
        shape.peakDb = std::max (shape.peakDb, gainDb (response, 0.5 * k / 512.0));

    shape.atHostNyquistDb = gainDb (response, 0.5 / factor);
    shape.atDcDb = gainDb (response, 0.0);
    return shape;
}

//==============================================================================
TEST (DistortionOversamplerAtEveryRate, StaysALowPassThatClearsTheHostBandsEdgeAsAt44100Hz)
{
    // Its state-variable sections turn unstable as the corner nears a fifth of the rate they
    // run at (twice the oversampled one), and turn into a boost before that: a corner fixed at
    // 17.5 kHz makes them unstable below about 10.5 kHz, boosts by 13 dB at 11 kHz, and up to
    // 32 kHz passes what folds back.
    // At 44.1 kHz the corner sits at 79 % of the host's Nyquist frequency, and below it keeps
    // that place; above it stays at 17.5 kHz.
    const auto reference = shapeOf (44100.0);
    ASSERT_TRUE (reference.finite);

    for (const auto rate : hostRates)
    {
        SCOPED_TRACE (rate);
        const auto shape = shapeOf (rate);

        if (! shape.finite)
        {
            ADD_FAILURE() << "its impulse response grows without bound";
            continue;
        }

        EXPECT_LT (shape.largestLateSample, 1.0e-9) << "its impulse response dies away";
        EXPECT_NEAR (shape.atDcDb, 0.0, 0.01);
        // Four sections of damping 1: an analogue prototype of the same peaks 5 dB high.
        EXPECT_LT (shape.peakDb, 5.1);
        EXPECT_LT (shape.atHostNyquistDb, reference.atHostNyquistDb + 0.01) << "what would fold back is cut as at 44.1 kHz";
    }
}

TEST (PreEmphasisAtEveryRate, ShelvesStayStableForAnyCornerUpToAndBeyondNyquist)
{
    // A normalised biquad {b0, b1, b2, a1, a2} is stable when its poles lie inside the unit
    // circle: |a2| < 1 and |a1| < 1 + a2.
    for (const auto rate : hostRates)
        for (const auto type : { ZD_PreEmphasis::lowShelf, ZD_PreEmphasis::highShelf })
            for (const auto relative : { 0.0001, 0.01, 0.178, 0.3, 0.45, 0.5, 0.6, 0.99, 1.0, 3.0 })
                for (const auto gainFactor : { 0.1, 1.0, 15.0 })
                {
                    const auto c = ZD_PreEmphasis::designShelf (type, rate, relative * rate, 0.70710677, gainFactor);
                    SCOPED_TRACE (testing::Message() << rate << " Hz, type " << type << ", corner " << relative << " x rate, gain " << gainFactor);

                    for (const auto coefficient : c)
                        ASSERT_TRUE (std::isfinite (coefficient));

                    ASSERT_LT (std::abs (c[4]), 1.0);
                    ASSERT_LT (std::abs (c[3]), 1.0 + c[4]);
                }
}

TEST (DistortionCoreAtEveryRate, LoudChordsAtTheSettingsExtremesGiveBoundedNumbers)
{
    // The host-rate chord: low notes and one near the top of the lowest rate's band.
    for (const auto rate : hostRates)
        for (const auto gain : { 0.0f, 1.0f })
            for (const auto tone : { 0.0f, 1.0f })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, gain " << gain << ", tone " << tone);
                DistortionCore core;
                core.prepare (rate);
                core.setGain (gain);
                core.setTone (tone);

                const auto length = (int) rate;
                auto buffer = makeBuffer (2, length);

                for (const auto hz : { 55.0, 220.0, 330.0, 1760.0, 3500.0 })
                {
                    const auto partial = sig::sine (hz, rate, (size_t) length, 0.4f);
                    buffer.addFrom (0, 0, partial.data(), length);
                    buffer.addFrom (1, 0, partial.data(), length, -1.0f);
                }

                processInSubBlocks (buffer, subBlock, [&] (auto& b, int start, int n)
                                    { core.process (b, start, n, true); });

                for (int ch = 0; ch < 2; ++ch)
                {
                    const auto* data = buffer.getReadPointer (ch);
                    const auto numbers = std::count_if (data, data + length, [] (float x)
                                                        { return std::isfinite (x); });
                    EXPECT_EQ (numbers, length) << "channel " << ch;

                    if (numbers != length)
                        continue;

                    EXPECT_LT (sig::peak (data, (size_t) length), 4.0);
                    EXPECT_GT (sig::rms (data, (size_t) length), 0.05);
                }
            }
}
} // namespace
