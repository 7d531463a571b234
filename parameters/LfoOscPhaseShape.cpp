/*
 * Implements the phase runner shared by the basic shapes and the functions that read them.
 * update_step turns rate and period into a per-sample phase increment, and do_tick hands the
 * advance to advance_phase. Each shape maps the phase to its output without its own state.
 */
#include "parameters/LfoOscPhaseShape.h"

#include "parameters/ModulatorMath.h"

#include <cmath>

namespace zandrel::ohm::dsp
{
void LfoOscPhaseShape::update_step() noexcept
{
    // For example, 48000 Hz and a 2 s period give 1/96000 per sample.
    step = 1.0 / (static_cast<double> (sampleFreq) * static_cast<double> (period));
}

void LfoOscPhaseShape::do_set_sample_freq (float sf)
{
    sampleFreq = modulator_math::lfo_sample_freq (sf);
    update_step();
}

void LfoOscPhaseShape::do_set_period (float p)
{
    period = modulator_math::lfo_period (p);
    update_step();
}

void LfoOscPhaseShape::do_tick (long n)
{
    modulator_math::advance_phase (phase, n, step);
}

float LfoOscSin::do_get_val() const
{
    return modulator_math::sine_of_phase (phase);
}

float LfoOscTriangle::do_get_val() const
{
    // Phase 0 gives 1, 0.25 gives 0, 0.5 gives -1, and 0.75 gives 0.
    return static_cast<float> (std::abs (4.0 * phase - 2.0) - 1.0);
}

float LfoOscSquare::do_get_val() const
{
    return phase < 0.5 ? 1.0f : -1.0f;
}

float LfoOscSaw::do_get_val() const
{
    return static_cast<float> (2.0 * phase - 1.0);
}

float LfoOscHalfCos::do_get_val() const
{
    // The polynomial gives 0 at a = 0 and 1 at a = 0.5. The lower half mirrors it negatively, so
    // phase 0 reads -1.
    const auto curve = [] (double a)
    { return a * (3.141592653589793 + a * (-0.5663706143591725 - 3.4336293856408275 * a)); };

    return phase >= 0.5 ? static_cast<float> (curve (phase - 0.5))
                        : static_cast<float> (-curve (0.5 - phase));
}

float LfoOscUnipolarSqr::do_get_val() const
{
    return phase < 0.5 ? 1.0f : 0.0f;
}
} // namespace zandrel::ohm::dsp
