#include "engine/Biquad.h"

#include "engine/CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace zandrel::ohm::dsp
{
namespace
{
// A decaying recursive state ends up in the subnormal range, where every operation
// costs many cycles. States below this level (about -400 dB) carry nothing audible.
constexpr float stateFloor = 1.0e-20f;

inline void flush (float& v) noexcept
{
    if (std::abs (v) < stateFloor)
        v = 0.0f;
}
} // namespace

void Biquad::set_coefs (const float newB[3], const float newA[3]) noexcept
{
    for (int i = 0; i < 3; ++i)
    {
        b[i] = newB[i];
        a[i] = newA[i];
    }
}

void Biquad::clear_buffers() noexcept
{
    xHistory[0] = xHistory[1] = 0.0f;
    yHistory[0] = yHistory[1] = 0.0f;
    historyPos = 0;
}

bool Biquad::is_at_rest (float limit) const noexcept
{
    for (const auto v : { xHistory[0], xHistory[1], yHistory[0], yHistory[1] })
        if (! (std::abs (v) <= limit))
            return false;

    return true;
}

void Biquad::process_block (float* data, long n) noexcept
{
    if (n <= 0)
        return;

    // The state lives in locals for the loop: as members they could alias `data`.
    auto run = begin_run();

    vellix::runWithWidestKernels ([&]() __attribute__ ((always_inline)) {
        // The feed-forward sums depend on the input alone: they are formed a chunk at a time in
        // vector lanes, and the serial pass adds only the feedback, the same sums as step.
        constexpr long chunk = 64;
        float feedForward[chunk];

        for (long start = 0; start < n; start += chunk)
        {
            auto* x = data + start;
            const auto length = std::min (chunk, n - start);

            feedForward[0] = run.b0 * x[0] + run.b1 * run.xNew + run.b2 * run.xOld;

            if (length > 1)
                feedForward[1] = run.b0 * x[1] + run.b1 * x[0] + run.b2 * run.xNew;

            for (long i = 2; i < length; ++i)
                feedForward[i] = run.b0 * x[i] + run.b1 * x[i - 1] + run.b2 * x[i - 2];

            run.xOld = length > 1 ? x[length - 2] : run.xNew;
            run.xNew = x[length - 1];

            auto yNew = run.yNew, yOld = run.yOld;

            for (long i = 0; i < length; ++i)
            {
                const auto y = feedForward[i] - (run.a1 * yNew + run.a2 * yOld);
                yOld = yNew;
                yNew = y;
                x[i] = y;
            }

            run.yNew = yNew;
            run.yOld = yOld;
        }
    });

    end_run (run, n);
}

Biquad::Run Biquad::begin_run() const noexcept
{
    // historyPos indexes the most recent sample; the older one sits in the other slot.
    return { b[0], b[1], b[2], a[1], a[2],
             xHistory[historyPos], xHistory[1 - historyPos],
             yHistory[historyPos], yHistory[1 - historyPos] };
}

void Biquad::end_run (const Run& run, long n) noexcept
{
    if (n <= 0)
        return;

    // Each sample moves the newest slot: an odd count leaves it in the other one.
    if ((n & 1) != 0)
        historyPos = 1 - historyPos;

    xHistory[historyPos] = run.xNew;
    xHistory[1 - historyPos] = run.xOld;
    yHistory[historyPos] = run.yNew;
    yHistory[1 - historyPos] = run.yOld;

    flush (xHistory[0]);
    flush (xHistory[1]);
    flush (yHistory[0]);
    flush (yHistory[1]);
}
} // namespace zandrel::ohm::dsp
