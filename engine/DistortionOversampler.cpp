#include "engine/DistortionOversampler.h"

#include <cmath>
#include <cstring>

// The eight-lane vectors live only inside the kernels, where they never cross a call: the
// note about their calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
// Residues this small only prolong a tail nobody hears; flushing them keeps the
// recursive states out of the slow subnormal range.
inline float flushTiny (float x) noexcept
{
    return std::abs (x) < 1.0e-20f ? 0.0f : x;
}

/** One stage on one sample in its folded form: returns its low-pass output and stores its
    states (flushed) back. T is a float, or a vector of one float per channel. */
template <typename T, typename Flush>
inline T runStage (T x, T& lowPass, T& bandPass, T fromLow0, T fromLow1, T fromBand0, T fromBand1, T fromInput0, T fromInput1,
                   Flush flush) noexcept
{
    const auto l = (fromLow0 * lowPass + fromInput0 * x) + fromBand0 * bandPass;
    const auto b = (fromLow1 * lowPass + fromInput1 * x) + fromBand1 * bandPass;
    lowPass = flush (l);
    bandPass = flush (b);
    return l;
}
} // namespace

void DistortionOversampler::Filter::setCoefficients (int factor, double sampleRate) noexcept
{
    w = (float) ((3.14159265358979323846 / 2.0) / ((double) factor * sampleRate));
    f = (float) (2.0 * std::sin ((double) cornerHz * (double) w));

    // The state-variable passes of one sample, run on each unit state and input: the
    // columns of the folded step.
    const auto passes = [g = (double) f] (double l, double b, double x)
    {
        l = l + g * b;
        b = b + g * (x - l - b);
        l = l + g * b;
        const auto h = x - l - b;
        b = b + g * h;
        return std::array<double, 3> { l, b, h };
    };

    const auto low = passes (1.0, 0.0, 0.0), band = passes (0.0, 1.0, 0.0), input = passes (0.0, 0.0, 1.0);

    for (size_t k = 0; k < 3; ++k)
    {
        fromLow[k] = (float) low[k];
        fromBand[k] = (float) band[k];
        fromInput[k] = (float) input[k];
    }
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
    {
        highPass[s] = fromLow[2] * lowPass[s] + fromBand[2] * bandPass[s] + fromInput[2] * x;
        x = runStage (x, lowPass[s], bandPass[s], fromLow[0], fromLow[1], fromBand[0], fromBand[1], fromInput[0], fromInput[1], flushTiny);
    }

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

    std::array<float, numStages> lp, bp;

    for (int s = 0; s < numStages; ++s)
    {
        lp[(size_t) s] = lowPass[(size_t) s];
        bp[(size_t) s] = bandPass[(size_t) s];
    }

    const auto l0 = fromLow[0], l1 = fromLow[1], b0 = fromBand[0], b1 = fromBand[1], x0 = fromInput[0], x1 = fromInput[1];

    // All but the last sample, without the flush, which would lengthen each state's chain
    // of waiting; the last sample (processSample) also flushes and leaves the high-pass states.
    for (int i = 0; i < numSamples - 1; ++i)
    {
        auto x = data[i];

        for (size_t s = 0; s < (size_t) numStages; ++s)
            x = runStage (x, lp[s], bp[s], l0, l1, b0, b1, x0, x1, [] (float v)
                          { return v; });

        data[i] = x;
    }

    for (int s = 0; s < numStages; ++s)
    {
        lowPass[(size_t) s] = lp[(size_t) s];
        bandPass[(size_t) s] = bp[(size_t) s];
    }

    data[numSamples - 1] = processSample (data[numSamples - 1]);
}

