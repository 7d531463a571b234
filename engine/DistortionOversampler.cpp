#include "engine/DistortionOversampler.h"
#include "engine/CpuFeatures.h"

#include "engine/StereoLanes.h"

#include <cmath>
#include <cstring>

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
    upSteps.design (up);
    downSteps.design (down);
}

//==============================================================================
namespace
{
using HostRateSteps = DistortionOversampler::HostRateSteps;
constexpr auto numStates = (size_t) HostRateSteps::numStates;
constexpr size_t lastLowPass = numStates - 2;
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

void storeColumn (const States& s, HostRateSteps::Column& column) noexcept
{
    for (size_t r = 0; r < numStates; ++r)
        column[r] = (float) s[r];
}

//==============================================================================
using namespace StereoLanes;

/** The eight states of both channels: states 0-3 and 4-7. */
template <typename V>
struct Packed
{
    V low, high;

    VELLIX_KERNEL_INLINE Packed operator+ (const Packed& other) const noexcept { return { low + other.low, high + other.high }; }
    VELLIX_KERNEL_INLINE Packed operator* (V x) const noexcept { return { low * x, high * x }; }
};

template <typename V>
using Spread = std::array<V, numStates>;

template <typename V>
VELLIX_KERNEL_INLINE Spread<V> spreadStates (const Packed<V>& s) noexcept
{
    return { spread<0> (s.low), spread<1> (s.low), spread<2> (s.low), spread<3> (s.low),
             spread<0> (s.high), spread<1> (s.high), spread<2> (s.high), spread<3> (s.high) };
}

/** A column per state, of the rows 0-3 (or of four outputs). */
template <typename V>
using Columns = std::array<V, numStates>;

/** The sum over the eight states, as a tree so that the recursion waits on three additions. */
template <typename V>
VELLIX_KERNEL_INLINE V product (const Columns<V>& column, const Spread<V>& state) noexcept
{
    return ((column[0] * state[0] + column[1] * state[1]) + (column[2] * state[2] + column[3] * state[3]))
        + ((column[4] * state[4] + column[5] * state[5]) + (column[6] * state[6] + column[7] * state[7]));
}

/** Two channels' matrices (rows 0-3 and 4-7 of each column). */
template <typename V>
struct Matrix
{
    template <typename Source>
    VELLIX_KERNEL_INLINE Matrix (const Source& first, const Source& second) noexcept
    {
        for (size_t i = 0; i < numStates; ++i)
        {
            low[i] = halves<V> (first[i].data(), second[i].data());
            high[i] = halves<V> (first[i].data() + 4, second[i].data() + 4);
        }
    }

    VELLIX_KERNEL_INLINE Packed<V> operator* (const Spread<V>& s) const noexcept { return { product (low, s), product (high, s) }; }

