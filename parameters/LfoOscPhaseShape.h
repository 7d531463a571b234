#pragma once

#include "parameters/LfoOscInterface.h"

namespace zandrel::ohm::dsp
{
/** Common part of the shapes driven by a single 0..1 phase: the phase runs at one cycle per period
    and the shapes differ only in how they read it. */
class LfoOscPhaseShape : public LfoOscInterface
{
public:
    void do_set_sample_freq (float sampleFreq) override;
    void do_set_period (float period) override;
    void do_set_phase (double p) override { phase = p; }
    void do_set_variation (int, float) override { }
    bool do_is_using_variation (int) const override { return false; }
    void do_tick (long n) override;
    double do_get_phase() const override { return phase; }
    void do_clear_buffers() override { }

protected:
    void update_step() noexcept;

    double phase = 0.0;
    double step = 1.0 / 44100.0;
    float sampleFreq = 44100.0f;
    float period = 1.0f;
};

class LfoOscSin : public LfoOscPhaseShape
{
public:
    float do_get_val() const override;
};

/** +1 at phase 0, -1 at phase 0.5. */
class LfoOscTriangle : public LfoOscPhaseShape
{
public:
    float do_get_val() const override;
};

/** Bipolar: +1 for the first half of the period, -1 for the second. */
class LfoOscSquare : public LfoOscPhaseShape
{
public:
    float do_get_val() const override;
};

/** Rising from -1 to +1. */
class LfoOscSaw : public LfoOscPhaseShape
{
public:
    float do_get_val() const override;
};

/** Rising half-cosine: -1 at phase 0, 0 at 0.5, +1 at 1. */
class LfoOscHalfCos : public LfoOscPhaseShape
{
public:
    float do_get_val() const override;
};

/** 1 for the first half of the period, 0 for the second. */
class LfoOscUnipolarSqr : public LfoOscPhaseShape
{
public:
    float do_get_val() const override;
};
} // namespace zandrel::ohm::dsp