void DistortionOversampler::Filter::processBlockPair (Filter& first, float* firstData, Filter& second, float* secondData, int numSamples) noexcept
{
    // The two channels as two lanes of one vector: the same operations in the same order
    // as processBlock, so each lane's result is bit-identical to running its filter alone.
    using Lanes = float __attribute__ ((vector_size (16)));
    constexpr auto numStages = (size_t) DistortionOversampler::numStages;

    if (numSamples <= 0)
        return;

    const auto lanes = [&] (const std::array<float, 3>& a, const std::array<float, 3>& b, size_t k)
    { return Lanes { a[k], b[k], 0.0f, 0.0f }; };
    const auto l0 = lanes (first.fromLow, second.fromLow, 0), l1 = lanes (first.fromLow, second.fromLow, 1);
    const auto b0 = lanes (first.fromBand, second.fromBand, 0), b1 = lanes (first.fromBand, second.fromBand, 1);
    const auto x0 = lanes (first.fromInput, second.fromInput, 0), x1 = lanes (first.fromInput, second.fromInput, 1);
    std::array<Lanes, numStages> lp, bp;

    for (size_t s = 0; s < numStages; ++s)
    {
        lp[s] = Lanes { first.lowPass[s], second.lowPass[s], 0.0f, 0.0f };
        bp[s] = Lanes { first.bandPass[s], second.bandPass[s], 0.0f, 0.0f };
    }

    // All but the last sample, as in processBlock.
    for (int i = 0; i < numSamples - 1; ++i)
    {
        auto x = Lanes { firstData[i], secondData[i], 0.0f, 0.0f };

        for (size_t s = 0; s < numStages; ++s)
            x = runStage (x, lp[s], bp[s], l0, l1, b0, b1, x0, x1, [] (Lanes v)
                          { return v; });

        firstData[i] = x[0];
        secondData[i] = x[1];
    }

    for (size_t s = 0; s < numStages; ++s)
    {
        first.lowPass[s] = lp[s][0];
        second.lowPass[s] = lp[s][1];
        first.bandPass[s] = bp[s][0];
        second.bandPass[s] = bp[s][1];
    }

    firstData[numSamples - 1] = first.processSample (firstData[numSamples - 1]);
    secondData[numSamples - 1] = second.processSample (secondData[numSamples - 1]);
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
    hostSteps.design (up, down);
}

