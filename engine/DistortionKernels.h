#pragma once

#include "engine/DistortionOversampler.h"
#include "engine/StereoLanes.h"

#include <array>

/** The oversamplers' host-rate steps as kernels of both channels, inlined into the functions
    that run them (built once for eight lanes and once portably). The distortion runs them
    on their own, or with the emphasis filters in the same loop: the recursions then overlap
    instead of waiting one after the other, and every value is computed as it is alone. */
namespace DistortionKernels
{
using namespace StereoLanes;
using HostRateSteps = DistortionOversampler::HostRateSteps;
constexpr auto numStates = (size_t) HostRateSteps::numStates;
constexpr size_t lastLowPass = numStates - 2;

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

/** The eight states of each channel's filter, ordered lowPass[0], bandPass[0], lowPass[1], ... */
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

inline void pack (const DistortionOversampler::Filter& filter, HostRateSteps::Column& states) noexcept
{
    for (size_t s = 0; s < (size_t) DistortionOversampler::numStages; ++s)
    {
        states[2 * s] = filter.lowPass[s];
        states[2 * s + 1] = filter.bandPass[s];
    }
}

inline void unpack (const HostRateSteps::Column& states, DistortionOversampler::Filter& filter) noexcept
{
    for (size_t s = 0; s < (size_t) DistortionOversampler::numStages; ++s)
    {
        filter.lowPass[s] = states[2 * s];
        filter.bandPass[s] = states[2 * s + 1];
    }
}

/** Each input sample (times the gain) steps the states once; its four outputs come from
    there, and three more steps without input reach the next sample. The four outputs of
    input k (both channels, as a group) go to sink (k, group). */
template <typename V, typename Sink>
VELLIX_KERNEL_INLINE void upsampleKernel (const HostRateSteps& first, const HostRateSteps& second, PackedStates& states,
                                          const std::array<const float*, 2>& input, int numInput, float gain, Sink& sink) noexcept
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
        sink (k, product (out, spreadOut));

        if (k + 1 == numInput)
            break;

        s = four * spreadOut + fromInput * pairOfScalars<V> (gain * input[0][k + 1], gain * input[1][k + 1]);
    }

    store (Matrix<V> (first.three, second.three) * spreadStates (s), states);
}

/** The first input sample steps the states once for the first output; each further output
    takes four more steps, and the last three samples step the states to the run's end.
    source (k) gives the oversampled group k (four samples of both channels), once each, in
    order. */
template <typename V, typename Source>
VELLIX_KERNEL_INLINE void downsampleKernel (const HostRateSteps& first, const HostRateSteps& second, PackedStates& states,
                                            Source& source, int numOutput, const std::array<float*, 2>& output) noexcept
{
    const Matrix<V> four (first.four, second.four);
    std::array<Packed<V>, 4> fromInput;

    for (size_t j = 0; j < 4; ++j)
        fromInput[j] = inputColumn<V> (first.inputs[j], second.inputs[j]);

    auto previous = source (0);
    auto s = Matrix<V> (first.one, second.one) * spreadStates (load<V> (states)) + fromInput[3] * spread<0> (previous);
    output[0][0] = lane<lastLowPass - 4> (s.high, 0);
    output[1][0] = lane<lastLowPass - 4> (s.high, 1);

    for (int k = 1; k < numOutput; ++k)
    {
        // The four inputs 4k - 3 ... 4k: the last three of the previous group and the first
        // of this one, spread per sample.
        const auto group = source (k);
        const auto fromInputs = (fromInput[0] * spread<1> (previous) + fromInput[1] * spread<2> (previous))
            + (fromInput[2] * spread<3> (previous) + fromInput[3] * spread<0> (group));
        s = four * spreadStates (s) + fromInputs;
        output[0][k] = lane<lastLowPass - 4> (s.high, 0);
        output[1][k] = lane<lastLowPass - 4> (s.high, 1);
        previous = group;
    }

    // The last three inputs: the four ending with them, the first of which is already taken.
    const auto fromInputs = (fromInput[1] * spread<1> (previous) + fromInput[2] * spread<2> (previous)) + fromInput[3] * spread<3> (previous);
    store (Matrix<V> (first.three, second.three) * spreadStates (s) + fromInputs, states);
}

/** Runs kernel (steps of the first, steps of the second, packed states) on one channel's
    filter (both entries the same oversampler) or two, filter and steps being the up or
    down pair. */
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
} // namespace DistortionKernels
