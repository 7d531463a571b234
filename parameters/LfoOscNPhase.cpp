/*
 * Implements a sine read at phase + floor(pos)/count. The slow phase takes count periods per
 * cycle, while pos climbs by speed per period and wraps at count, so its integer part steps
 * through count evenly spaced offsets. Rate, period and both variations feed update_derived, which
 * recomputes all steps.
 */
#include "parameters/LfoOscNPhase.h"

#include "parameters/ModulatorMath.h"

#include <algorithm>
#include <cmath>

namespace zandrel::ohm::dsp
{
void LfoOscNPhase::update_derived() noexcept
{
    // Variation 0 of 0 gives 1 step per period, and 1 gives 256.
    speed = modulator_math::fast_pow2 (8.0f * variation[0]);

    // Out-of-range or NaN variations must not give 0 phases (a division by zero and fmod by 0).
    const auto n = std::floor (variation[1] * 6.0f + 2.0f + 0.5f);
    count = std::isnan (n) ? minCount
                           : static_cast<std::int32_t> (std::clamp (n, static_cast<float> (minCount), static_cast<float> (maxCount)));

    invCount = 1.0f / static_cast<float> (count);

    const auto samplesPerPeriod = static_cast<double> (sampleFreq) * static_cast<double> (period);
    // For example, count 4 at 48000 Hz and 1 s gives one slow cycle every 192000 samples.
    phaseStep = 1.0 / (static_cast<double> (count) * samplesPerPeriod);
    posStep = static_cast<double> (speed) / samplesPerPeriod;
}

void LfoOscNPhase::do_set_sample_freq (float sf)
{
    sampleFreq = modulator_math::lfo_sample_freq (sf);
    update_derived();
}

void LfoOscNPhase::do_set_period (float p)
{
    period = modulator_math::lfo_period (p);
    update_derived();
}

void LfoOscNPhase::do_set_phase (double p)
{
    phase = p;
    // The ratio of pos to phase in do_tick is count × speed, so this keeps the two in step for a
    // given phase.
    pos = static_cast<double> (count) * (static_cast<double> (speed) * p);

    // Keep pos inside 0..count as tick does, so the offset added to the phase stays below one cycle.
    if (pos >= count)
        pos = std::fmod (pos, static_cast<double> (count));
}

void LfoOscNPhase::do_set_variation (int index, float value)
{
    if (index != 0 && index != 1)
        return;

    variation[index] = value;
    update_derived();
}

void LfoOscNPhase::do_tick (long n)
{
    modulator_math::advance_phase (phase, n, phaseStep);

    if (n > 0)
        pos += static_cast<double> (n) * posStep;

    if (pos >= count)
        pos = std::fmod (pos, static_cast<double> (count));
}

float LfoOscNPhase::do_get_val() const
{
    // The offset is below 1, so with a phase below 1 the sum is under 2 and one subtraction wraps
    // it.
    auto a = std::floor (pos) * static_cast<double> (invCount) + phase;

    if (a >= 1.0)
        a -= 1.0;

    return modulator_math::sine_of_phase (a);
}
} // namespace zandrel::ohm::dsp
