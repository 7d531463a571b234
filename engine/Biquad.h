#pragma once

#include <cmath>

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
    void set_coefs (const float newB[3], const float newA[3]) noexcept
    {
        for (int i = 0; i < 3; ++i)
        {
            b[i] = newB[i];
            a[i] = newA[i];
        }
    }

    float get_b (int index) const noexcept { return b[index]; }
    float get_a (int index) const noexcept { return a[index]; }

    /** Filters n samples in place; n <= 0 does nothing. */
    void process_block (float* data, long n) noexcept;

    /** The section with its state in locals, fed one sample at a time from another loop:
        two recursive filters in one loop overlap where two loops would wait on each other. */
    struct Run
    {
        float step (float x) noexcept
        {
            const float y = b0 * x + b1 * xNew + b2 * xOld - (a1 * yNew + a2 * yOld);
            xOld = xNew;
            xNew = x;
            yOld = yNew;
            yNew = y;
            return y;
        }

        /** Two steps at once, x0 first: the same sums, with no history moved in between. */
        void stepPair (float x0, float x1, float& y0, float& y1) noexcept
        {
            y0 = b0 * x0 + b1 * xNew + b2 * xOld - (a1 * yNew + a2 * yOld);
            y1 = b0 * x1 + b1 * x0 + b2 * xNew - (a1 * y0 + a2 * yNew);
            xOld = x0;
            xNew = x1;
            yOld = y0;
            yNew = y1;
        }

        float b0, b1, b2, a1, a2;
        float xNew, xOld, yNew, yOld;
    };

    Run begin_run() const noexcept
    {
        return { b[0], b[1], b[2], a[1], a[2], history[newestIn], history[olderIn], history[newestOut], history[olderOut] };
    }

    /** Stores the state of a run of n samples back, as process_block over them leaves it. */
    void end_run (const Run& run, long n) noexcept
    {
        if (n <= 0)
            return;

        history[newestIn] = flushed (run.xNew);
        history[olderIn] = flushed (run.xOld);
        history[newestOut] = flushed (run.yNew);
        history[olderOut] = flushed (run.yOld);
    }

    /** A decaying recursive state ends up in the subnormal range, where every operation
        costs many cycles. end_run sets states below this level (about -400 dB), which carry
        nothing audible, to 0. */
    static constexpr float stateFloor = 1.0e-20f;

    /** The newest input, the older one, the newest output, the older one: for code that runs
        several sections side by side and keeps their states itself between runs. */
    float* history_data() noexcept { return history; }
    const float* history_data() const noexcept { return history; }

    /** Clears the input and output histories. */
    void clear_buffers() noexcept;

    /** Whether every input and output history lies within +-limit. */
    bool is_at_rest (float limit) const noexcept;

private:
    float b[3] { 1.0f, 0.0f, 0.0f };
    float a[3] { 1.0f, 0.0f, 0.0f };
    enum { newestIn, olderIn, newestOut, olderOut };
    float history[4] {};

    static float flushed (float v) noexcept { return std::abs (v) < stateFloor ? 0.0f : v; }
};
} // namespace zandrel::ohm::dsp