//==============================================================================
namespace
{
using HostRateSteps = DistortionOversampler::HostRateSteps;
constexpr auto numStates = (size_t) HostRateSteps::numStates;
using States = std::array<double, numStates>;

/** One oversampled step of a filter in double precision, with its own (float) coefficients. */
States stepOnce (const DistortionOversampler::Filter& filter, States s, double x) noexcept
{
    for (size_t stage = 0; stage < (size_t) DistortionOversampler::numStages; ++stage)
    {
        const auto l = s[2 * stage], b = s[2 * stage + 1];
        const auto newLow = ((double) filter.fromLow[0] * l + (double) filter.fromInput[0] * x) + (double) filter.fromBand[0] * b;
        const auto newBand = ((double) filter.fromLow[1] * l + (double) filter.fromInput[1] * x) + (double) filter.fromBand[1] * b;
        s[2 * stage] = newLow;
        s[2 * stage + 1] = newBand;
        x = newLow;
    }

    return s;
}

States stepRepeatedly (const DistortionOversampler::Filter& filter, States s, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        s = stepOnce (filter, s, 0.0);

    return s;
}

constexpr size_t lastLowPass = numStates - 2;

template <typename Column>
void storeColumn (const States& s, Column& column) noexcept
{
    for (size_t r = 0; r < numStates; ++r)
        column[r] = (float) s[r];
}

//==============================================================================
// Both channels in one eight-lane vector: lanes 0-3 hold four rows of the first channel,
// lanes 4-7 the same rows of the second. Without the instruction set for eight lanes the
// compiler splits each operation in two; the arithmetic, and so the result, is the same.
using Eight = float __attribute__ ((vector_size (32)));
using EightIndices = int __attribute__ ((vector_size (32)));

// Everything the kernels call is inlined into them, so that it is compiled for each
// kernel's instruction set.
#define VELLIX_KERNEL_INLINE inline __attribute__ ((always_inline))

template <int i>
VELLIX_KERNEL_INLINE Eight spread (Eight v) noexcept
{
    return __builtin_shuffle (v, EightIndices { i, i, i, i, i + 4, i + 4, i + 4, i + 4 });
}

VELLIX_KERNEL_INLINE Eight halves (const float* first, const float* second) noexcept
{
    Eight v;
    std::memcpy (&v, first, 4 * sizeof (float));
    std::memcpy (reinterpret_cast<char*> (&v) + 4 * sizeof (float), second, 4 * sizeof (float));
    return v;
}

VELLIX_KERNEL_INLINE Eight pairOfScalars (float first, float second) noexcept
{
    return Eight { first, first, first, first, second, second, second, second };
}

/** Coefficient columns of two channels' matrices: rows 0-3 (low) or 4-7 (high). */
template <typename Matrix>
VELLIX_KERNEL_INLINE void columns (const Matrix& first, const Matrix& second, size_t offset, std::array<Eight, numStates>& out) noexcept
{
    for (size_t i = 0; i < numStates; ++i)
        out[i] = halves (first[i].data() + offset, second[i].data() + offset);
}

/** The sum over the eight states, as a tree so that the recursion waits on three additions. */
VELLIX_KERNEL_INLINE Eight product (const std::array<Eight, numStates>& column, const std::array<Eight, numStates>& state) noexcept
{
    return ((column[0] * state[0] + column[1] * state[1]) + (column[2] * state[2] + column[3] * state[3]))
        + ((column[4] * state[4] + column[5] * state[5]) + (column[6] * state[6] + column[7] * state[7]));
}

VELLIX_KERNEL_INLINE std::array<Eight, numStates> spreadStates (Eight low, Eight high) noexcept
{
    return { spread<0> (low), spread<1> (low), spread<2> (low), spread<3> (low),
             spread<0> (high), spread<1> (high), spread<2> (high), spread<3> (high) };
}

using PackedStates = std::array<std::array<float, numStates>, 2>;

/** The upsampler from the states just after input sample 0 to those just after the last:
    each input sample's four outputs come from its states, which then step by one host
    sample to take the next input. */
template <int dummy>
VELLIX_KERNEL_INLINE void upsampleKernel (const HostRateSteps& first, const HostRateSteps& second, PackedStates& states,
                                          const std::array<const float*, 2>& input, int numInput, float gain,
                                          const std::array<float*, 2>& output) noexcept
{
    std::array<Eight, numStates> low, high, out;
    columns (first.upStates, second.upStates, 0, low);
    columns (first.upStates, second.upStates, 4, high);
    columns (first.upOutputs, second.upOutputs, 0, out);
    const auto inputLow = halves (first.upInput.data(), second.upInput.data());
    const auto inputHigh = halves (first.upInput.data() + 4, second.upInput.data() + 4);

    auto stateLow = halves (states[0].data(), states[1].data());
    auto stateHigh = halves (states[0].data() + 4, states[1].data() + 4);

    for (int k = 0;; ++k)
    {
        const auto spreadOut = spreadStates (stateLow, stateHigh);
        const auto y = product (out, spreadOut);
        std::memcpy (output[0] + 4 * k, &y, 4 * sizeof (float));
        std::memcpy (output[1] + 4 * k, reinterpret_cast<const char*> (&y) + 4 * sizeof (float), 4 * sizeof (float));

        if (k + 1 == numInput)
            break;

        const auto x = pairOfScalars (gain * input[0][k + 1], gain * input[1][k + 1]);
        stateLow = product (low, spreadOut) + inputLow * x;
        stateHigh = product (high, spreadOut) + inputHigh * x;
    }

    std::memcpy (states[0].data(), &stateLow, 4 * sizeof (float));
    std::memcpy (states[1].data(), reinterpret_cast<const char*> (&stateLow) + 4 * sizeof (float), 4 * sizeof (float));
    std::memcpy (states[0].data() + 4, &stateHigh, 4 * sizeof (float));
    std::memcpy (states[1].data() + 4, reinterpret_cast<const char*> (&stateHigh) + 4 * sizeof (float), 4 * sizeof (float));
}

/** The downsampler from the states just after oversampled sample 0 to those just after
    sample 4 (numOutput - 1): output k is the last low-pass just after sample 4k. */
template <int dummy>
VELLIX_KERNEL_INLINE void downsampleKernel (const HostRateSteps& first, const HostRateSteps& second, PackedStates& states,
                                            const std::array<const float*, 2>& input, int numOutput,
                                            const std::array<float*, 2>& output) noexcept
{
    std::array<Eight, numStates> low, high;
    std::array<Eight, 4> inLow, inHigh;
    columns (first.downStates, second.downStates, 0, low);
    columns (first.downStates, second.downStates, 4, high);

    for (size_t j = 0; j < 4; ++j)
    {
        inLow[j] = halves (first.downInputs[j].data(), second.downInputs[j].data());
        inHigh[j] = halves (first.downInputs[j].data() + 4, second.downInputs[j].data() + 4);
    }

    auto stateLow = halves (states[0].data(), states[1].data());
    auto stateHigh = halves (states[0].data() + 4, states[1].data() + 4);

    for (int k = 1; k < numOutput; ++k)
    {
        const auto* u0 = input[0] + 4 * k - 3;
        const auto* u1 = input[1] + 4 * k - 3;
        const auto x0 = pairOfScalars (u0[0], u1[0]), x1 = pairOfScalars (u0[1], u1[1]);
        const auto x2 = pairOfScalars (u0[2], u1[2]), x3 = pairOfScalars (u0[3], u1[3]);
        const auto fromInputLow = (inLow[0] * x0 + inLow[1] * x1) + (inLow[2] * x2 + inLow[3] * x3);
        const auto fromInputHigh = (inHigh[0] * x0 + inHigh[1] * x1) + (inHigh[2] * x2 + inHigh[3] * x3);

        const auto spreadOut = spreadStates (stateLow, stateHigh);
        stateLow = product (low, spreadOut) + fromInputLow;
        stateHigh = product (high, spreadOut) + fromInputHigh;

        output[0][k] = stateHigh[lastLowPass - 4];
        output[1][k] = stateHigh[lastLowPass];
    }

    std::memcpy (states[0].data(), &stateLow, 4 * sizeof (float));
    std::memcpy (states[1].data(), reinterpret_cast<const char*> (&stateLow) + 4 * sizeof (float), 4 * sizeof (float));
    std::memcpy (states[0].data() + 4, &stateHigh, 4 * sizeof (float));
    std::memcpy (states[1].data() + 4, reinterpret_cast<const char*> (&stateHigh) + 4 * sizeof (float), 4 * sizeof (float));
}

using UpsampleKernel = void (*) (const HostRateSteps&, const HostRateSteps&, PackedStates&, const std::array<const float*, 2>&,
                                 int, float, const std::array<float*, 2>&) noexcept;
using DownsampleKernel = void (*) (const HostRateSteps&, const HostRateSteps&, PackedStates&, const std::array<const float*, 2>&,
                                   int, const std::array<float*, 2>&) noexcept;

__attribute__ ((target ("avx2"))) void upsampleEightWide (const HostRateSteps& a, const HostRateSteps& b, PackedStates& s,
                                                          const std::array<const float*, 2>& in, int n, float g,
                                                          const std::array<float*, 2>& out) noexcept
{
    upsampleKernel<0> (a, b, s, in, n, g, out);
}

void upsampleFourWide (const HostRateSteps& a, const HostRateSteps& b, PackedStates& s, const std::array<const float*, 2>& in,
                       int n, float g, const std::array<float*, 2>& out) noexcept
{
    upsampleKernel<1> (a, b, s, in, n, g, out);
}

__attribute__ ((target ("avx2"))) void downsampleEightWide (const HostRateSteps& a, const HostRateSteps& b, PackedStates& s,
                                                            const std::array<const float*, 2>& in, int n,
                                                            const std::array<float*, 2>& out) noexcept
{
    downsampleKernel<0> (a, b, s, in, n, out);
}

void downsampleFourWide (const HostRateSteps& a, const HostRateSteps& b, PackedStates& s, const std::array<const float*, 2>& in,
                         int n, const std::array<float*, 2>& out) noexcept
{
    downsampleKernel<1> (a, b, s, in, n, out);
}

// Picked once: eight lanes where the processor has them.
const bool hasEightLanes = []
{
    __builtin_cpu_init(); // static initialisation may run before the library's own
    return __builtin_cpu_supports ("avx2") != 0;
}();

const UpsampleKernel upsampleInSteps = hasEightLanes ? upsampleEightWide : upsampleFourWide;
const DownsampleKernel downsampleInSteps = hasEightLanes ? downsampleEightWide : downsampleFourWide;

void pack (const DistortionOversampler::Filter& filter, std::array<float, numStates>& states) noexcept
{
    for (size_t s = 0; s < (size_t) DistortionOversampler::numStages; ++s)
    {
        states[2 * s] = filter.lowPass[s];
        states[2 * s + 1] = filter.bandPass[s];
    }
}

void unpack (const std::array<float, numStates>& states, DistortionOversampler::Filter& filter) noexcept
{
    for (size_t s = 0; s < (size_t) DistortionOversampler::numStages; ++s)
    {
        filter.lowPass[s] = states[2 * s];
        filter.bandPass[s] = states[2 * s + 1];
    }
}

/** One channel (both entries the same oversampler) or two, through the host-rate steps.
    The first and last samples of a run take the filter's own step, which leaves the states
    as the sample-by-sample form does and flushes tiny ones once per run. */
void upsampleInHostSteps (const std::array<DistortionOversampler*, 2>& pair, const std::array<const float*, 2>& input, int numInput,
                          const std::array<float*, 2>& output) noexcept
{
    const auto numChannels = pair[0] == pair[1] ? 1 : 2;
    const auto gain = (float) pair[0]->getFactor();
    PackedStates states;

    for (size_t c = 0; c < (size_t) numChannels; ++c)
    {
        pair[c]->up.processSample (gain * input[c][0]);
        pack (pair[c]->up, states[c]);
    }

    if (numChannels == 1)
        states[1] = states[0];

    upsampleInSteps (pair[0]->hostSteps, pair[1]->hostSteps, states, input, numInput, gain, output);

    for (size_t c = 0; c < (size_t) numChannels; ++c)
    {
        unpack (states[c], pair[c]->up);

        for (int j = 1; j < 4; ++j)
            pair[c]->up.processSample (0.0f);
    }
}

void downsampleInHostSteps (const std::array<DistortionOversampler*, 2>& pair, const std::array<const float*, 2>& oversampled,
                            int numOversampled, const std::array<float*, 2>& output) noexcept
{
    const auto numChannels = pair[0] == pair[1] ? 1 : 2;
    const auto numOutput = numOversampled / 4;
    PackedStates states;

    for (size_t c = 0; c < (size_t) numChannels; ++c)
    {
        output[c][0] = pair[c]->down.processSample (oversampled[c][0]);
        pack (pair[c]->down, states[c]);
    }

    if (numChannels == 1)
        states[1] = states[0];

    downsampleInSteps (pair[0]->hostSteps, pair[1]->hostSteps, states, oversampled, numOutput, output);

    for (size_t c = 0; c < (size_t) numChannels; ++c)
    {
        unpack (states[c], pair[c]->down);

        for (int i = numOversampled - 3; i < numOversampled; ++i)
            pair[c]->down.processSample (oversampled[c][i]);
    }
}
} // namespace

