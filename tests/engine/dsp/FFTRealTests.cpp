/*
 * Checks FFTReal<float> against a direct DFT summed in double, and checks that an inverse after a
 * forward transform returns the input scaled by N. The packed layout compared here holds the real
 * parts of bins 0..N/2 at indices 0..N/2, and the imaginary parts of bins 1..N/2-1 at N/2+1..N-1.
 */
#include "engine/FFTReal.h"

#include "DspTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using zandrel::ohm::dsp::FFTReal;

namespace
{
// Uniform noise in [-1, 1) from a given seed, so each size gets repeatable data.
std::vector<float> randomSignal (std::size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}
} // namespace

TEST (FFTReal, MatchesADirectTransformInThePackedLayout)
{
    for (const long n : { 2L, 4L, 16L, 256L, 4096L })
    {
        SCOPED_TRACE (testing::Message() << "N = " << n);

        const auto x = randomSignal ((std::size_t) n, unsigned (n));
        std::vector<float> f ((std::size_t) n);

        FFTReal<float> fft (n);
        ASSERT_EQ (fft.get_length(), n);
        fft.do_fft (f.data(), x.data());

        // Float rounding grows with log2 N and the size of the values (about sqrt N here).
        const double tolerance = 1.0e-6 * std::sqrt (double (n)) * std::log2 (double (n)) * 4.0;
        double worst = 0.0;

        for (long k = 0; k <= n / 2; ++k)
        {
            double re = 0.0, im = 0.0;
            for (long i = 0; i < n; ++i)
            {
                // Reducing k*i mod n keeps the angle within one turn: for N=4096, k=2048, i=4095
                // the product 8386560 reduces to 2048.
                const double angle = 2.0 * dsptest::pi * double ((k * i) % n) / double (n);
                re += x[(size_t) i] * std::cos (angle);
                im -= x[(size_t) i] * std::sin (angle);
            }

            worst = std::max (worst, std::abs (f[(size_t) k] - re));
            // Bins 0 and N/2 are purely real, so only the others have a stored imaginary part.
            if (k > 0 && k < n / 2)
                worst = std::max (worst, std::abs (f[(size_t) (n / 2 + k)] - im));
        }

        EXPECT_LT (worst, tolerance);
    }
}

TEST (FFTReal, InverseOfForwardScalesByTheLength)
{
    for (const long n : { 2L, 64L, 4096L })
    {
        const auto x = randomSignal ((std::size_t) n, 7);
        std::vector<float> f ((std::size_t) n), back ((std::size_t) n);

        FFTReal<float> fft (n);
        fft.do_fft (f.data(), x.data());
        fft.do_ifft (f.data(), back.data());

        // do_ifft does not divide by N, so the round trip gives N times the input; the tolerance
        // grows with N as well.
        for (long i = 0; i < n; ++i)
            ASSERT_NEAR (back[(size_t) i], float (n) * x[(size_t) i], 1.0e-5 * double (n)) << "N = " << n << ", sample " << i;
    }
}
