#include "engine/MatrixReverb8x8.h"

#include "engine/CpuFeatures.h"
#include "engine/QuietSignal.h"

#include <algorithm>
#include <cmath>

namespace
{
// The network decays geometrically toward zero; values this small are inaudible and
// flushing them keeps the lines and filters out of the slow subnormal range.
inline float flushTiny (float x) noexcept
{
    return std::abs (x) < 1.0e-15f ? 0.0f : x;
}

/** In-place Sylvester-Hadamard transform of eight values: y_i = sum_j (-1)^popcount(i & j) x_j. */
inline void hadamard8 (std::array<float, 8>& v) noexcept
{
    for (int half = 1; half < 8; half <<= 1)
        for (int i = 0; i < 8; i += 2 * half)
            for (int j = i; j < i + half; ++j)
            {
                const auto a = v[(size_t) j];
                const auto b = v[(size_t) (j + half)];
                v[(size_t) j] = a + b;
                v[(size_t) (j + half)] = a - b;
            }
}

template <size_t length>
using RunArrays = std::array<std::array<float, length>, 8>;

/** A run's line inputs from the outputs (each line delayed by a sample) in place: the
    Hadamard mix, one butterfly pass over whole arrays at a time, then the feedback gain and
    the input. Returns whether every line input is below threshold. */
template <size_t length>
__attribute__ ((always_inline)) inline bool mixRun (RunArrays<length>& mixed, const float* feedback, const float* input, int n, float threshold) noexcept
{
    for (size_t half = 1; half < 8; half <<= 1)
        for (size_t i = 0; i < 8; i += 2 * half)
            for (size_t j = i; j < i + half; ++j)
            {
                auto* __restrict a = mixed[j].data();
                auto* __restrict b = mixed[j + half].data();

                for (int k = 0; k < n; ++k)
                {
                    const auto sum = a[k] + b[k];
                    const auto difference = a[k] - b[k];
                    a[k] = sum;
                    b[k] = difference;
                }
            }

    auto quiet = true;

    for (auto& lineInputs : mixed)
    {
        auto* line = lineInputs.data();

        for (int k = 0; k < n; ++k)
            line[k] = flushTiny (line[k] * feedback[k] + input[k]);

        quiet = quiet && vellix::isQuiet (line, n, threshold);
    }

    return quiet;
}

/** Each line's delay over the run: its scaled time, plus the shift for even lines and minus
    it for odd ones. */
template <size_t length>
__attribute__ ((always_inline)) inline void lineTimes (const std::array<float, 8>& scaledTimes, float offset, const float* modulation,
                                                       RunArrays<length>& times, int n) noexcept
{
    for (size_t i = 0; i < 8; ++i)
    {
        auto* line = times[i].data();

        for (int k = 0; k < n; ++k)
        {
            const auto shift = offset + modulation[k];
            line[k] = scaledTimes[i] + ((i & 1) == 0 ? shift : -shift);
        }
    }
}

// Eight lanes where the processor has them; without fused multiply-adds, so every lane
// computes exactly what the four-lane form does.
constexpr size_t runArrayLength = 64;
using Run = RunArrays<runArrayLength>;

__attribute__ ((target ("avx2"))) bool mixRunEight (Run& mixed, const float* feedback, const float* input, int n, float threshold) noexcept
{
    return mixRun (mixed, feedback, input, n, threshold);
}

bool mixRunFour (Run& mixed, const float* feedback, const float* input, int n, float threshold) noexcept
{
    return mixRun (mixed, feedback, input, n, threshold);
}

__attribute__ ((target ("avx2"))) void lineTimesEight (const std::array<float, 8>& scaledTimes, float offset, const float* modulation, Run& times, int n) noexcept
{
    lineTimes (scaledTimes, offset, modulation, times, n);
}

void lineTimesFour (const std::array<float, 8>& scaledTimes, float offset, const float* modulation, Run& times, int n) noexcept
{
    lineTimes (scaledTimes, offset, modulation, times, n);
}

const auto mixRunLines = vellix::avx2KernelsEnabled() ? mixRunEight : mixRunFour;
const auto runLineTimes = vellix::avx2KernelsEnabled() ? lineTimesEight : lineTimesFour;
} // namespace

MatrixReverb8x8::MatrixReverb8x8()
{
    for (auto& line : lines)
        line.setMaximumTime (lineMaximumTime);

    setSampleRate (sampleRate);
}

void MatrixReverb8x8::setSampleRate (float newSampleRate)
{
    sampleRate = newSampleRate;

    for (auto& line : lines)
        line.setSampleRate (newSampleRate);

    const auto omegaScale = 2.0f * 3.14159265358979f / newSampleRate;
    lowPassOmegaScale = omegaScale;
    highPassOmegaScale = omegaScale;
    lowPassCornerUsed = -1.0f;
    highPassCornerUsed = -1.0f;

    sizeFactor = std::min (1.0f, 0.1f * ((float) lines[0].getCapacity() / newSampleRate) / 0.031f);
    reset();
}

void MatrixReverb8x8::reset() noexcept
{
    for (auto& line : lines)
        line.reset();

    previousOutputs.fill (0.0f);
    lineOutputs.fill (0.0f);
    lowPassState = 0.0f;
    highPassState = 0.0f;
}

void MatrixReverb8x8::skipFrames (int count) noexcept
{
    for (auto& line : lines)
        line.skipFrames (count);
}

bool MatrixReverb8x8::hasQuietFilters() const noexcept
{
    if (! (std::abs (highPassState) < silenceThreshold && std::abs (lowPassState) < silenceThreshold))
        return false;

    return std::all_of (previousOutputs.begin(), previousOutputs.end(), [] (float v)
                        { return std::abs (v) < silenceThreshold; });
}

