#include "engine/Biquad.h"

#include <cmath>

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

void Biquad::process_block (float* data, long n) noexcept
{
    if (n <= 0)
        return;

    const auto b0 = b[0], b1 = b[1], b2 = b[2], a1 = a[1], a2 = a[2];

    // historyPos indexes the most recent sample; the older one sits in the other slot
    // and is overwritten by the new sample, so the histories never need shifting.
    auto step = [&] (float& sample, int newest) noexcept
    {
        const int older = 1 - newest;
        const float x = sample;
        const float y = b0 * x + b1 * xHistory[newest] + b2 * xHistory[older]
            - (a1 * yHistory[newest] + a2 * yHistory[older]);
        xHistory[older] = x;
        yHistory[older] = y;
        sample = y;
    };

    long i = 0;
    for (; i + 1 < n; i += 2)
    {
        step (data[i], historyPos);
        step (data[i + 1], 1 - historyPos);
    }

    if (i < n)
    {
        step (data[i], historyPos);
        historyPos = 1 - historyPos;
    }

    flush (xHistory[0]);
    flush (xHistory[1]);
    flush (yHistory[0]);
    flush (yHistory[1]);
}
} // namespace zandrel::ohm::dsp
