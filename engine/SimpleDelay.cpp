#include "engine/SimpleDelay.h"

#include <algorithm>
#include <cmath>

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

float SimpleDelay::processFrame (float x, float delaySeconds) noexcept
{
    if (buffer.empty())
        return 0.0f;

    auto* data = buffer.data();
    data[writeIndex] = x;

    const auto d = std::clamp (delaySeconds * sampleRate, 0.0f, (float) capacity);
    auto position = (float) writeIndex - d;

    if (position < 0.0f)
        position += (float) bufferSize;

    auto i = (int) position;
    const auto f = position - (float) i;

    if (i >= bufferSize)
        i -= bufferSize;

    const auto wrap = [this] (int index)
    { return index >= bufferSize ? index - bufferSize : index; };
    const auto ym1 = data[i == 0 ? bufferSize - 1 : i - 1];
    const auto y0 = data[i];
    const auto y1 = data[wrap (i + 1)];
    const auto y2 = data[wrap (i + 2)];

    const auto c1 = 0.5f * (y1 - ym1);
    const auto c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const auto c3 = 1.5f * (y0 - y1) + 0.5f * (y2 - ym1);
    auto out = ((c3 * f + c2) * f + c1) * f + y0;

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