void DistortionOversampler::HostRateSteps::design (const Filter& upFilter, const Filter& downFilter) noexcept
{
    for (size_t i = 0; i < numStates; ++i)
    {
        States unit {};
        unit[i] = 1.0;

        storeColumn (stepRepeatedly (upFilter, unit, 4), upStates[i]);
        storeColumn (stepRepeatedly (downFilter, unit, 4), downStates[i]);

        for (int j = 0; j < 4; ++j)
            upOutputs[i][(size_t) j] = (float) stepRepeatedly (upFilter, unit, j)[lastLowPass];
    }

    storeColumn (stepOnce (upFilter, {}, 1.0), upInput);

    for (int j = 0; j < 4; ++j)
        storeColumn (stepRepeatedly (downFilter, stepOnce (downFilter, {}, 1.0), 3 - j), downInputs[(size_t) j]);
}

//==============================================================================
void DistortionOversampler::upsample (const float* input, int numInput, float* output) noexcept
{
    if (numInput <= 0)
        return;

    if (usesHostRateSteps())
    {
        upsampleInHostSteps ({ this, this }, { input, input }, numInput, { output, output });
        return;
    }

    zeroStuff (input, numInput, factor, output);
    up.processBlock (output, numInput * factor);
}

void DistortionOversampler::downsample (float* oversampled, int numOversampled, float* output) noexcept
{
    if (numOversampled <= 0)
        return;

    if (usesHostRateSteps() && numOversampled % 4 == 0)
    {
        downsampleInHostSteps ({ this, this }, { oversampled, oversampled }, numOversampled, { output, output });
        return;
    }

    down.processBlock (oversampled, numOversampled);
    decimate (oversampled, numOversampled, factor, output);
}

