#include "engine/Biquad.h"

#include "engine/CpuFeatures.h"

#include <algorithm>
#include <cmath>

namespace zandrel::ohm::dsp
{
void Biquad::clear_buffers() noexcept
{
    for (auto& v : history)
        v = 0.0f;
}

bool Biquad::is_at_rest (float limit) const noexcept
{
    for (const auto v : history)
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
} // namespace zandrel::ohm::dsp
