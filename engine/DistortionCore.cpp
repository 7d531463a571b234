#include "engine/DistortionCore.h"
#include "engine/CpuFeatures.h"
#include "engine/DistortionKernels.h"

#include <cmath>
#include <cstdint>
#include <cstring>

DistortionCore::DistortionCore()
{
    for (auto& copy : inputCopies)
        copy.assign ((size_t) inputCopySize, 0.0f);

    for (auto& oversampled : oversampledBuffers)
        oversampled.assign ((size_t) oversampledSize, 0.0f);
}

void DistortionCore::prepare (double newSampleRate)
{
    driveRamp.setRate ((float) newSampleRate);
    sampleRate = newSampleRate;

    for (auto& oversampler : oversamplers)
        oversampler.prepare (oversamplingFactor, newSampleRate);

    for (auto& copy : inputCopies)
        std::fill (copy.begin(), copy.end(), 0.0f);

    for (auto& oversampled : oversampledBuffers)
        std::fill (oversampled.begin(), oversampled.end(), 0.0f);

    lowShelfEmphasis.prepareToPlay (newSampleRate, 0);
    lowShelfEmphasis.setPreFrequency (100.0f);
    lowShelfEmphasis.setPostFrequency (300.0f);
    lowShelfEmphasis.setPreGain (6.0f);
    lowShelfEmphasis.setPostGain (7.5f);

    highShelfEmphasis.prepareToPlay (newSampleRate, 0);

    for (auto& filter : toneFilters)
        filter.s = 0.0f;
}

void DistortionCore::setTone (float t) noexcept
{
    const auto a = 0.056f * t;

    highShelfEmphasis.setPreFrequency (4000.0f * a + 1000.0f);
    highShelfEmphasis.setPostFrequency (4000.0f * a + 1200.0f);
    highShelfEmphasis.setPreGain (12.0f * a + 18.0f);
    highShelfEmphasis.setPostGain (12.0f * a + 19.5f);

    toneCutoff = 150.0f + 39700.0f * a;

    // Bilinear first-order low-pass, designed for the host rate although it runs on the
    // oversampled signal: its corner therefore sits at four times the nominal value. At the
    // host's Nyquist frequency the design would turn unstable.
    const auto corner = std::min ((double) toneCutoff, ZD_PreEmphasis::maxRelativeCorner * sampleRate);
    const auto n = std::tan (juce::MathConstants<double>::pi * corner / sampleRate);
    const auto a0 = n + 1.0;
    const std::array<float, 3> normalised { (float) (n / a0), (float) (n / a0), (float) ((n - 1.0) / a0) };

    for (auto& filter : toneFilters)
        filter.c = normalised;
}

void DistortionCore::setGain (float v) noexcept
{
    driveRamp.setTarget (0.2f * v);
}

void DistortionCore::process (juce::AudioBuffer<float>& buffer, int start, int n, bool isOn) noexcept
{
    // The drive array bounds one pass at 64 host samples; longer sub-blocks are cut up
    // rather than overrunning it.
    do
    {
        const auto chunk = std::min (n, maxChunkLength);
        processChunk (buffer, start, chunk, isOn);
        start += chunk;
        n -= chunk;
    } while (n > 0);
}

