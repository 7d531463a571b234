#pragma once

#include "parameters/LfoOscInterface.h"

#include <cstdint>

namespace zandrel::ohm::dsp
{
/** A sine disturbed by random phase events. Two thirds of a period after the last event ends, an
    event of 0.25..4 periods either adds a full extra cycle along an S-curve or pushes the phase
    out and back by a random amount. */
class LfoOscChaosin : public LfoOscInterface
{
public:
    explicit LfoOscChaosin (std::uint32_t seed = 1) noexcept;

    void do_set_sample_freq (float sampleFreq) override;
    void do_set_period (float period) override;
    void do_set_phase (double p) override { phase = p; }
    void do_set_variation (int, float) override { }
    bool do_is_using_variation (int) const override { return false; }
    void do_tick (long n) override;
    float do_get_val() const override;
    double do_get_phase() const override { return phase; }
    void do_clear_buffers() override;

    bool is_event_active() const noexcept { return active; }
    float get_offset() const noexcept { return offset; }
    std::int64_t get_interval() const noexcept { return interval; }

private:
    void update_timing() noexcept;
    void start_event() noexcept;
    std::uint32_t draw() noexcept;

    std::int64_t interval = 256;
    std::int64_t counter = 0;
    float ramp = 0.0f;
    float rampStep = 0.0f;
    float offset = 0.0f;
    float amplitude = 1.0f;
    double phase = 0.0;
    double step = 1.0 / 44100.0;
    float sampleFreq = 44100.0f;
    float period = 1.0f;
    std::uint32_t seed;
    std::int32_t shapeSel = 0;
    std::int32_t negate = 0;
    bool active = false;
};
} // namespace zandrel::ohm::dsp
