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

/** One two-pole stage on one sample: returns its low-pass output, stores its states
    (flushed) back. T is a float, or a vector of one float per channel. */
template <typename T, typename Flush>
inline T runStage (T x, T& lowPass, T& bandPass, T& highPass, T f, Flush flush) noexcept
{
    auto l = lowPass;
    auto b = bandPass;

    l = l + f * b;
    b = b + f * (x - l - b);
    l = l + f * b;
    const auto h = x - l - b;
    b = b + f * h;

    lowPass = flush (l);
    bandPass = flush (b);
    highPass = h;
    return l;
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

    for (size_t s = 0; s < (size_t) numStages; ++s)
        x = runStage (x, lowPass[s], bandPass[s], highPass[s], f, flushTiny);

    return x;
}

namespace
{
void zeroStuff (const float* input, int numInput, int factor, float* output) noexcept
{
    // Zero-stuffing with the factor as gain.
    const auto gain = (float) factor;

    for (int k = 0; k < numInput; ++k)
    {
        output[k * factor] = gain * input[k];

        for (int j = 1; j < factor; ++j)
            output[k * factor + j] = 0.0f;
    }
}

void decimate (const float* oversampled, int numOversampled, int factor, float* output) noexcept
{
    for (int i = 0, k = 0; i < numOversampled; i += factor, ++k)
        output[k] = oversampled[i];
}
} // namespace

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
            x = runStage (x, lp[s], bp[s], hp[s], coefficient, flushTiny);

        data[i] = x;
    }

    for (int s = 0; s < numStages; ++s)
    {
        lowPass[(size_t) s] = lp[(size_t) s];
        bandPass[(size_t) s] = bp[(size_t) s];
        highPass[(size_t) s] = hp[(size_t) s];
    }
}

void DistortionOversampler::Filter::processBlockPair (Filter& first, float* firstData, Filter& second, float* secondData, int numSamples) noexcept
{
    // The two channels as two lanes of one vector: the same operations in the same order
    // as processBlock, so each lane's result is bit-identical to running its filter alone.
    using Lanes = float __attribute__ ((vector_size (16)));
    using Mask = int __attribute__ ((vector_size (16)));
    constexpr auto numStages = (size_t) DistortionOversampler::numStages;

    if (numSamples <= 0)
        return;

    const Lanes tiny { 1.0e-20f, 1.0e-20f, 1.0e-20f, 1.0e-20f };
    const Lanes coefficient { first.f, second.f, 0.0f, 0.0f };
    std::array<Lanes, numStages> lp, bp, hp {};

    for (size_t s = 0; s < numStages; ++s)
    {
        lp[s] = Lanes { first.lowPass[s], second.lowPass[s], 0.0f, 0.0f };
        bp[s] = Lanes { first.bandPass[s], second.bandPass[s], 0.0f, 0.0f };
    }

    const auto signBit = (Mask) Lanes { -0.0f, -0.0f, -0.0f, -0.0f };

    // flushTiny lane by lane.
    auto flush = [tiny, signBit] (Lanes x) noexcept
    {
        const auto magnitude = (Lanes) ((Mask) x & ~signBit);
        return (Lanes) ((Mask) x & ~(magnitude < tiny));
    };

    for (int i = 0; i < numSamples; ++i)
    {
        auto x = Lanes { firstData[i], secondData[i], 0.0f, 0.0f };

        for (size_t s = 0; s < numStages; ++s)
            x = runStage (x, lp[s], bp[s], hp[s], coefficient, flush);

        firstData[i] = x[0];
        secondData[i] = x[1];
    }

    for (size_t s = 0; s < numStages; ++s)
    {
        first.lowPass[s] = lp[s][0];
        second.lowPass[s] = lp[s][1];
        first.bandPass[s] = bp[s][0];
        second.bandPass[s] = bp[s][1];
        first.highPass[s] = hp[s][0];
        second.highPass[s] = hp[s][1];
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
    zeroStuff (input, numInput, factor, output);
    up.processBlock (output, numInput * factor);
}

void DistortionOversampler::downsample (float* oversampled, int numOversampled, float* output) noexcept
{
    down.processBlock (oversampled, numOversampled);
    decimate (oversampled, numOversampled, factor, output);
}

void DistortionOversampler::upsamplePair (std::array<DistortionOversampler, 2>& pair, const std::array<const float*, 2>& input, int numInput, const std::array<float*, 2>& output) noexcept
{
    for (size_t c = 0; c < 2; ++c)
        zeroStuff (input[c], numInput, pair[c].factor, output[c]);

    Filter::processBlockPair (pair[0].up, output[0], pair[1].up, output[1], numInput * pair[0].factor);
}

void DistortionOversampler::downsamplePair (std::array<DistortionOversampler, 2>& pair, const std::array<float*, 2>& oversampled, int numOversampled, const std::array<float*, 2>& output) noexcept
{
    Filter::processBlockPair (pair[0].down, oversampled[0], pair[1].down, oversampled[1], numOversampled);

    for (size_t c = 0; c < 2; ++c)
        decimate (oversampled[c], numOversampled, pair[c].factor, output[c]);
}
