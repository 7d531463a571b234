#pragma once

#include "engine/GeneratorStage.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

namespace dsptest
{
constexpr double pi = 3.14159265358979323846;

/** Pitch units (65536 per octave) of a frequency; pitch 0 is tuning / 2^5.75 Hz. */
inline int pitchForHz (double hz, double tuning = 440.0)
{
    return int (std::lround (65536.0 * (std::log2 (hz / tuning) + 5.75)));
}

inline double hzForPitch (double pitch, double tuning = 440.0)
{
    return tuning * std::exp2 (pitch / 65536.0 - 5.75);
}

/** Puts both oscillators of a core at an oscillator rate (twice the host rate). */
inline void setOscillatorRate (GeneratorStage& core, float oscillatorRate)
{
    core.sampleRate = oscillatorRate;
    const auto top = GeneratorStage::compute_top_pitch (oscillatorRate, core.tuning.load());
    core.vco1.set_top_pitch (top);
    core.sub.set_top_pitch (top);
}

/** Renders an oscillator and returns its wave and pulse outputs scaled to +-1 (16384 = 1). */
struct Rendered
{
    std::vector<float> wave, pulse;
};

inline Rendered render (GeneratorStage::Oscillator& osc, std::size_t numSamples)
{
    std::vector<short> a (numSamples), b (numSamples);
    osc.process_block (a.data(), b.data(), long (numSamples));

    Rendered r { std::vector<float> (numSamples), std::vector<float> (numSamples) };
    for (std::size_t i = 0; i < numSamples; ++i)
    {
        r.wave[i] = float (a[i]) / 16384.0f;
        r.pulse[i] = float (b[i]) / 16384.0f;
    }
    return r;
}

inline bool isSubnormal (float v)
{
    return std::fpclassify (v) == FP_SUBNORMAL;
}

/** Frequency response of a (decayed) impulse response at one frequency. */
inline std::complex<double> responseAt (const std::vector<float>& impulseResponse, double sampleRate, double hz)
{
    const double w = 2.0 * pi * hz / sampleRate;
    std::complex<double> sum { 0.0, 0.0 };
    const std::complex<double> rotate { std::cos (w), -std::sin (w) };
    std::complex<double> phasor { 1.0, 0.0 };

    for (std::size_t n = 0; n < impulseResponse.size(); ++n)
    {
        sum += double (impulseResponse[n]) * phasor;
        phasor *= rotate;

        if ((n & 1023) == 1023) // keep the recursive phasor on the unit circle
            phasor /= std::abs (phasor);
    }

    return sum;
}
} // namespace dsptest