void DistortionCore::processChunk (juce::AudioBuffer<float>& buffer, int start, int n, bool isOn) noexcept
{
    const auto oldDrive = driveRamp.current;
    driveRamp.advance (n);

    const auto numChannels = std::min (buffer.getNumChannels(), 2);

    auto isAudible = [&]
    {
        if (numChannels == 0 || n <= 0 || buffer.hasBeenCleared())
            return false;

        // The usual answer first, without the sums' chain of additions: a channel's RMS is at
        // least that of its loudest sample alone (every rounded step below grows with its
        // operands), so one loud enough settles it. A channel holding an infinity or a NaN
        // takes the sums.
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* data = buffer.getReadPointer (ch, start);
            std::uint32_t peakBits = 0;

            for (int i = 0; i < n; ++i)
            {
                std::uint32_t bits;
                std::memcpy (&bits, data + i, sizeof (bits));
                peakBits = std::max (peakBits, bits & 0x7fffffffu);
            }

            if (peakBits >= 0x7f800000u)
                break;

            float peak;
            std::memcpy (&peak, &peakBits, sizeof (peak));

            if (std::sqrt ((double) peak * (double) peak / n) > (double) silenceThreshold)
                return true;
        }

        double summedRms = 0.0;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* data = buffer.getReadPointer (ch, start);
            double sum = 0.0;

            for (int i = 0; i < n; ++i)
                sum += (double) data[i] * (double) data[i];

            summedRms += std::sqrt (sum / n);
        }

        return summedRms > (double) silenceThreshold;
    };

    if (! isOn || ! isAudible())
    {
        previousOn = isOn;
        return;
    }

    const auto factor = oversamplers[0].getFactor();
    oversampledLength = factor * n;
    const auto length = oversampledLength;

    // A stage just switched on starts its drive from 0 instead of from where the ramp was.
    const auto startDrive = previousOn == isOn ? oldDrive : 0.0;
    const auto endDrive = driveRamp.current;

    if (startDrive == endDrive)
        std::fill (driveArray.begin(), driveArray.begin() + length, (float) endDrive);
    else
        for (int i = 0; i < length; ++i)
            driveArray[(size_t) i] = (float) (startDrive + i * (endDrive - startDrive) / length);

    std::array<float*, 2> io {}, os {};
    std::array<const float*, 2> input {};

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto c = (size_t) ch;
        io[c] = buffer.getWritePointer (ch, start);
        os[c] = oversampledBuffers[c].data();
        std::copy (io[c], io[c] + n, inputCopies[c].data());
        input[c] = inputCopies[c].data();
    }

    upsample (input, n, os, numChannels);
    shape (os, length, numChannels);
    downsample (os, length, io, numChannels);

    buffer.setNotClear();

    if (isOn != previousOn)
    {
        const auto fadeLength = std::min (maxFadeInLength, n);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* io = buffer.getWritePointer (ch, start);

            for (int k = 0; k < fadeLength; ++k)
                io[k] *= (float) k / (float) fadeLength;
        }
    }

    previousOn = isOn;
}

namespace
{
// Offsets and filter states of settled emphasis filters are snapped once per run, as the
// block form of a filter does.
inline float snapTone (float x) noexcept
{
    return (x < -1.0e-8f || x > 1.0e-8f) ? x : 0.0f;
}

// The two channels' settled tone filters as two lanes of one vector (a mono run mirrors its
// channel into the second lane). The state update is rewritten so that the state waits on
// one multiply and one subtraction of the previous state instead of the output's chain:
// the same filter, its results differing from the direct form's by rounding only.
using Lanes = float __attribute__ ((vector_size (16)));

struct ToneLanes
{
    ToneLanes() noexcept = default;

    ToneLanes (const DistortionCore::ToneFilter& left, const DistortionCore::ToneFilter& right) noexcept
    {
        // y = c0 x + s; s' = c1 x - c2 y = (c1 - c2 c0) x - c2 s.
        const auto d = [] (const DistortionCore::ToneFilter& f)
        { return (float) ((double) f.c[1] - (double) f.c[2] * (double) f.c[0]); };

        c0 = Lanes { left.c[0], right.c[0], 0.0f, 0.0f };
        c2 = Lanes { left.c[2], right.c[2], 0.0f, 0.0f };
        d1 = Lanes { d (left), d (right), 0.0f, 0.0f };
        s = Lanes { left.s, right.s, 0.0f, 0.0f };
    }

    VELLIX_KERNEL_INLINE Lanes processSample (Lanes x) noexcept
    {
        const auto y = x * c0 + s;
        s = x * d1 - c2 * s;
        return y;
    }

    Lanes c0 {}, c2 {}, d1 {}, s {};
};
} // namespace

//==============================================================================
namespace
{
using Steps = DistortionCore::EmphasisSteps;

/** The emphasis side's four states: the low shelf's two, then the high shelf's two. */
using EmphasisStates = std::array<double, 4>;

/** One sample through a side in double precision, in the arithmetic of the settled filters:
    y = c0 x + s1, s1' = (c1 - c3 c0) x + s2 - c3 s1, s2' = (c2 - c4 c0) x - c4 s1. The
    offsets count as an input of their own (offsetScale 1, or 0 to leave them out). */
struct EmphasisSide
{
    std::array<double, 5> low, high;
    double lowOffset, highOffset;