    Columns<V> low, high;
};

template <typename V>
VELLIX_KERNEL_INLINE Packed<V> inputColumn (const HostRateSteps::Column& first, const HostRateSteps::Column& second) noexcept
{
    return { halves<V> (first.data(), second.data()), halves<V> (first.data() + 4, second.data() + 4) };
}

using PackedStates = std::array<HostRateSteps::Column, 2>;

template <typename V>
VELLIX_KERNEL_INLINE Packed<V> load (const PackedStates& states) noexcept
{
    return inputColumn<V> (states[0], states[1]);
}

template <typename V>
VELLIX_KERNEL_INLINE void store (const Packed<V>& s, PackedStates& states) noexcept
{
    storeHalves (flushed (s.low), states[0].data(), states[1].data());
    storeHalves (flushed (s.high), states[0].data() + 4, states[1].data() + 4);
}

/** Each input sample (times the gain) steps the states once; its four outputs come from
    there, and three more steps without input reach the next sample. */
template <typename V>
VELLIX_KERNEL_INLINE void upsampleKernel (const HostRateSteps& first, const HostRateSteps& second, PackedStates& states,
                                          const std::array<const float*, 2>& input, int numInput, float gain,
                                          const std::array<float*, 2>& output) noexcept
{
    const Matrix<V> four (first.four, second.four);
    const auto fromInput = inputColumn<V> (first.inputs[3], second.inputs[3]);
    Columns<V> out;

    for (size_t i = 0; i < numStates; ++i)
        out[i] = halves<V> (first.outputs[i].data(), second.outputs[i].data());

    auto s = Matrix<V> (first.one, second.one) * spreadStates (load<V> (states)) + fromInput * pairOfScalars<V> (gain * input[0][0], gain * input[1][0]);

    for (int k = 0;; ++k)
    {
        const auto spreadOut = spreadStates (s);
        storeHalves (product (out, spreadOut), output[0] + 4 * k, output[1] + 4 * k);

        if (k + 1 == numInput)
            break;

        s = four * spreadOut + fromInput * pairOfScalars<V> (gain * input[0][k + 1], gain * input[1][k + 1]);
    }

    store (Matrix<V> (first.three, second.three) * spreadStates (s), states);
}

/** The first input sample steps the states once for the first output; each further output
    takes four more steps, and the last three samples step the states to the run's end. */
template <typename V>
VELLIX_KERNEL_INLINE void downsampleKernel (const HostRateSteps& first, const HostRateSteps& second, PackedStates& states,
                                            const std::array<const float*, 2>& input, int numOutput,
                                            const std::array<float*, 2>& output) noexcept
{
    const Matrix<V> four (first.four, second.four);
    std::array<Packed<V>, 4> fromInput;

    for (size_t j = 0; j < 4; ++j)
        fromInput[j] = inputColumn<V> (first.inputs[j], second.inputs[j]);

    auto s = Matrix<V> (first.one, second.one) * spreadStates (load<V> (states)) + fromInput[3] * pairOfScalars<V> (input[0][0], input[1][0]);
    output[0][0] = lane<lastLowPass - 4> (s.high, 0);
    output[1][0] = lane<lastLowPass - 4> (s.high, 1);

    for (int k = 1; k < numOutput; ++k)
    {
        // The four inputs of both channels in one load each, spread per sample.
        const auto u = halves<V> (input[0] + 4 * k - 3, input[1] + 4 * k - 3);
        const auto fromInputs = (fromInput[0] * spread<0> (u) + fromInput[1] * spread<1> (u))
            + (fromInput[2] * spread<2> (u) + fromInput[3] * spread<3> (u));
        s = four * spreadStates (s) + fromInputs;
        output[0][k] = lane<lastLowPass - 4> (s.high, 0);
        output[1][k] = lane<lastLowPass - 4> (s.high, 1);
    }

    // The last three inputs: the four ending with them, the first of which is already taken.
    const auto u = halves<V> (input[0] + 4 * numOutput - 4, input[1] + 4 * numOutput - 4);
    const auto fromInputs = (fromInput[1] * spread<1> (u) + fromInput[2] * spread<2> (u)) + fromInput[3] * spread<3> (u);
    store (Matrix<V> (first.three, second.three) * spreadStates (s) + fromInputs, states);
}

using UpsampleKernel = void (*) (const HostRateSteps&, const HostRateSteps&, PackedStates&, const std::array<const float*, 2>&,
                                 int, float, const std::array<float*, 2>&) noexcept;
using DownsampleKernel = void (*) (const HostRateSteps&, const HostRateSteps&, PackedStates&, const std::array<const float*, 2>&,
                                   int, const std::array<float*, 2>&) noexcept;

__attribute__ ((target ("avx2"))) void upsampleEightWide (const HostRateSteps& a, const HostRateSteps& b, PackedStates& s,
                                                          const std::array<const float*, 2>& in, int n, float g,
                                                          const std::array<float*, 2>& out) noexcept
{
    upsampleKernel<Eight> (a, b, s, in, n, g, out);
}

void upsampleFourWide (const HostRateSteps& a, const HostRateSteps& b, PackedStates& s, const std::array<const float*, 2>& in,
                       int n, float g, const std::array<float*, 2>& out) noexcept
{
    upsampleKernel<FourPair> (a, b, s, in, n, g, out);
}

__attribute__ ((target ("avx2"))) void downsampleEightWide (const HostRateSteps& a, const HostRateSteps& b, PackedStates& s,
                                                            const std::array<const float*, 2>& in, int n,
                                                            const std::array<float*, 2>& out) noexcept
{
    downsampleKernel<Eight> (a, b, s, in, n, out);
}

void downsampleFourWide (const HostRateSteps& a, const HostRateSteps& b, PackedStates& s, const std::array<const float*, 2>& in,
                         int n, const std::array<float*, 2>& out) noexcept
{
    downsampleKernel<FourPair> (a, b, s, in, n, out);
}

// Picked once: eight lanes where the processor has them.
const bool hasEightLanes = vellix::avx2KernelsEnabled();

const UpsampleKernel upsampleInSteps = hasEightLanes ? upsampleEightWide : upsampleFourWide;
const DownsampleKernel downsampleInSteps = hasEightLanes ? downsampleEightWide : downsampleFourWide;

void pack (const DistortionOversampler::Filter& filter, HostRateSteps::Column& states) noexcept
{
    for (size_t s = 0; s < (size_t) DistortionOversampler::numStages; ++s)
    {
        states[2 * s] = filter.lowPass[s];
        states[2 * s + 1] = filter.bandPass[s];
    }
}

void unpack (const HostRateSteps::Column& states, DistortionOversampler::Filter& filter) noexcept
{
    for (size_t s = 0; s < (size_t) DistortionOversampler::numStages; ++s)
    {
        filter.lowPass[s] = states[2 * s];
        filter.bandPass[s] = states[2 * s + 1];
    }
}

/** One channel (both entries the same oversampler) or two, through the host-rate steps. */
template <typename Kernel>
void inHostSteps (const std::array<DistortionOversampler*, 2>& pair, DistortionOversampler::Filter DistortionOversampler::*filter,
                  HostRateSteps DistortionOversampler::*steps, Kernel&& kernel) noexcept
{
    PackedStates states;

    for (size_t c = 0; c < 2; ++c)
        pack (pair[c]->*filter, states[c]);

    kernel (pair[0]->*steps, pair[1]->*steps, states);

    for (size_t c = 0; c < 2; ++c)
        unpack (states[c], pair[c]->*filter);
}
} // namespace

