/*
 * The oversampler's anti-aliasing filters: a cascade of state-variable stages, each folded into
 * one linear step of its low-pass and band-pass states, whose coefficients setCoefficients derives
 * from one sample's passes. Upsampling zero-stuffs and then filters; downsampling filters and then
 * keeps every factor-th sample. When usesHostRateSteps holds, both directions instead run matrices
 * precomputed by HostRateSteps::design, which advance all eight states by one, three or four
 * oversampled steps at once, through a kernel picked once for eight or four lanes. prepare sets
 * the coefficients and must precede processing so that the matrices match them.
 */
#include "engine/DistortionOversampler.h"
#include "engine/CpuFeatures.h"

#include "engine/DistortionKernels.h"

#include <cmath>
#include <cstring>

namespace
{
// Residues this small only prolong a tail nobody hears; flushing them keeps the
// recursive states out of the slow subnormal range.
inline float flushTiny (float x) noexcept
{
    // Magnitudes under 1e-20 become zero, so a state of 3e-21 is stored as 0 while 2e-20 is kept.
    return std::abs (x) < 1.0e-20f ? 0.0f : x;
}

/** One stage on one sample in its folded form: returns its low-pass output and stores its
    states (flushed) back. T is a float, or a vector of one float per channel. */
template <typename T, typename Flush>
inline T runStage (T x, T& lowPass, T& bandPass, T fromLow0, T fromLow1, T fromBand0, T fromBand1, T fromInput0, T fromInput1,
                   Flush flush) noexcept
{
    // The grouping of these additions is the same here, in stepOnce and in both block loops, so a
    // vector lane gives the same result as the scalar filter.
    const auto l = (fromLow0 * lowPass + fromInput0 * x) + fromBand0 * bandPass;
    const auto b = (fromLow1 * lowPass + fromInput1 * x) + fromBand1 * bandPass;
    // The states are stored flushed, but the unflushed l is returned and feeds the next stage.
    lowPass = flush (l);
    bandPass = flush (b);
    return l;
}
} // namespace

double DistortionOversampler::cornerFor (double sampleRate) noexcept
{
    constexpr double fullCornerRate = 44100.0;
    // Below 44.1 kHz the corner scales with the rate; at 22050 Hz it is half of cornerHz.
    return sampleRate >= fullCornerRate ? (double) cornerHz : (double) cornerHz * (sampleRate / fullCornerRate);
}

void DistortionOversampler::Filter::setCoefficients (int factor, double sampleRate) noexcept
{
    // The filter makes two passes per oversampled sample, so the angle uses twice the oversampled
    // rate: with factor 4 at 44100 Hz, w is pi over 352800 and f is 2 sin(corner times w).
    w = (float) ((3.14159265358979323846 / 2.0) / ((double) factor * sampleRate));
    f = (float) (2.0 * std::sin (cornerFor (sampleRate) * (double) w));

    // The state-variable passes of one sample, run on each unit state and input: the
    // columns of the folded step.
    const auto passes = [g = (double) f] (double l, double b, double x)
    {
        // A low-pass and band-pass update, repeated after the high-pass is formed; the returned h
        // is the second pass's high-pass.
        l = l + g * b;
        b = b + g * (x - l - b);
        l = l + g * b;
        const auto h = x - l - b;
        b = b + g * h;
        return std::array<double, 3> { l, b, h };
    };

    // The passes are linear in state and input, so feeding unit values yields the columns: a new
    // low-pass is fromLow[0] l + fromBand[0] b + fromInput[0] x, and entry 2 gives the high-pass.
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
        // The high-pass comes from the stage's states before runStage updates them, with the same
        // input x.
        highPass[s] = fromLow[2] * lowPass[s] + fromBand[2] * bandPass[s] + fromInput[2] * x;
        // Each stage's low-pass output becomes the next stage's input.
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
        // The factor as gain restores the level spread over the zeros: with factor 4, an input of
        // 0.5 becomes 2.0, 0, 0, 0.
        output[k * factor] = gain * input[k];

        for (int j = 1; j < factor; ++j)
            output[k * factor + j] = 0.0f;
    }
}

void decimate (const float* oversampled, int numOversampled, int factor, float* output) noexcept
{
    // Keeps indices 0, factor, 2 factor and so on; 10 samples at factor 4 give indices 0, 4 and 8,
    // three outputs.
    for (int i = 0, k = 0; i < numOversampled; i += factor, ++k)
        output[k] = oversampled[i];
}
} // namespace

void DistortionOversampler::Filter::processBlock (float* data, int numSamples) noexcept
{
    // Zero samples must return here, as the last-sample step below indexes numSamples - 1.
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

    // The states are written back before this call so that processSample continues from them,
    // flushes them and updates the high-pass states.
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

    // Only the first two lanes carry channels; the other two stay zero.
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

    // As in processBlock, each channel's last sample goes through its own processSample after the
    // lane states are written back.
    firstData[numSamples - 1] = first.processSample (firstData[numSamples - 1]);
    secondData[numSamples - 1] = second.processSample (secondData[numSamples - 1]);
}

DistortionOversampler::DistortionOversampler() noexcept
{
    // Only the coefficients are set here; the host-rate matrices are designed in prepare.
    up.setCoefficients (factor, 44100.0);
    down.setCoefficients (factor, 44100.0);
}

void DistortionOversampler::prepare (int newFactor, double sampleRate) noexcept
{
    // A factor of zero or below falls back to 1.
    factor = newFactor > 0 ? newFactor : 1;
    up.setCoefficients (factor, sampleRate);
    down.setCoefficients (factor, sampleRate);
    up.clear();
    down.clear();
    // The matrices are designed from the coefficients just set, so they must follow
    // setCoefficients.
    upSteps.design (up);
    downSteps.design (down);
}