    double step (EmphasisStates& s, double x, double offsetScale) const noexcept
    {
        const auto biquad = [] (const std::array<double, 5>& c, double& s1, double& s2, double in)
        {
            const auto y = c[0] * in + s1;
            const auto next1 = (in * (c[1] - c[3] * c[0]) + s2) - c[3] * s1;
            s2 = in * (c[2] - c[4] * c[0]) - c[4] * s1;
            s1 = next1;
            return y;
        };

        const auto u = biquad (low, s[0], s[1], x) + offsetScale * lowOffset;
        return biquad (high, s[2], s[3], u) + offsetScale * highOffset;
    }

    /** Four samples from these states and inputs: the outputs, and the states left in s. */
    std::array<double, 4> run (EmphasisStates& s, const std::array<double, 4>& x, double offsetScale) const noexcept
    {
        std::array<double, 4> out;

        for (size_t j = 0; j < 4; ++j)
            out[j] = step (s, x[j], offsetScale);

        return out;
    }
};

/** Four outputs or four states as a column. */
void store (const std::array<double, 4>& values, Steps::Column& column) noexcept
{
    for (size_t j = 0; j < 4; ++j)
        column[j] = (float) values[j];
}

} // namespace

void DistortionCore::EmphasisSteps::update (const ZD_PreEmphasis::Biquad& low, float lowOffset, const ZD_PreEmphasis::Biquad& high,
                                            float highOffset) noexcept
{
    const std::array<float, 12> filters { low.c[0], low.c[1], low.c[2], low.c[3], low.c[4], lowOffset,
                                          high.c[0], high.c[1], high.c[2], high.c[3], high.c[4], highOffset };

    if (designed && filters == designedFor)
        return;

    designedFor = filters;
    designed = true;

    EmphasisSide side {};

    for (size_t k = 0; k < 5; ++k)
    {
        side.low[k] = (double) low.c[k];
        side.high[k] = (double) high.c[k];
    }

    side.lowOffset = (double) lowOffset;
    side.highOffset = (double) highOffset;

    for (size_t i = 0; i < 4; ++i)
    {
        EmphasisStates unit {};
        unit[i] = 1.0;
        store (side.run (unit, {}, 0.0), stateToOutput[i]);
        unit[i] -= 1.0; // the change of the states, which keeps the precision of a slow filter
        store (unit, stateToState[i]);

        EmphasisStates none {};
        std::array<double, 4> impulse {};
        impulse[i] = 1.0;
        store (side.run (none, impulse, 0.0), inputToOutput[i]);
        store (none, inputToState[i]);
    }

    EmphasisStates none {};
    store (side.run (none, {}, 1.0), offsetToOutput);
    store (none, offsetToState);
}

namespace
{
using namespace DistortionKernels;

template <typename V>
struct EmphasisMatrix
{
    VELLIX_KERNEL_INLINE EmphasisMatrix (const std::array<Steps::Column, 4>& first, const std::array<Steps::Column, 4>& second) noexcept
    {
        for (size_t i = 0; i < 4; ++i)
            columns[i] = halves<V> (first[i].data(), second[i].data());
    }

    /** The sum over the four spread values, as a tree. */
    VELLIX_KERNEL_INLINE V operator* (const std::array<V, 4>& spreadValues) const noexcept
    {
        return (columns[0] * spreadValues[0] + columns[1] * spreadValues[1]) + (columns[2] * spreadValues[2] + columns[3] * spreadValues[3]);
    }

