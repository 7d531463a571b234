#include "engine/MatrixReverb.h"

#include <algorithm>
#include <cmath>

void MatrixReverb::PredelayRing::setSampleRate (float newSampleRate)
{
    sampleRate = newSampleRate;
    capacity = (int) std::floor (newSampleRate);
    size = capacity + 1;
    buffer.assign ((size_t) size, 0.0f);
    writeIndex = 0;
}

void MatrixReverb::PredelayRing::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}

void MatrixReverb::PredelayRing::process (const float* in, float* out, int n, int delaySamples) noexcept
{
    if (size <= 0)
    {
        std::fill (out, out + n, 0.0f);
        return;
    }

    auto* data = buffer.data();
    auto readIndex = writeIndex - delaySamples;

    if (readIndex < 0)
        readIndex += size;

    for (int k = 0; k < n; ++k)
    {
        data[writeIndex] = in[k];
        out[k] = data[readIndex];

        if (++writeIndex >= size)
            writeIndex = 0;

        if (++readIndex >= size)
            readIndex = 0;
    }
}

//==============================================================================
MatrixReverb::MatrixReverb()
{
    for (int i = 0; i < tableSize; ++i)
        sineTable[(size_t) i] = (float) std::sin (2.0 * 3.14159265358979323846 * i / tableSize);

    setSampleRate (sampleRate);
}

void MatrixReverb::setSampleRate (float newSampleRate)
{
    sampleRate = newSampleRate;
    left.setSampleRate (newSampleRate);
    right.setSampleRate (newSampleRate);
    predelayLeft.setSampleRate (newSampleRate);
    predelayRight.setSampleRate (newSampleRate);
    phaseIncrement = 1.0f / newSampleRate;
    feedbackGains.assign ((size_t) blockLimit, 0.0f);
    modulation.assign ((size_t) blockLimit, 0.0f);
}

void MatrixReverb::reset() noexcept
{
    left.reset();
    right.reset();
    predelayLeft.clear();
    predelayRight.clear();
}

float MatrixReverb::feedbackGain (float decay) noexcept
{
    const auto remainder = 1.0f - decay;
    return 0.35f * (1.0f - remainder * remainder * remainder);
}

void MatrixReverb::process (const float* inLeft, const float* inRight, float* wetLeft, float* wetRight, int n,
                            float predelaySeconds, float size, float decay, float damping) noexcept
{
    n = std::min (n, blockLimit);

    if (n <= 0)
        return;

    const auto stereo = inRight != nullptr && wetRight != nullptr;

    const auto delaySamples = std::clamp ((int) std::floor (predelaySeconds * sampleRate), 0, predelayLeft.capacity);
    predelayLeft.process (inLeft, wetLeft, n, delaySamples);

    if (stereo)
        predelayRight.process (inRight, wetRight, n, delaySamples);

    std::fill (feedbackGains.begin(), feedbackGains.begin() + n, feedbackGain (decay));

    for (int k = 0; k < n; ++k)
    {
        if (k == resyncIndex)
        {
            phase = 0.0f;
            resyncIndex = -1;
        }

        const auto position = phase * 2.0f * 3.14159265f * tableScale;
        const auto index = std::min ((int) position, tableSize - 2);
        const auto fraction = position - (float) index;
        const auto a = sineTable[(size_t) index];
        modulation[(size_t) k] = modulationDepth * (a + (sineTable[(size_t) index + 1] - a) * fraction);

        phase += phaseIncrement;

        if (phase >= 1.0f)
            phase -= 1.0f;
    }

    left.processBlock (wetLeft, size, feedbackGains.data(), modulation.data(), damping, leftOffset, wetLeft, n);

    if (stereo)
        right.processBlock (wetRight, size, feedbackGains.data(), modulation.data(), damping, rightOffset, wetRight, n);
}
