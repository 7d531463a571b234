#include "engine/SimpleDelay.h"

#include <algorithm>
#include <cmath>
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
    buffer.assign ((size_t) bufferSize, 0.0f);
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
    if (buffer.empty())
        return 0.0f;

    auto* data = buffer.data();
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

void SimpleDelay::readBlock (const float* delaySeconds, float* out, int n) noexcept
{
    if (buffer.empty() || n <= 0)
    {
        std::fill (out, out + std::max (n, 0), 0.0f);
        return;
    }

    // Four frames at a time: readTap's arithmetic on four lanes, the taps loaded one by one.
    using Floats = float __attribute__ ((vector_size (16)));
    using Ints = int __attribute__ ((vector_size (16)));

    const auto* data = buffer.data();
    const auto size = bufferSize;
    const auto sizeF = (float) size;
    const auto rate = sampleRate;
    const auto top = (float) capacity;
    const auto wrap = [size] (Ints index)
    { return index >= size ? index - size : index; };
    auto index = writeIndex;
    int k = 0;

    for (; k + 4 <= n; k += 4)
    {
        Floats seconds;
        std::memcpy (&seconds, delaySeconds + k, sizeof (seconds));
        auto d = seconds * rate;
        d = d < 0.0f ? Floats {} : d;
        d = top < d ? Floats {} + top : d;

        const auto writes = wrap (Ints { index, index + 1, index + 2, index + 3 });
        auto position = __builtin_convertvector(writes, Floats) - d;
        position = position < 0.0f ? position + sizeF : position;

        auto i = __builtin_convertvector(position, Ints);
        const auto f = position - __builtin_convertvector(i, Floats);
        i = i >= size ? i - size : i;

        const auto before = i == 0 ? i + (size - 1) : i - 1;
        const auto after = wrap (i + 1);
        const auto afterNext = wrap (i + 2);

        Floats ym1, y0, y1, y2;
        const auto first = i[0];

        // The delay moves slowly: the four taps usually sit side by side, away from the
        // ring's ends, and load as vectors; otherwise one by one.
        if (i[1] == first + 1 && i[2] == first + 2 && i[3] == first + 3 && first >= 1 && first + 5 < size)
        {
            std::memcpy (&ym1, data + first - 1, sizeof (ym1));
            std::memcpy (&y0, data + first, sizeof (y0));
            std::memcpy (&y1, data + first + 1, sizeof (y1));
            std::memcpy (&y2, data + first + 2, sizeof (y2));
        }
        else
        {
            for (int lane = 0; lane < 4; ++lane)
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

        index = wrap (Ints {} + (index + 4))[0];
    }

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
}

void SimpleDelay::writeBlock (const float* in, int n) noexcept
{
    if (buffer.empty())
        return;

    auto* data = buffer.data();

    for (int k = 0; k < n; ++k)
    {
        data[writeIndex] = in[k];

        if (++writeIndex >= bufferSize)
            writeIndex = 0;
    }
}
