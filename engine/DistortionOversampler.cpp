#include "engine/DistortionOversampler.h"

#include <cmath>

namespace
{
// Residues this small only prolong a tail nobody hears; flushing them keeps the
// recursive states out of the slow subnormal range.
inline float flushTiny (float x) noexcept
{
    return std::abs (x) < 1.0e-20f ? 0.0f : x;
}
} // namespace

void DistortionOversampler::Filter::setCoefficients (int factor, double sampleRate) noexcept
{
    w = (float) ((3.14159265358979323846 / 2.0) / ((double) factor * sampleRate));
    f = (float) (2.0 * std::sin ((double) cornerHz * (double) w));
}

void DistortionOversampler::Filter::clear() noexcept
{
    lowPass.fill (0.0f);
    highPass.fill (0.0f);
    bandPass.fill (0.0f);
}

float DistortionOversampler::Filter::processSample (float input) noexcept
{
    auto x = input;

    for (int s = 0; s < numStages; ++s)
    {
        auto lp = lowPass[(size_t) s];
        auto bp = bandPass[(size_t) s];

        lp = lp + f * bp;
        bp = bp + f * (x - lp - bp);
        lp = lp + f * bp;
        const auto hp = x - lp - bp;
        bp = bp + f * hp;

        lowPass[(size_t) s] = flushTiny (lp);
        bandPass[(size_t) s] = flushTiny (bp);
        highPass[(size_t) s] = hp;
        x = lp;
    }

    return x;
}

void DistortionOversampler::Filter::processBlock (float* data, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    std::array<float, numStages> lp, bp, hp {};

    for (int s = 0; s < numStages; ++s)
    {
        lp[(size_t) s] = lowPass[(size_t) s];
        bp[(size_t) s] = bandPass[(size_t) s];
    }

    const auto coefficient = f;

    for (int i = 0; i < numSamples; ++i)
    {
        auto x = data[i];

        for (size_t s = 0; s < (size_t) numStages; ++s)
        {
            auto l = lp[s];
            auto b = bp[s];

            l = l + coefficient * b;
            b = b + coefficient * (x - l - b);
            l = l + coefficient * b;
            const auto h = x - l - b;
            b = b + coefficient * h;

            lp[s] = flushTiny (l);
            bp[s] = flushTiny (b);
            hp[s] = h;
            x = l;
        }

        data[i] = x;
    }

    for (int s = 0; s < numStages; ++s)
    {
        lowPass[(size_t) s] = lp[(size_t) s];
        bandPass[(size_t) s] = bp[(size_t) s];
        highPass[(size_t) s] = hp[(size_t) s];
    }
}

DistortionOversampler::DistortionOversampler() noexcept
{
    up.setCoefficients (factor, 44100.0);
    down.setCoefficients (factor, 44100.0);
}

void DistortionOversampler::prepare (int newFactor, double sampleRate) noexcept
{
    factor = newFactor > 0 ? newFactor : 1;
    up.setCoefficients (factor, sampleRate);
    down.setCoefficients (factor, sampleRate);
    up.clear();
    down.clear();
}

void DistortionOversampler::upsample (const float* input, int numInput, float* output) noexcept
{
    // Zero-stuffing with the factor as gain, then the filter over the whole run.
    const auto gain = (float) factor;

    for (int k = 0; k < numInput; ++k)
    {
        output[k * factor] = gain * input[k];

        for (int j = 1; j < factor; ++j)
            output[k * factor + j] = 0.0f;
    }

    up.processBlock (output, numInput * factor);
}

void DistortionOversampler::downsample (float* oversampled, int numOversampled, float* output) noexcept
{
    down.processBlock (oversampled, numOversampled);

    for (int i = 0, k = 0; i < numOversampled; i += factor, ++k)
        output[k] = oversampled[i];
}
