#include "engine/SimpleDelay.h"
#include "engine/CpuFeatures.h"
#include "engine/RingPrefetch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

void SimpleDelay::setMaximumTime (float seconds)
{
    maximumTime = seconds;
    allocate();
}

void SimpleDelay::setSampleRate (float newSampleRate)
{
    sampleRate = newSampleRate;
    dcCoefficient = 1.0f - std::exp (-2.0f * 3.14159265f * 40.0f / newSampleRate);
    allocate();
}

void SimpleDelay::allocate()
{
    capacity = std::max (0, (int) std::floor (maximumTime * sampleRate));
    bufferSize = capacity + 2;
    // The ring starts on a cache line, wherever the allocator put the block: its runs then
    // span the same lines at every rate.
    constexpr std::size_t lineFloats = 64 / sizeof (float);
    buffer.assign ((size_t) bufferSize + lineFloats - 1, 0.0f);
    const auto misalignment = (reinterpret_cast<std::uintptr_t> (buffer.data()) / sizeof (float)) % lineFloats;
    ring = buffer.data() + (misalignment == 0 ? 0 : lineFloats - misalignment);
    reset();
}

void SimpleDelay::reset() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
    lastOutput = 0.0f;
    dcState = 0.0f;
}

namespace
{
/** The four-point Hermite read of processFrame at a delay behind the given write index. */
inline float readTap (const float* data, int bufferSize, int writeIndex, float delaySamples) noexcept
{
    auto position = (float) writeIndex - delaySamples;

    if (position < 0.0f)
        position += (float) bufferSize;

    auto i = (int) position;
    const auto f = position - (float) i;

    if (i >= bufferSize)
        i -= bufferSize;

    const auto wrap = [bufferSize] (int index)
    { return index >= bufferSize ? index - bufferSize : index; };
    const auto ym1 = data[i == 0 ? bufferSize - 1 : i - 1];
    const auto y0 = data[i];
    const auto y1 = data[wrap (i + 1)];
    const auto y2 = data[wrap (i + 2)];

    const auto c1 = 0.5f * (y1 - ym1);
    const auto c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const auto c3 = 1.5f * (y0 - y1) + 0.5f * (y2 - ym1);
    return ((c3 * f + c2) * f + c1) * f + y0;
}
} // namespace

float SimpleDelay::processFrame (float x, float delaySeconds) noexcept
{
    if (ring == nullptr)
        return 0.0f;

    auto* data = ring;
    data[writeIndex] = x;

    const auto d = std::clamp (delaySeconds * sampleRate, 0.0f, (float) capacity);
    auto out = readTap (data, bufferSize, writeIndex, d);

    if (dcBlockerOn)
    {
        dcState += (out - dcState) * dcCoefficient;
        out -= dcState;
    }

    lastOutput = out;

    if (++writeIndex >= bufferSize)
        writeIndex = 0;

    return out;
}

