#pragma once

#include "parameters/LfoOscInterface.h"

#include <cstdint>

namespace zandrel::ohm::dsp
{
/** A sine whose phase is stepped through `count` evenly spaced offsets (2..8, from variation 1)
    while a slow phase runs underneath; variation 0 sets how fast the offsets are stepped
    (2^(8 × variation 0) steps per period). */
class LfoOscNPhase : public LfoOscInterface
{
public:
    void do_set_sample_freq (float sampleFreq) override;
    void do_set_period (float period) override;
    void do_set_phase (double p) override;
    void do_set_variation (int index, float value) override;
    bool do_is_using_variation (int index) const override { return index == 0 || index == 1; }
    void do_tick (long n) override;
    float do_get_val() const override;
    double do_get_phase() const override { return phase; }
    void do_clear_buffers() override { }

    std::int32_t get_count() const noexcept { return count; }
    float get_speed() const noexcept { return speed; }

    static constexpr std::int32_t minCount = 2, maxCount = 8;

private:
    void update_derived() noexcept;

    float sampleFreq = 44100.0f;
    double phase = 0.0;
    double phaseStep = 1.0 / 88200.0;
    double pos = 0.0;
    double posStep = 1.0 / 44100.0;
    float variation[2] = { 0.0f, 0.0f };
    float period = 1.0f;
    float speed = 1.0f;
    float invCount = 0.5f;
    std::int32_t count = 2;
};
} // namespace zandrel::ohm::dsp
