#pragma once

#include "parameters/LfoOscPhaseShape.h"

#include <cstdint>

namespace zandrel::ohm::dsp
{
/** White noise: one new value per tick call, whatever its length. The phase runs as in the other
    shapes but does not shape the output. */
class LfoOscNoiseWhite : public LfoOscPhaseShape
{
public:
    explicit LfoOscNoiseWhite (std::uint32_t seed = 1) noexcept;

    void do_tick (long n) override;
    float do_get_val() const override { return value; }
    void do_clear_buffers() override;

private:
    std::uint32_t seed;
    float value = 0.0f;
};

/** Noise drawn at 1/256 of the sample rate through a one-pole low-pass cut at the LFO rate. */
class LfoOscNoiseBrown : public LfoOscPhaseShape
{
public:
    explicit LfoOscNoiseBrown (std::uint32_t seed = 1) noexcept;

    void do_set_sample_freq (float sampleFreq) override;
    void do_set_period (float period) override;
    void do_tick (long n) override;
    float do_get_val() const override { return value; }
    void do_clear_buffers() override;

    float get_gain() const noexcept { return gain; }
    float get_coef() const noexcept { return coef; }

private:
    void update_filter() noexcept;

    std::uint32_t seed;
    float gain = 0.0f;
    float value = 0.0f;
    float coef = 0.0f;
    std::int64_t counter = 0;
};

/** As the brown noise with a second identical low-pass stage. */
class LfoOscNoiseRed : public LfoOscPhaseShape
{
public:
    LfoOscNoiseRed() noexcept;

    void do_set_sample_freq (float sampleFreq) override;
    void do_set_period (float period) override;
    void do_tick (long n) override;
    float do_get_val() const override { return value; }
    void do_clear_buffers() override;

private:
    void update_filter() noexcept;

    std::uint32_t seed = 1;
    float gain = 0.0f;
    float stage1 = 0.0f;
    float value = 0.0f;
    float coef = 0.0f;
    std::int64_t counter = 0;
};
} // namespace zandrel::ohm::dsp