namespace
{
template <int W>
struct Vectors;

template <>
struct Vectors<4>
{
    using Floats = float __attribute__ ((vector_size (16)));
    using Ints = int __attribute__ ((vector_size (16)));
};

template <>
struct Vectors<8>
{
    using Floats = float __attribute__ ((vector_size (32)));
    using Ints = int __attribute__ ((vector_size (32)));
};

/** Whether every lane of a comparison's result is true: its halves folded together, a few
    vector operations instead of a test per lane. */
template <typename Ints>
__attribute__ ((always_inline)) inline bool allLanes (Ints mask) noexcept
{
    if constexpr (sizeof (Ints) == 8 * sizeof (int))
    {
        mask &= __builtin_shuffle (mask, Ints { 4, 5, 6, 7, 0, 1, 2, 3 });
        mask &= __builtin_shuffle (mask, Ints { 2, 3, 0, 1, 6, 7, 4, 5 });
        mask &= __builtin_shuffle (mask, Ints { 1, 0, 3, 2, 5, 4, 7, 6 });
    }
    else
    {
        mask &= __builtin_shuffle (mask, Ints { 2, 3, 0, 1 });
        mask &= __builtin_shuffle (mask, Ints { 1, 0, 3, 2 });
    }

    return mask[0] != 0;
}

/** readBlock's frames W at a time: readTap's arithmetic on W lanes, the taps loaded as
    vectors when they sit side by side, otherwise one by one. Returns the frames done and
    leaves `index` at the write position after them. */
template <int W>
__attribute__ ((always_inline)) inline int readFramesWide (const float* data, int size, float rate, float top, int& writeIndex,
                                                           const float* delaySeconds, float* out, int n) noexcept
{
    // The write position in a register: the output stores cannot then be taken to change it.
    auto index = writeIndex;

    using Floats = typename Vectors<W>::Floats;
    using Ints = typename Vectors<W>::Ints;

    const auto sizeF = (float) size;
    Ints ramp;

    for (int lane = 0; lane < W; ++lane)
        ramp[lane] = lane;

    int k = 0;

    for (; k + W <= n; k += W)
    {
        Floats seconds;
        std::memcpy (&seconds, delaySeconds + k, sizeof (seconds));
        auto d = seconds * rate;
        d = d < 0.0f ? Floats {} : d;
        d = top < d ? Floats {} + top : d;

        const auto unwrapped = ramp + index;
        const auto writes = unwrapped >= size ? unwrapped - size : unwrapped;
        auto position = __builtin_convertvector(writes, Floats) - d;
        position = position < 0.0f ? position + sizeF : position;

        auto i = __builtin_convertvector(position, Ints);
        const auto f = position - __builtin_convertvector(i, Floats);
        i = i >= size ? i - size : i;

        Floats ym1, y0, y1, y2;
        const auto first = i[0];

        // The delay moves slowly: the taps usually sit side by side, away from the ring's
        // ends, and load as vectors; otherwise one by one.
        if (first >= 1 && first + W + 1 < size && allLanes (i == ramp + first))
        {
            std::memcpy (&ym1, data + first - 1, sizeof (ym1));
            std::memcpy (&y0, data + first, sizeof (y0));
            std::memcpy (&y1, data + first + 1, sizeof (y1));
            std::memcpy (&y2, data + first + 2, sizeof (y2));
        }
        else
        {
            const auto before = i == 0 ? i + (size - 1) : i - 1;
            const auto after = i + 1 >= size ? i + 1 - size : i + 1;
            const auto afterNext = i + 2 >= size ? i + 2 - size : i + 2;

            for (int lane = 0; lane < W; ++lane)
            {
                ym1[lane] = data[before[lane]];
                y0[lane] = data[i[lane]];
                y1[lane] = data[after[lane]];
                y2[lane] = data[afterNext[lane]];
            }
        }

        const auto c1 = 0.5f * (y1 - ym1);
        const auto c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
        const auto c3 = 1.5f * (y0 - y1) + 0.5f * (y2 - ym1);
        const auto y = ((c3 * f + c2) * f + c1) * f + y0;
        std::memcpy (out + k, &y, sizeof (y));

        index = index + W >= size ? index + W - size : index + W;
    }

    writeIndex = index;
    return k;
}

int readFramesFour (const float* data, int size, float rate, float top, int& index, const float* delaySeconds, float* out, int n) noexcept
{
    return readFramesWide<4> (data, size, rate, top, index, delaySeconds, out, n);
}

// Without fused multiply-adds: every lane computes exactly what the four-lane form does.
__attribute__ ((target ("avx2"))) int readFramesEight (const float* data, int size, float rate, float top, int& index,
                                                       const float* delaySeconds, float* out, int n) noexcept
{
    return readFramesWide<8> (data, size, rate, top, index, delaySeconds, out, n);
}

const auto readFrames = vellix::avx2KernelsEnabled() ? readFramesEight : readFramesFour;
} // namespace

void SimpleDelay::readBlock (const float* delaySeconds, float* out, int n) noexcept
{
    if (ring == nullptr || n <= 0)
    {
        std::fill (out, out + std::max (n, 0), 0.0f);
        return;
    }

    const auto* data = ring;
    const auto size = bufferSize;
    const auto rate = sampleRate;
    const auto top = (float) capacity;
    auto index = writeIndex;
    auto k = readFrames (data, size, rate, top, index, delaySeconds, out, n);

    for (; k < n; ++k)
    {
        const auto d = std::clamp (delaySeconds[k] * rate, 0.0f, top);
        out[k] = readTap (data, size, index, d);

        if (++index >= size)
            index = 0;
    }

    if (dcBlockerOn)
    {
        for (int k = 0; k < n; ++k)
        {
            dcState += (out[k] - dcState) * dcCoefficient;
            out[k] -= dcState;
        }
    }

    lastOutput = out[n - 1];

    // The next run of as many frames reads the n samples after these (the delay moves slowly).
    const auto lastDelay = std::clamp (delaySeconds[n - 1] * rate, 0.0f, top);
    vellix::prefetchRingStretch (data, size, (long) writeIndex + n - (long) lastDelay - 2, (long) n + 5);
}

void SimpleDelay::writeBlock (const float* in, int n) noexcept
{
    if (ring == nullptr)
        return;

    const auto count = (long) n;

    // In at most two copies: up to the ring's end, then on from its start.
    auto* data = ring;

    while (n > 0)
    {
        const auto run = std::min (n, bufferSize - writeIndex);
        std::copy (in, in + run, data + writeIndex);
        in += run;
        n -= run;
        writeIndex += run;

        if (writeIndex >= bufferSize)
            writeIndex = 0;
    }

    vellix::prefetchRingStretch (data, bufferSize, writeIndex, count);
}

void SimpleDelay::skipFrames (int n) noexcept
{
    if (bufferSize > 0)
        writeIndex = (int) (((long) writeIndex + (long) n) % (long) bufferSize);
}
