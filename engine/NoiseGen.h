#pragma once

#include "engine/Biquad.h"

#include <cstdint>

/** The voice's noise source: a linear congruential generator whose bits are turned
    straight into floats of magnitude 0.5 .. 0.996, and two colour filters designed by
    the bilinear transform: biquad A, falling at about 3 dB per octave between its
    corners (430 Hz and 4 kHz, a zero at 1290 Hz), and biquad B, flat between 200 Hz
    and 6 kHz. The owner picks the filter and runs it after process_block.
*/
class NoiseGen
{
public:
    NoiseGen() noexcept = default;
    virtual ~NoiseGen() = default;

    /** Designs both colour filters for the rate. The second-pole ratios are fixed for
        the whole process by the first call; a rate that is not positive is ignored. */
    void set_sample_freq (float sampleFreq) noexcept;

    float get_sample_freq() const noexcept { return rate; }

    /** n raw (uncoloured) samples; n <= 0 does nothing. */
    void process_block (float* out, long n) noexcept;

    /** Moves the generator on by n samples without producing them, so that the sequence
        continues where producing them would have left it; n <= 0 does nothing. */
    void skip (long n) noexcept;

    zandrel::ohm::dsp::Biquad& get_filter_a() noexcept { return filterA.biquad; }
    zandrel::ohm::dsp::Biquad& get_filter_b() noexcept { return filterB.biquad; }

    /** Clears the states of both colour filters. */
    void clear_filters() noexcept;

private:
    struct ColourFilter
    {
        zandrel::ohm::dsp::Biquad biquad;
        double numerator[3] {};
        double denominator[3] {};
        float rate = 0.0f;
        float prewarpFrequency = 0.0f;

        void design (float sampleFreq) noexcept;
    };

    float rate = 0.0f;
    std::uint32_t seed = 1;
    std::uint32_t pattern = 0x3f000000u;
    ColourFilter filterB { {}, { 1.0 / 6.0, 0.5, 0.0 }, { 1.0, 1.0, 0.0 }, 0.0f, 200.0f };
    ColourFilter filterA { {}, { 1.0, 1.0 / 3.0, 0.0 }, { 1.0, 1.0, 0.0 }, 0.0f, 430.0f };
};