void DistortionOversampler::HostRateSteps::design (const Filter& filter) noexcept
{
    for (size_t i = 0; i < numStates; ++i)
    {
        States unit {};
        unit[i] = 1.0;

        storeColumn (stepRepeatedly (filter, unit, 1), one[i]);
        storeColumn (stepRepeatedly (filter, unit, 3), three[i]);
        storeColumn (stepRepeatedly (filter, unit, 4), four[i]);

        for (int j = 0; j < 4; ++j)
            outputs[i][(size_t) j] = (float) stepRepeatedly (filter, unit, j)[lastLowPass];
    }

    for (int j = 0; j < 4; ++j)
        storeColumn (stepRepeatedly (filter, stepOnce (filter, {}, 1.0), 3 - j), inputs[(size_t) j]);
}

//==============================================================================
namespace
{
void upsampleInHostSteps (const std::array<DistortionOversampler*, 2>& pair, const std::array<const float*, 2>& input, int numInput,
                          const std::array<float*, 2>& output) noexcept
{
    const auto gain = (float) pair[0]->getFactor();
    inHostSteps (pair, &DistortionOversampler::up, &DistortionOversampler::upSteps, [&] (const auto& first, const auto& second, auto& states)
                 { upsampleInSteps (first, second, states, input, numInput, gain, output); });
}

void downsampleInHostSteps (const std::array<DistortionOversampler*, 2>& pair, const std::array<const float*, 2>& oversampled,
                            int numOversampled, const std::array<float*, 2>& output) noexcept
{
    inHostSteps (pair, &DistortionOversampler::down, &DistortionOversampler::downSteps, [&] (const auto& first, const auto& second, auto& states)
                 { downsampleInSteps (first, second, states, oversampled, numOversampled / 4, output); });
}
} // namespace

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