//==============================================================================
namespace
{
using namespace DistortionKernels;
using States = std::array<double, numStates>;

/** One oversampled step of a filter in double precision, with its own (float) coefficients. */
States stepOnce (const DistortionOversampler::Filter& filter, States s, double x) noexcept
{
    // The same folded step as runStage, in double precision and without flushing; used only to
    // design the matrices.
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
    // A count of zero returns s unchanged, which design uses for the first of the four outputs.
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
/** The oversampled groups written out, or read in, as they are. */
template <typename V>
struct StoreGroups
{
    // Group k is samples 4k to 4k + 3 of each channel.
    VELLIX_KERNEL_INLINE void operator() (int k, V group) const noexcept { storeHalves (group, output[0] + 4 * k, output[1] + 4 * k); }

    const std::array<float*, 2>& output;
};

template <typename V>
struct LoadGroups
{
    VELLIX_KERNEL_INLINE V operator() (int k) const noexcept { return halves<V> (input[0] + 4 * k, input[1] + 4 * k); }

    const std::array<const float*, 2>& input;
};

using UpsampleKernel = void (*) (const HostRateSteps&, const HostRateSteps&, PackedStates&, const std::array<const float*, 2>&,
                                 int, float, const std::array<float*, 2>&) noexcept;
using DownsampleKernel = void (*) (const HostRateSteps&, const HostRateSteps&, PackedStates&, const std::array<const float*, 2>&,
                                   int, const std::array<float*, 2>&) noexcept;

__attribute__ ((target ("avx2"))) void upsampleEightWide (const HostRateSteps& a, const HostRateSteps& b, PackedStates& s,
                                                          const std::array<const float*, 2>& in, int n, float g,
                                                          const std::array<float*, 2>& out) noexcept
{
    StoreGroups<Eight> sink { out };
    upsampleKernel<Eight> (a, b, s, in, n, g, sink);
}

void upsampleFourWide (const HostRateSteps& a, const HostRateSteps& b, PackedStates& s, const std::array<const float*, 2>& in,
                       int n, float g, const std::array<float*, 2>& out) noexcept
{
    StoreGroups<FourPair> sink { out };
    upsampleKernel<FourPair> (a, b, s, in, n, g, sink);
}

__attribute__ ((target ("avx2"))) void downsampleEightWide (const HostRateSteps& a, const HostRateSteps& b, PackedStates& s,
                                                            const std::array<const float*, 2>& in, int n,
                                                            const std::array<float*, 2>& out) noexcept
{
    LoadGroups<Eight> source { in };
    downsampleKernel<Eight> (a, b, s, source, n, out);
}

void downsampleFourWide (const HostRateSteps& a, const HostRateSteps& b, PackedStates& s, const std::array<const float*, 2>& in,
                         int n, const std::array<float*, 2>& out) noexcept
{
    LoadGroups<FourPair> source { in };
    downsampleKernel<FourPair> (a, b, s, source, n, out);
}

// Picked once: eight lanes where the processor has them.
const bool hasEightLanes = vellix::avx2KernelsEnabled();

// The pointers are fixed when the translation unit is initialised, so every call after that uses
// the same kernel.
const UpsampleKernel upsampleInSteps = hasEightLanes ? upsampleEightWide : upsampleFourWide;
const DownsampleKernel downsampleInSteps = hasEightLanes ? downsampleEightWide : downsampleFourWide;

} // namespace

void DistortionOversampler::HostRateSteps::design (const Filter& filter) noexcept
{
    // Column i of one, three and four is where unit state i goes after that many steps without
    // input; outputs[i][j] is the last low-pass state after j such steps, so one state vector
    // yields four oversampled outputs.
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
    // The same gain zeroStuff applies, from the first oversampler's factor.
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
        // One channel runs as both lanes of the pair kernel; both lanes compute the same values
        // and unpack writes the same states twice.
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

    // The step path needs whole groups of four; other lengths run sample by sample and are then
    // decimated.
    if (usesHostRateSteps() && numOversampled % 4 == 0)
    {
        downsampleInHostSteps ({ this, this }, { oversampled, oversampled }, numOversampled, { output, output });
        return;
    }

    // Filtering happens in place, so the caller's oversampled buffer is overwritten before
    // decimation reads it.
    down.processBlock (oversampled, numOversampled);
    decimate (oversampled, numOversampled, factor, output);
}

void DistortionOversampler::upsamplePair (std::array<DistortionOversampler, 2>& pair, const std::array<const float*, 2>& input, int numInput, const std::array<float*, 2>& output) noexcept
{
    if (numInput <= 0)
        return;

    // Both oversamplers must take the step path; otherwise both channels take the lane-pair
    // filter.
    if (pair[0].usesHostRateSteps() && pair[1].usesHostRateSteps())
    {
        upsampleInHostSteps ({ &pair[0], &pair[1] }, input, numInput, output);
        return;
    }

    for (size_t c = 0; c < 2; ++c)
        zeroStuff (input[c], numInput, pair[c].factor, output[c]);

    // The filtered length takes the first oversampler's factor for both channels.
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

    // Both channels are filtered in place before each is decimated with its own factor.
    Filter::processBlockPair (pair[0].down, oversampled[0], pair[1].down, oversampled[1], numOversampled);

    for (size_t c = 0; c < 2; ++c)
        decimate (oversampled[c], numOversampled, pair[c].factor, output[c]);
}