    std::array<V, 4> columns;
};

template <typename V>
VELLIX_KERNEL_INLINE std::array<V, 4> spreadAll (V v) noexcept
{
    return { spread<0> (v), spread<1> (v), spread<2> (v), spread<3> (v) };
}

/** A settled emphasis side's steps and states of both channels, and with it (post side)
    the tone filters. */
struct EmphasisJob
{
    const Steps& first;
    const Steps& second;
    std::array<Steps::Column, 2>& states;
    ToneLanes* tone;
};

/** An emphasis side over a run, group by group: from the states and a group of four
    inputs of both channels, the four outputs; the states move four samples on. */
template <typename V>
struct EmphasisRun
{
    VELLIX_KERNEL_INLINE explicit EmphasisRun (const EmphasisJob& job) noexcept
        : stateToState (job.first.stateToState, job.second.stateToState)
        , inputToState (job.first.inputToState, job.second.inputToState)
        , stateToOutput (job.first.stateToOutput, job.second.stateToOutput)
        , inputToOutput (job.first.inputToOutput, job.second.inputToOutput)
        , offsetToState (halves<V> (job.first.offsetToState.data(), job.second.offsetToState.data()))
        , offsetToOutput (halves<V> (job.first.offsetToOutput.data(), job.second.offsetToOutput.data()))
        , s (halves<V> (job.states[0].data(), job.states[1].data()))
    {
    }

    VELLIX_KERNEL_INLINE V operator() (V input) noexcept
    {
        const auto spreadStates = spreadAll (s);
        const auto spreadInputs = spreadAll (input);
        const auto out = (stateToOutput * spreadStates + inputToOutput * spreadInputs) + offsetToOutput;
        s = s + ((stateToState * spreadStates + inputToState * spreadInputs) + offsetToState);
        return out;
    }

    VELLIX_KERNEL_INLINE void save (const EmphasisJob& job) const noexcept { storeHalves (s, job.states[0].data(), job.states[1].data()); }

    EmphasisMatrix<V> stateToState, inputToState, stateToOutput, inputToOutput;
    V offsetToState, offsetToOutput, s;
};

/** Sample j of both channels of a group (lanes 0-3 and 4-7) as lanes 0 and 1; the other
    two lanes repeat them and are never read. */
template <int j>
VELLIX_KERNEL_INLINE Lanes sampleOfBoth (Eight v) noexcept
{
    return __builtin_shufflevector (v, v, j, j + 4, j, j + 4);
}

template <int j>
VELLIX_KERNEL_INLINE Lanes sampleOfBoth (FourPair v) noexcept
{
    return __builtin_shufflevector (v.first, v.second, j, j + 4, j, j + 4);
}

/** Four samples of both channels (lanes 0 and 1 of each) back into a group. */
template <typename V>
VELLIX_KERNEL_INLINE V groupOf (const std::array<Lanes, 4>& y) noexcept
{
    const auto firstTwo = __builtin_shufflevector (y[0], y[1], 0, 4, 1, 5); // l0 l1 r0 r1
    const auto lastTwo = __builtin_shufflevector (y[2], y[3], 0, 4, 1, 5); // l2 l3 r2 r3

    if constexpr (std::is_same_v<V, Eight>)
        return __builtin_shufflevector (firstTwo, lastTwo, 0, 1, 4, 5, 2, 3, 6, 7);
    else
        return { __builtin_shufflevector (firstTwo, lastTwo, 0, 1, 4, 5), __builtin_shufflevector (firstTwo, lastTwo, 2, 3, 6, 7) };
}

/** The tone filter's four steps over a group of both channels. */
template <typename V>
VELLIX_KERNEL_INLINE V toneGroup (ToneLanes& tone, V x) noexcept
{
    return groupOf<V> ({ tone.processSample (sampleOfBoth<0> (x)), tone.processSample (sampleOfBoth<1> (x)),
                         tone.processSample (sampleOfBoth<2> (x)), tone.processSample (sampleOfBoth<3> (x)) });
}

/** Each group of four samples of both channels through an emphasis side, in place (and
    through the tone filter where the job has it). */
template <typename V>
VELLIX_KERNEL_INLINE void emphasisKernel (const EmphasisJob& job, const std::array<float*, 2>& data, int numGroups) noexcept
{
    EmphasisRun<V> emphasis (job);
    const auto withTone = job.tone != nullptr;
    auto tone = withTone ? *job.tone : ToneLanes {};

    for (int g = 0; g < numGroups; ++g)
    {
        const auto out = emphasis (halves<V> (data[0] + 4 * g, data[1] + 4 * g));
        storeHalves (withTone ? toneGroup (tone, out) : out, data[0] + 4 * g, data[1] + 4 * g);
    }

    emphasis.save (job);

    if (withTone)
        *job.tone = tone;
}

/** The upsampler's groups through the pre-emphasis as they come, stored as its output. */
template <typename V>
struct EmphasisedGroups
{
    VELLIX_KERNEL_INLINE void operator() (int k, V group) noexcept { storeHalves (emphasis (group), output[0] + 4 * k, output[1] + 4 * k); }

