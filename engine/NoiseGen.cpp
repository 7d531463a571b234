#include "engine/NoiseGen.h"

#include "engine/BilinearTransform.h"

#include <cmath>
#include <cstring>

using zandrel::ohm::dsp::BilinearTransform;

namespace
{
// One step of the generator: seed x multiplier + increment (mod 2^32).
constexpr std::uint32_t generatorMultiplier = 1234567u;
constexpr std::uint32_t generatorIncrement = 890123u;

constexpr int lanes = 8;

// Eight steps as one: multiplier^8 and the increment it brings along.
constexpr std::uint32_t laneMultiplier = []
{
    std::uint32_t m = 1u;

    for (int k = 0; k < lanes; ++k)
        m *= generatorMultiplier;

    return m;
}();

constexpr std::uint32_t laneIncrement = []
{
    std::uint32_t c = 0u;

    for (int k = 0; k < lanes; ++k)
        c = c * generatorMultiplier + generatorIncrement;

    return c;
}();

struct PoleRatios
{
    double m; // biquad A: 430 Hz against 4000 Hz
    double l; // biquad B: 200 Hz against 6000 Hz
};

// tan (pi f / fs) with f kept below fs / 2, so a low first rate cannot fold a corner over.
double warped (double f, double fs)
{
    return 1.0 / BilinearTransform::prewarp_factor (f, fs);
}

// Process-wide, fixed by the first rate seen. Several plug-in instances may get here at
// the same time on different threads, hence the thread-safe one-time initialisation.
const PoleRatios& poleRatios (double firstRate)
{
    static const PoleRatios ratios {
        warped (430.0, firstRate) / warped (4000.0, firstRate),
        warped (200.0, firstRate) / warped (6000.0, firstRate)
    };
    return ratios;
}
} // namespace

void NoiseGen::ColourFilter::design (float sampleFreq) noexcept
{
    rate = sampleFreq;
    float b[3], a[3];

    if (BilinearTransform::map_s_to_z (numerator, denominator, prewarpFrequency, sampleFreq, b, a))
        biquad.set_coefs (b, a);
}

void NoiseGen::set_sample_freq (float sampleFreq) noexcept
{
    if (! (std::isfinite (sampleFreq) && sampleFreq > 0.0f))
        return;

    rate = sampleFreq;
    const auto& ratios = poleRatios (sampleFreq);

    // (1 + s)(1 + r s) = 1 + (1 + r) s + r s^2
    filterA.denominator[1] = 1.0 + ratios.m;
    filterA.denominator[2] = ratios.m;
    filterB.denominator[1] = 1.0 + ratios.l;
    filterB.denominator[2] = ratios.l;

    filterA.design (sampleFreq);
    filterB.design (sampleFreq);
}

void NoiseGen::clear_filters() noexcept
{
    filterA.biquad.clear_buffers();
    filterB.biquad.clear_buffers();
}

void NoiseGen::process_block (float* out, long n) noexcept
{
    // Sign from bit 31 and seven mantissa bits from bits 16..22 of the state, under the
    // exponent of 0.5: values +-(0.5 + m / 256). Unsigned arithmetic wraps as intended.
    long i = 0;

    // Eight copies of the generator, each a step ahead of the one before, move eight steps at
    // a time: the same states in vector lanes.
    if (n >= lanes)
    {
        std::uint32_t states[lanes];
        states[0] = seed;

        for (int k = 1; k < lanes; ++k)
            states[k] = states[k - 1] * generatorMultiplier + generatorIncrement;

        for (; i + lanes <= n; i += lanes)
        {
            std::uint32_t bits[lanes];

            for (int k = 0; k < lanes; ++k)
            {
                bits[k] = (states[k] & 0x807f0000u) | pattern;
                states[k] = states[k] * laneMultiplier + laneIncrement;
            }

            std::memcpy (out + i, bits, sizeof (bits));
        }

        seed = states[0];
    }

    for (; i < n; ++i)
    {
        const std::uint32_t bits = (seed & 0x807f0000u) | pattern;
        std::memcpy (out + i, &bits, sizeof (float));
        seed = seed * generatorMultiplier + generatorIncrement;
    }
}

void NoiseGen::skip (long n) noexcept
{
    // n steps of seed = a seed + c in log2 (n) squarings of the step itself.
    std::uint32_t multiplier = 1u, increment = 0u;
    std::uint32_t stepMultiplier = generatorMultiplier, stepIncrement = generatorIncrement;

    for (auto remaining = n > 0 ? (unsigned long) n : 0ul; remaining != 0; remaining >>= 1)
    {
        if ((remaining & 1u) != 0)
        {
            multiplier *= stepMultiplier;
            increment = increment * stepMultiplier + stepIncrement;
        }

        stepIncrement = (stepMultiplier + 1u) * stepIncrement;
        stepMultiplier *= stepMultiplier;
    }

    seed = seed * multiplier + increment;
}