void DistortionOversampler::upsamplePair (std::array<DistortionOversampler, 2>& pair, const std::array<const float*, 2>& input, int numInput, const std::array<float*, 2>& output) noexcept
{
    if (numInput <= 0)
        return;

    if (pair[0].usesHostRateSteps() && pair[1].usesHostRateSteps())
    {
        upsampleInHostSteps ({ &pair[0], &pair[1] }, input, numInput, output);
        return;
    }

    for (size_t c = 0; c < 2; ++c)
        zeroStuff (input[c], numInput, pair[c].factor, output[c]);

    Filter::processBlockPair (pair[0].up, output[0], pair[1].up, output[1], numInput * pair[0].factor);
}

void DistortionOversampler::downsamplePair (std::array<DistortionOversampler, 2>& pair, const std::array<float*, 2>& oversampled, int numOversampled, const std::array<float*, 2>& output) noexcept
{
    if (numOversampled <= 0)
        return;

    if (pair[0].usesHostRateSteps() && pair[1].usesHostRateSteps() && numOversampled % 4 == 0)
    {
        downsampleInHostSteps ({ &pair[0], &pair[1] }, { oversampled[0], oversampled[1] }, numOversampled, output);
        return;
    }

    Filter::processBlockPair (pair[0].down, oversampled[0], pair[1].down, oversampled[1], numOversampled);

    for (size_t c = 0; c < 2; ++c)
        decimate (oversampled[c], numOversampled, pair[c].factor, output[c]);
}