    EmphasisRun<V>& emphasis;
    const std::array<float*, 2>& output;
};

/** The shaped groups through the post-emphasis and the tone filter as the downsampler takes
    them. */
template <typename V>
struct ToneGroups
{
    VELLIX_KERNEL_INLINE V operator() (int k) noexcept { return toneGroup (tone, emphasis (halves<V> (input[0] + 4 * k, input[1] + 4 * k))); }

    EmphasisRun<V>& emphasis;
    ToneLanes& tone;
    const std::array<const float*, 2>& input;
};

/** Upsampling and pre-emphasis in one loop: their recursions overlap. */
template <typename V>
VELLIX_KERNEL_INLINE void upsampleEmphasisKernel (const HostRateSteps& first, const HostRateSteps& second, PackedStates& states,
                                                  const std::array<const float*, 2>& input, int numInput, float gain,
                                                  const EmphasisJob& job, const std::array<float*, 2>& output) noexcept
{
    EmphasisRun<V> emphasis (job);
    EmphasisedGroups<V> sink { emphasis, output };
    upsampleKernel<V> (first, second, states, input, numInput, gain, sink);
    emphasis.save (job);
}

/** Post-emphasis, tone filter and downsampling in one loop: their recursions overlap. */
template <typename V>
VELLIX_KERNEL_INLINE void emphasisDownsampleKernel (const HostRateSteps& first, const HostRateSteps& second, PackedStates& states,
                                                    const std::array<const float*, 2>& input, int numOutput, const EmphasisJob& job,
                                                    const std::array<float*, 2>& output) noexcept
{
    EmphasisRun<V> emphasis (job);
    auto tone = *job.tone;
    ToneGroups<V> source { emphasis, tone, input };
    downsampleKernel<V> (first, second, states, source, numOutput, output);
    emphasis.save (job);
    *job.tone = tone;
}

using EmphasisKernel = void (*) (const EmphasisJob&, const std::array<float*, 2>&, int) noexcept;
using UpsampleEmphasisKernel = void (*) (const HostRateSteps&, const HostRateSteps&, PackedStates&, const std::array<const float*, 2>&, int,
                                         float, const EmphasisJob&, const std::array<float*, 2>&) noexcept;
using EmphasisDownsampleKernel = void (*) (const HostRateSteps&, const HostRateSteps&, PackedStates&, const std::array<const float*, 2>&,
                                           int, const EmphasisJob&, const std::array<float*, 2>&) noexcept;

__attribute__ ((target ("avx2"))) void emphasisEightWide (const EmphasisJob& job, const std::array<float*, 2>& data, int n) noexcept
{
    emphasisKernel<Eight> (job, data, n);
}

void emphasisFourWide (const EmphasisJob& job, const std::array<float*, 2>& data, int n) noexcept
{
    emphasisKernel<FourPair> (job, data, n);
}

__attribute__ ((target ("avx2"))) void upsampleEmphasisEightWide (const HostRateSteps& a, const HostRateSteps& b, PackedStates& s,
                                                                  const std::array<const float*, 2>& in, int n, float g,
                                                                  const EmphasisJob& job, const std::array<float*, 2>& out) noexcept
{
    upsampleEmphasisKernel<Eight> (a, b, s, in, n, g, job, out);
}

void upsampleEmphasisFourWide (const HostRateSteps& a, const HostRateSteps& b, PackedStates& s, const std::array<const float*, 2>& in,
                               int n, float g, const EmphasisJob& job, const std::array<float*, 2>& out) noexcept
{
    upsampleEmphasisKernel<FourPair> (a, b, s, in, n, g, job, out);
}

__attribute__ ((target ("avx2"))) void emphasisDownsampleEightWide (const HostRateSteps& a, const HostRateSteps& b, PackedStates& s,
                                                                    const std::array<const float*, 2>& in, int n,
                                                                    const EmphasisJob& job, const std::array<float*, 2>& out) noexcept
{
    emphasisDownsampleKernel<Eight> (a, b, s, in, n, job, out);
}

void emphasisDownsampleFourWide (const HostRateSteps& a, const HostRateSteps& b, PackedStates& s, const std::array<const float*, 2>& in,
                                 int n, const EmphasisJob& job, const std::array<float*, 2>& out) noexcept
{
    emphasisDownsampleKernel<FourPair> (a, b, s, in, n, job, out);
}

// Picked once: eight lanes where the processor has them.
const bool hasEightLanes = vellix::avx2KernelsEnabled();

const EmphasisKernel emphasisInSteps = hasEightLanes ? emphasisEightWide : emphasisFourWide;
const UpsampleEmphasisKernel upsampleWithEmphasis = hasEightLanes ? upsampleEmphasisEightWide : upsampleEmphasisFourWide;
const EmphasisDownsampleKernel downsampleWithEmphasis = hasEightLanes ? emphasisDownsampleEightWide : emphasisDownsampleFourWide;
} // namespace