float MatrixReverb8x8::highPassCorner (float damping) noexcept
{
    const auto d = std::max (std::clamp (damping, -1.0f, 1.0f), 0.0f);
    return 20.0f + 1980.0f * d * d;
}

float MatrixReverb8x8::lowPassCorner (float damping) noexcept
{
    const auto d = std::min (std::clamp (damping, -1.0f, 1.0f) + 1.0f, 1.0f);
    return 20.0f + 19980.0f * d * d;
}

void MatrixReverb8x8::processBlock (const float* input, float size, const float* feedback, const float* modulation,
                                    float damping, float offset, float* output, int count) noexcept
{
    const auto highCorner = highPassCorner (damping);
    const auto lowCorner = lowPassCorner (damping);

    if (highCorner != highPassCornerUsed)
    {
        highPassCornerUsed = highCorner;
        highPassCoefficient = 1.0f - std::exp (-highCorner * highPassOmegaScale);
    }

    if (lowCorner != lowPassCornerUsed)
    {
        lowPassCornerUsed = lowCorner;
        lowPassCoefficient = 1.0f - std::exp (-lowCorner * lowPassOmegaScale);
    }

    lastQuiet = true;
    const auto u = 1.0f + 9.0f * sizeFactor * size;
    std::array<float, numLines> scaledTimes;

    for (size_t i = 0; i < (size_t) numLines; ++i)
        scaledTimes[i] = u * baseTimes[i];

    // Every line is longer than a run of up to runLength samples (at least 6.2 ms against
    // 1.3 ms at 48 kHz): each line's outputs for the run are read first, one line at a time,
    // then the damping, the matrix and the writes follow per sample. Same arithmetic as
    // sample by sample, in an order that lets each loop run without waiting on the others.
    for (int done = 0; done < count;)
    {
        auto maxShift = 0.0f;
        const auto n0 = std::min (count - done, runLength);

        for (int k = 0; k < n0; ++k)
            maxShift = std::max (maxShift, std::abs (offset + modulation[done + k]));

        const auto shortest = (*std::min_element (scaledTimes.begin(), scaledTimes.end()) - maxShift) * sampleRate;
        const auto n = std::min (n0, (int) shortest - 3);

        if (n < 1)
        {
            processFrames (input + done, scaledTimes, feedback + done, modulation + done, offset, output + done, 1);
            ++done;
            continue;
        }

        processRun (input + done, scaledTimes, feedback + done, modulation + done, offset, output + done, n);
        done += n;
    }
}

void MatrixReverb8x8::processRun (const float* input, const std::array<float, numLines>& scaledTimes, const float* feedback,
                                  const float* modulation, float offset, float* output, int n) noexcept
{
    static_assert (runLength == (int) runArrayLength);
    Run times;
    runLineTimes (scaledTimes, offset, modulation, times, n);

    for (size_t i = 0; i < (size_t) numLines; ++i)
        lines[i].readBlock (times[i].data(), runOutputs[i].data(), n);

    auto highPass = highPassState, lowPass = lowPassState;

    for (int k = 0; k < n; ++k)
    {
        const auto v = runOutputs[0][(size_t) k];
        highPass = flushTiny (highPass + (v - highPass) * highPassCoefficient);
        lowPass = flushTiny (lowPass + ((v - highPass) - lowPass) * lowPassCoefficient);
        runOutputs[0][(size_t) k] = lowPass;
    }

    highPassState = highPass;
    lowPassState = lowPass;

    // Sample k's line inputs mix the outputs of sample k - 1: the matrix runs along the run.
    auto& mixed = runInputs;

    for (size_t i = 0; i < (size_t) numLines; ++i)
    {
        mixed[i][0] = previousOutputs[i];
        std::copy (runOutputs[i].begin(), runOutputs[i].begin() + n - 1, mixed[i].begin() + 1);
        previousOutputs[i] = runOutputs[i][(size_t) n - 1];
    }

    lastQuiet = mixRunLines (mixed, feedback, input, n, silenceThreshold) && lastQuiet;

    // Written last: the output may be the input array.
    for (int k = 0; k < n; ++k)
        output[k] = outputGain * runOutputs[0][(size_t) k];

    lastQuiet = lastQuiet && vellix::isQuiet (output, n, silenceThreshold);

    for (size_t i = 0; i < (size_t) numLines; ++i)
        lines[i].writeBlock (runInputs[i].data(), n);

    lineOutputs = previousOutputs;
}

void MatrixReverb8x8::processFrames (const float* input, const std::array<float, numLines>& scaledTimes, const float* feedback,
                                     const float* modulation, float offset, float* output, int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        const auto x = input[k];
        const auto shift = offset + modulation[k];

        lineInputs = previousOutputs;
        hadamard8 (lineInputs);

        for (size_t i = 0; i < (size_t) numLines; ++i)
        {
            const auto lineInput = flushTiny (lineInputs[i] * feedback[k] + x);
            lastQuiet = lastQuiet && std::abs (lineInput) < silenceThreshold;
            const auto time = scaledTimes[i] + ((i & 1) == 0 ? shift : -shift);
            lineOutputs[i] = lines[i].processFrame (lineInput, time);
        }

        const auto v = lineOutputs[0];
        highPassState = flushTiny (highPassState + (v - highPassState) * highPassCoefficient);
        lowPassState = flushTiny (lowPassState + ((v - highPassState) - lowPassState) * lowPassCoefficient);
        lineOutputs[0] = lowPassState;

        previousOutputs = lineOutputs;
        output[k] = outputGain * lowPassState;
        lastQuiet = lastQuiet && std::abs (output[k]) < silenceThreshold;
    }
}
