/*
 * Implements three noise shapes on top of the plain phase runner. White noise draws one value per
 * tick call. Brown and red noise count samples and draw every 256, passing each value through one
 * or two one-pole low-pass stages. Their coefficient and gain come from one_pole_for and are
 * recomputed whenever the rate or period changes.
 */
#include "parameters/LfoOscNoise.h"

#include "parameters/ModulatorMath.h"

#include <algorithm>
#include <cmath>

namespace zandrel::ohm::dsp
{
namespace
{
constexpr std::int64_t noiseDecimation = 256;
constexpr float twoToMinus30 = 9.31322574615478515625e-10f;
constexpr std::int64_t noiseMidpoint = 0x3fffffff;

/** One-pole low-pass cut at the LFO rate (at most 0.4375 of the noise rate), run at the noise rate,
    with a gain that keeps the filtered level roughly independent of the cut-off. */
void one_pole_for (float sampleFreq, float period, float& coef, float& gain) noexcept
{
    // For example, at 48000 Hz the noise rate r is 187.5 Hz, so the cut-off is capped near 82 Hz;
    // a 1 s period gives fc = 1 Hz.
    const auto r = sampleFreq / static_cast<float> (noiseDecimation);
    const auto fc = std::min (1.0f / period, 0.4375f * r);
    const auto b = std::cos (2.0 * 3.141592653589793 * static_cast<double> (fc) / static_cast<double> (r));
    const auto twoMinusB = 2.0 - b;

    // For fc 1 and r 187.5, b ≈ 0.99944 and the coefficient is about 0.033; lower cut-offs bring
    // it toward 0.
    coef = static_cast<float> (std::sqrt (twoMinusB * twoMinusB - 1.0) + 1.0 - twoMinusB);
    // Narrower bands get more gain; for fc 1 and r 187.5, the square-root factor is about 9.68.
    gain = std::sqrt (r / (2.0f * fc)) * twoToMinus30;
}

float centred (std::uint32_t x) noexcept
{
    // The subtraction is done in 64 bits, so draws below the midpoint give negative values instead
    // of wrapping.
    return static_cast<float> (static_cast<std::int64_t> (x) - noiseMidpoint);
}
} // namespace

//==============================================================================
LfoOscNoiseWhite::LfoOscNoiseWhite (std::uint32_t initialSeed) noexcept
    : seed (initialSeed)
{
}

void LfoOscNoiseWhite::do_tick (long n)
{
    LfoOscPhaseShape::do_tick (n);
    // Each call draws exactly once whatever n is, even 0, so the noise rate follows the block
    // length.
    seed = modulator_math::lcg_next (seed);
    value = static_cast<float> (seed) * twoToMinus30 - 1.0f;
}

void LfoOscNoiseWhite::do_clear_buffers()
{
    value = 0.0f;
    // Clearing restarts from seed 1, not from the seed given at construction.
    seed = 1;
}

//==============================================================================
LfoOscNoiseBrown::LfoOscNoiseBrown (std::uint32_t initialSeed) noexcept
    : seed (initialSeed)
{
    update_filter();
}

void LfoOscNoiseBrown::update_filter() noexcept
{
    one_pole_for (sampleFreq, period, coef, gain);
}

void LfoOscNoiseBrown::do_set_sample_freq (float sf)
{
    LfoOscPhaseShape::do_set_sample_freq (sf);
    update_filter();
}

void LfoOscNoiseBrown::do_set_period (float p)
{
    LfoOscPhaseShape::do_set_period (p);
    update_filter();
}

void LfoOscNoiseBrown::do_tick (long n)
{
    LfoOscPhaseShape::do_tick (n);
    // Leftover samples carry over between calls; for example, 1000 samples draw three times and
    // keep 232.
    counter += std::max (0L, n);

    while (counter >= noiseDecimation)
    {
        counter -= noiseDecimation;
        seed = modulator_math::lcg_next (seed);
        value += (centred (seed) * gain - value) * coef;
    }
}

void LfoOscNoiseBrown::do_clear_buffers()
{
    value = 0.0f;
    counter = 0;
    seed = 1;
}

//==============================================================================
LfoOscNoiseRed::LfoOscNoiseRed() noexcept
{
    update_filter();
}

void LfoOscNoiseRed::update_filter() noexcept
{
    one_pole_for (sampleFreq, period, coef, gain);
}

void LfoOscNoiseRed::do_set_sample_freq (float sf)
{
    LfoOscPhaseShape::do_set_sample_freq (sf);
    update_filter();
}

void LfoOscNoiseRed::do_set_period (float p)
{
    LfoOscPhaseShape::do_set_period (p);
    update_filter();
}

void LfoOscNoiseRed::do_tick (long n)
{
    LfoOscPhaseShape::do_tick (n);
    counter += std::max (0L, n);

    while (counter >= noiseDecimation)
    {
        counter -= noiseDecimation;
        seed = modulator_math::lcg_next (seed);
        stage1 += (centred (seed) * gain - stage1) * coef;
        // The second stage filters the first with the same coefficient.
        value += (stage1 - value) * coef;
    }
}

void LfoOscNoiseRed::do_clear_buffers()
{
    stage1 = 0.0f;
    value = 0.0f;
    counter = 0;
    seed = 1;
}
} // namespace zandrel::ohm::dsp
