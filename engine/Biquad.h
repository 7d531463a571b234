#pragma once

namespace zandrel::ohm::dsp
{
/** Second-order IIR section (direct form I), processed in place over a block.

    Coefficients are usually obtained from an analogue prototype through
    BilinearTransform. All state and arithmetic are single precision.
*/
class Biquad
{
public:
    Biquad() noexcept = default;

    /** b = { b0, b1, b2 }, a = { a0, a1, a2 }; a0 is kept but the processing assumes it is 1. */
    void set_coefs (const float b[3], const float a[3]) noexcept;

    float get_b (int index) const noexcept { return b[index]; }
    float get_a (int index) const noexcept { return a[index]; }

    /** Filters n samples in place; n <= 0 does nothing. */
    void process_block (float* data, long n) noexcept;

    /** Clears the input and output histories. */
    void clear_buffers() noexcept;

private:
    float b[3] { 1.0f, 0.0f, 0.0f };
    float a[3] { 1.0f, 0.0f, 0.0f };
    float xHistory[2] {};
    float yHistory[2] {};
    int historyPos = 0;
};
} // namespace zandrel::ohm::dsp