template <typename Kernel>
void DistortionCore::withEmphasisSteps (int side, int numChannels, bool withTone, Kernel&& kernel) noexcept
{
    static_assert (oversamplingFactor % 4 == 0, "an oversampled run is whole groups of four");

    // A mono run mirrors its channel into the second lanes.
    const auto r = numChannels == 2 ? 1 : 0;
    const auto offsetLow = lowShelfEmphasis.getSettledOffset (side);
    const auto offsetHigh = highShelfEmphasis.getSettledOffset (side);
    std::array<Steps::Column, 2> states;

    for (int c = 0; c < 2; ++c)
    {
        const auto channel = c == 0 ? 0 : r;
        auto& low = lowShelfEmphasis.getFilter (side, channel);
        auto& high = highShelfEmphasis.getFilter (side, channel);
        emphasisSteps[(size_t) side][(size_t) c].update (low, offsetLow, high, offsetHigh);
        states[(size_t) c] = { low.s1, low.s2, high.s1, high.s2 };
    }

    ToneLanes tone (toneFilters[0], toneFilters[(size_t) r]);
    kernel (EmphasisJob { emphasisSteps[(size_t) side][0], emphasisSteps[(size_t) side][1], states, withTone ? &tone : nullptr });

    if (withTone)
    {
        toneFilters[(size_t) r].s = tone.s[1];
        toneFilters[0].s = tone.s[0];
    }

    for (int c = 1; c >= 0; --c)
    {
        const auto channel = c == 0 ? 0 : r;
        auto& low = lowShelfEmphasis.getFilter (side, channel);
        auto& high = highShelfEmphasis.getFilter (side, channel);
        const auto& state = states[(size_t) c];
        low.s1 = state[0];
        low.s2 = state[1];
        high.s1 = state[2];
        high.s2 = state[3];
    }
}

void DistortionCore::upsample (const std::array<const float*, 2>& input, int n, const std::array<float*, 2>& os, int numChannels) noexcept
{
    const auto preSettled = lowShelfEmphasis.isSettled (0) && highShelfEmphasis.isSettled (0);

    if (preSettled && oversamplers[0].usesHostRateSteps() && oversamplers[1].usesHostRateSteps())
    {
        // A mono run mirrors its channel into the second lanes and stores the first last.
        const auto r = (size_t) (numChannels == 2 ? 1 : 0);
        const auto gain = (float) oversamplers[0].getFactor();

        withEmphasisSteps (0, numChannels, false, [&] (const EmphasisJob& job)
                           { inHostSteps ({ &oversamplers[0], &oversamplers[r] }, &DistortionOversampler::up, &DistortionOversampler::upSteps,
                                          [&] (const auto& first, const auto& second, auto& states)
                                          { upsampleWithEmphasis (first, second, states, { input[0], input[r] }, n, gain, job, { os[0], os[r] }); }); });
    }
    else
    {
        if (numChannels == 2)
            DistortionOversampler::upsamplePair (oversamplers, input, n, os);
        else
            oversamplers[0].upsample (input[0], n, os[0]);

        if (preSettled)
            runEmphasisSteps (0, os, oversamplingFactor * n, numChannels, false);
        else
            for (int c = 0; c < numChannels; ++c)
            {
                lowShelfEmphasis.processPreReplacing (os[(size_t) c], c, oversamplingFactor * n);
                highShelfEmphasis.processPreReplacing (os[(size_t) c], c, oversamplingFactor * n);
            }
    }

    if (preSettled)
        for (int c = 0; c < numChannels; ++c)
        {
            lowShelfEmphasis.getFilter (0, c).snapStates();
            highShelfEmphasis.getFilter (0, c).snapStates();
        }
}

