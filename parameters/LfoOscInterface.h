#pragma once

namespace zandrel::ohm::dsp
{
/** One waveform shape of the LfoModule. The module owns exactly one shape, constructed in place,
    and reaches it only through these operations. */
class LfoOscInterface
{
public:
    virtual ~LfoOscInterface() = default;

    virtual void do_set_sample_freq (float sampleFreq) = 0;
    /** Period in seconds. */
    virtual void do_set_period (float period) = 0;
    /** Phase 0..1. */
    virtual void do_set_phase (double phase) = 0;
    virtual void do_set_variation (int index, float value) = 0;
    virtual bool do_is_using_variation (int index) const = 0;
    /** Advances n samples. */
    virtual void do_tick (long n) = 0;
    virtual float do_get_val() const = 0;
    virtual double do_get_phase() const = 0;
    /** Resets the running state of shapes that have one. */
    virtual void do_clear_buffers() = 0;

protected:
    LfoOscInterface() = default;
    LfoOscInterface (const LfoOscInterface&) = default;
    LfoOscInterface& operator= (const LfoOscInterface&) = default;
};
} // namespace zandrel::ohm::dsp
