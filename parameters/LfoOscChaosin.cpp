/*
 * Implements a sine whose read phase is shifted by random events drawn from a seeded generator.
 * While no event is active, do_tick counts samples until two thirds of a period have passed.
 * start_event then draws the event's length, kind and sign, and while it runs, a ramp from -1 to 1
 * sets the offset. When the ramp passes 1, the event ends and counting starts again; do_get_val
 * adds the offset to the phase.
 */
#include "parameters/LfoOscChaosin.h"

#include "parameters/ModulatorMath.h"

#include <cmath>

namespace zandrel::ohm::dsp
{
namespace
{
constexpr float twoToMinus31 = 4.656612873077392578125e-10f;
}

LfoOscChaosin::LfoOscChaosin (std::uint32_t initialSeed) noexcept
    : seed (initialSeed)
{
}

std::uint32_t LfoOscChaosin::draw() noexcept
{
    seed = modulator_math::lcg_next (seed);
    return seed;
}

void LfoOscChaosin::update_timing() noexcept
{
    // The interval is two thirds of the period in samples, rounded; for example, 48000 Hz and 1 s
    // give 32000. Any timing change restarts the wait.
    step = 1.0 / (static_cast<double> (sampleFreq) * static_cast<double> (period));
    interval = modulator_math::to_sample_count (std::floor (sampleFreq * period * 0.6666667f + 0.5f));
    counter = 0;
}

void LfoOscChaosin::do_set_sample_freq (float sf)
{
    sampleFreq = modulator_math::lfo_sample_freq (sf);
    update_timing();
}

void LfoOscChaosin::do_set_period (float p)
{
    period = modulator_math::lfo_period (p);
    update_timing();
}

void LfoOscChaosin::start_event() noexcept
{
    active = true;

    const auto u = static_cast<float> (draw()) * twoToMinus31 * 4.0f - 2.0f;
    const auto g = modulator_math::fast_pow2 (u); // event length in periods, 0.25..4
    // The ramp covers 2 units over g periods. For example, g 2 at 1 s and 48000 Hz spreads it over
    // 96000 samples.
    rampStep = 2.0f / (period * sampleFreq * g);
    ramp = -1.0f;

    // Bits 4..7 of a draw pick the kind: 5 of their 16 values give the S-curve.
    shapeSel = (draw() & 0xf0u) < 0x50u ? 1 : 0;

    if (shapeSel == 1)
    {
        // S-curve events shorter than a period always run forward; squaring the amplitude favours
        // small bumps.
        negate = g < 1.0f ? 0 : static_cast<std::int32_t> (draw() & 1u);
    }
    else
    {
        const auto a = static_cast<float> (draw()) * twoToMinus31;
        amplitude = a * a;
        negate = static_cast<std::int32_t> (draw() & 1u);
    }

    counter = 0;
}

void LfoOscChaosin::do_tick (long n)
{
    modulator_math::advance_phase (phase, n, step);

    if (!active && n > 0)
    {
        if (counter + n >= interval)
            start_event();
        else
            counter += n;
    }

    if (!active)
        return;

    // The whole tick counts toward the ramp, also the samples before the interval was reached.
    if (n > 0)
        ramp += static_cast<float> (n) * rampStep;

    // Dropping to 0 here does not jump the output. The S-curve ends at offset 1 (ramp 1: 0.25 × 2
    // + 0.5), one whole cycle, and the bump ends at (1 - 1)² = 0.
    if (ramp > 1.0f)
    {
        active = false;
        counter = 0;
        ramp = 0.0f;
        rampStep = 0.0f;
        offset = 0.0f;
        return;
    }

    const auto s = ramp * ramp;

    if (shapeSel == 1)
        offset = ramp * 0.25f * (3.0f - s) + 0.5f; // S-curve from 0 to 1: one extra cycle
    else
        offset = (1.0f - s) * (1.0f - s) * amplitude; // bump out and back to 0

    if (negate == 1)
        offset = -offset;
}

float LfoOscChaosin::do_get_val() const
{
    // The +1 keeps the sum non-negative for offsets down to -1, so one floor wraps it into 0..1.
    auto a = static_cast<double> (offset) + 1.0 + phase;

    if (a >= 1.0)
        a -= std::floor (a);

    return modulator_math::sine_of_phase (a);
}

void LfoOscChaosin::do_clear_buffers()
{
    // Phase and seed are kept; only the event state and the wait are reset.
    active = false;
    counter = 0;
    ramp = 0.0f;
    rampStep = 0.0f;
    offset = 0.0f;
}
} // namespace zandrel::ohm::dsp