void DistortionCore::downsample (const std::array<float*, 2>& os, int length, const std::array<float*, 2>& io, int numChannels) noexcept
{
    const auto postSettled = lowShelfEmphasis.isSettled (1) && highShelfEmphasis.isSettled (1);

    vellix::runWithWidestKernels ([&]() __attribute__ ((always_inline)) {
        for (size_t c = 0; c < (size_t) numChannels; ++c)
        {
            const auto* shaped = shapedSamples[c].data();
            auto* y = os[c];

            for (int i = 0; i < length; ++i)
                y[i] = (float) (1.8 * shaped[i]);
        }
    });

    if (postSettled && oversamplers[0].usesHostRateSteps() && oversamplers[1].usesHostRateSteps())
    {
        const auto r = (size_t) (numChannels == 2 ? 1 : 0);

        withEmphasisSteps (1, numChannels, true, [&] (const EmphasisJob& job)
                           { inHostSteps ({ &oversamplers[0], &oversamplers[r] }, &DistortionOversampler::down, &DistortionOversampler::downSteps,
                                          [&] (const auto& first, const auto& second, auto& states)
                                          { downsampleWithEmphasis (first, second, states, { os[0], os[r] }, length / 4, job, { io[0], io[r] }); }); });
    }
    else
    {
        if (postSettled)
        {
            runEmphasisSteps (1, os, length, numChannels, true);
        }
        else
        {
            // Moving emphasis takes the per-sample path.
            for (int c = 0; c < numChannels; ++c)
            {
                auto* data = os[(size_t) c];
                auto tone = toneFilters[(size_t) c];
                lowShelfEmphasis.processPostReplacing (data, c, length);
                highShelfEmphasis.processPostReplacing (data, c, length);

                for (int i = 0; i < length; ++i)
                    data[i] = tone.processSample (data[i]);

                toneFilters[(size_t) c] = tone;
            }
        }

        if (numChannels == 2)
            DistortionOversampler::downsamplePair (oversamplers, os, length, io);
        else
            oversamplers[0].downsample (os[0], length, io[0]);
    }

    for (int c = 0; c < numChannels; ++c)
    {
        if (postSettled)
        {
            lowShelfEmphasis.getFilter (1, c).snapStates();
            highShelfEmphasis.getFilter (1, c).snapStates();
        }

        toneFilters[(size_t) c].s = snapTone (toneFilters[(size_t) c].s);
    }
}

void DistortionCore::runEmphasisSteps (int side, const std::array<float*, 2>& os, int length, int numChannels, bool withTone) noexcept
{
    const auto r = (size_t) (numChannels == 2 ? 1 : 0);
    withEmphasisSteps (side, numChannels, withTone, [&] (const EmphasisJob& job)
                       { emphasisInSteps (job, { os[0], os[r] }, length / 4); });
}

void DistortionCore::shape (const std::array<float*, 2>& os, int length, int numChannels) noexcept
{
    // The drive in a loop the compiler vectorises (as wide as the processor allows), then
    // the shapers.
    vellix::runWithWidestKernels ([&]() __attribute__ ((always_inline)) {
        const auto* d = driveArray.data();

        for (size_t c = 0; c < (size_t) numChannels; ++c)
        {
            const auto* x = os[c];
            auto* driven = drivenSamples[c].data();

            for (int i = 0; i < length; ++i)
            {
                const auto drive = 0.4 * (1.0 + 59.0 * (double) d[i]);
                driven[i] = (double) (float) (drive * (double) x[i]);
            }
        }
    });

    for (size_t c = 0; c < (size_t) numChannels; ++c)
        shapers[c].processBlock (drivenSamples[c].data(), shapedSamples[c].data(), length);
}
