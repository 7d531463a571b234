#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

/** Small numeric helpers shared by the envelopes and the LFO shapes. */
namespace zandrel::ohm::dsp::modulator_math
{
/** base^n for n >= 0 by repeated squaring, in the precision of the base; 1 for n <= 0. */
template <typename Float>
Float pow_by_squaring (Float base, std::int64_t n) noexcept
{
    Float result = 1;

    while (n > 0)
    {
        if ((n & 1) != 0)
            result *= base;

        base *= base;
        n >>= 1;
    }

    return result;
}

/** 2^x by a quadratic fit of the mantissa with the integer part added to the exponent field.
    Arguments whose result would leave the normal float range saturate instead of corrupting the sign
    or exponent bits. */
inline float fast_pow2 (float x) noexcept
{
    if (!(x >= -126.0f)) // also catches NaN
        return 0.0f;

    if (x >= 128.0f)
        return std::numeric_limits<float>::max();

    const auto i = static_cast<std::int32_t> (std::floor (x));
    const auto f = x - static_cast<float> (i);
    const auto p = 1.0f + f * (0.6666667f + 0.33333334f * f);

    std::uint32_t bits;
    std::memcpy (&bits, &p, sizeof (bits));
    bits += static_cast<std::uint32_t> (i) << 23; // modular add == signed add of i to the exponent

    float result;
    std::memcpy (&result, &bits, sizeof (result));
    return result;
}

/** One step of the 31-bit linear congruential generator. Unsigned so the wrap-around is defined. */
inline std::uint32_t lcg_next (std::uint32_t x) noexcept
{
    return (x * 1103515245u + 12345u) & 0x7fffffffu;
}

/** A generator's seed from what it is (which parameter, which voice) rather than where it
    lives, so that two instances in one state draw the same numbers. The bits are mixed so that
    neighbouring indices start far apart in the sequence. */
inline std::uint32_t seed_for (std::uint32_t what, std::uint32_t index) noexcept
{
    auto x = what ^ (index * 0x9e3779b9u);
    x ^= x >> 16;
    x *= 0x85ebca6bu;
    x ^= x >> 13;
    x *= 0xc2b2ae35u;
    x ^= x >> 16;
    return x & 0x7fffffffu;
}

/** Converts a non-negative sample count held in floating point to int64 without undefined
    behaviour: NaN and negatives give 0, anything beyond the int64 range gives INT64_MAX. */
inline std::int64_t to_sample_count (double x) noexcept
{
    if (!(x > 0.0))
        return 0;

    if (x >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();

    return static_cast<std::int64_t> (x);
}

/** Sample rates and periods reach the LFO shapes as divisors: zero, negative or non-finite values
    are clamped into a positive, finite range so phases and counts stay finite. */
inline float lfo_sample_freq (float sr) noexcept
{
    constexpr float lowest = 1.0f, highest = 1.0e7f;
    return sr >= lowest ? (sr <= highest ? sr : highest) : lowest; // NaN -> lowest
}

inline float lfo_period (float seconds) noexcept
{
    constexpr float shortest = 1.0e-4f, longest = 1.0e6f;
    return seconds >= shortest ? (seconds <= longest ? seconds : longest) : shortest; // NaN -> shortest
}

/** Advances a 0..1 phase by n steps, wrapping by the integer part once it reaches 1. */
inline void advance_phase (double& phase, long n, double step) noexcept
{
    if (n > 0)
        phase += static_cast<double> (n) * step;

    if (phase >= 1.0)
        phase -= std::floor (phase);
}

/** Quarter-wave cubic: 0 at a = 0, 1 with zero slope at a = 0.25. */
inline double sine_cubic (double a) noexcept
{
    return a * (6.283185307179586 + a * (-2.26548245743669 - 27.46903508512662 * a));
}

/** Sine of a 0..1 phase built from the quarter-wave cubic. */
inline float sine_of_phase (double p) noexcept
{
    if (p < 0.25)
        return static_cast<float> (sine_cubic (p));
    if (p < 0.5)
        return static_cast<float> (sine_cubic (0.5 - p));
    if (p < 0.75)
        return static_cast<float> (-sine_cubic (p - 0.5));
    return static_cast<float> (-sine_cubic (1.0 - p));
}
} // namespace zandrel::ohm::dsp::modulator_math
