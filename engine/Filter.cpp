#include "engine/Filter.h"

#include "engine/BilinearTransform.h"
#include "engine/CpuFeatures.h"
#include "engine/PolyphaseIir2Designer.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define VELLIX_FILTER_VEX 1
#else
#define VELLIX_FILTER_VEX 0
#endif

namespace
{
constexpr float pi = 3.14159265358979f;

// Below this the bilinear factor 1 / tan (pi fc / rate) grows without bound; a cutoff this
// low is silence either way.
constexpr float lowestCutoff = 0.01f;

float followerCoefficient (float time, float rate) noexcept
{
    const auto samples = time * rate;
    return samples >= 1.0f ? 1.0f - std::exp (-1.0f / samples) : 1.0f;
}

void mapPrototype (const Filter::Prototype& prototype, float frequency, float rate, float b[3], float a[3]) noexcept
{
    const double p[3] { prototype.numerator[0], prototype.numerator[1], prototype.numerator[2] };
    const double q[3] { prototype.denominator[0], prototype.denominator[1], prototype.denominator[2] };
    zandrel::ohm::dsp::BilinearTransform::map_s_to_z (p, q, frequency, rate, b, a);
}
} // namespace

//==============================================================================
void Filter::PeakFollower::setSampleRate (float rate) noexcept
{
    sampleRate = rate;
    attackCoefficient = followerCoefficient (attackTime, rate);
    releaseCoefficient = followerCoefficient (releaseTime, rate);
    holdLength = (int) std::floor (holdTime * rate + 0.5f);
}

//==============================================================================
Filter::Filter()
{
    std::vector<double> coefficients;
    zandrel::ohm::dsp::PolyphaseIir2Designer::compute_coefs (coefficients, 0.01);
    jassert (coefficients.size() == (size_t) decltype (decimator)::numCoefs);
    decimator.set_coefs (coefficients);

    setSampleRate (sampleRate);
}

Filter::~Filter() = default;

void Filter::setSampleRate (float hostRate)
{
    if (! (hostRate > 0.0f))
        return;

    sampleRate = hostRate;
    oversampledRate = 2.0f * hostRate;
    sectionA.rate = oversampledRate;
    sectionB.rate = oversampledRate;
    mapSectionsAtPrewarpFrequencies();
    peakFollower.setSampleRate (oversampledRate);
    coefficientsDirty = true;
}

void Filter::mapSectionsAtPrewarpFrequencies() noexcept
{
    mapPrototype (sectionA.prototype, sectionA.prewarpFrequency, sectionA.rate, sectionA.b, sectionA.a);

    float b[3] { 1.0f, 0.0f, 0.0f }, a[3] { 1.0f, 0.0f, 0.0f };
    mapPrototype (sectionB.prototype, sectionB.prewarpFrequency, sectionB.rate, b, a);
    sectionB.biquad.set_coefs (b, a);
}

void Filter::setResonance (float resonance) noexcept
{
    const auto k = 4.05f * std::max (resonance, 0.0f);
    const auto s = std::sqrt (k);
    const auto c = std::sqrt (2.0f * s);

    sectionA.prototype = { { 1.0f, 0.0f, 0.0f }, { s + 1.0f - c, 2.0f - c, 1.0f } };
    sectionB.prototype = { { 1.0f, 0.0f, 0.0f }, { s + 1.0f + c, 2.0f + c, 1.0f } };
    coefficientsDirty = true;
}

void Filter::design (const Prototype& prototype, float fc, float rate, float b[3], float a[3]) noexcept
{
    const auto w = pi * fc / rate;
    const auto w2 = w * w;
    const auto k = 1.0f / ((w2 * (w2 * 0.13333334f + 0.33333334f) + 1.0f) * w);
    const auto k2 = k * k;

    const auto* p = prototype.numerator;
    const auto* q = prototype.denominator;
    const auto d = q[0] + q[1] * k + q[2] * k2;

    b[0] = (p[0] + p[1] * k + p[2] * k2) / d;
    b[1] = 2.0f * (p[0] - p[2] * k2) / d;
    b[2] = (p[0] - p[1] * k + p[2] * k2) / d;
    a[0] = 1.0f;
    a[1] = 2.0f * (q[0] - q[2] * k2) / d;
    a[2] = (q[0] - q[1] * k + q[2] * k2) / d;
}

void Filter::setCutoff (float frequency) noexcept
{
    const auto fc = std::max (frequency, lowestCutoff);

    // The same cutoff with nothing else changed since gives the same coefficients: a held
    // note's cutoff often stays put from one run to the next.
    if (! coefficientsDirty && fc == sectionA.prewarpFrequency)
        return;

    sectionA.prewarpFrequency = fc;
    sectionB.prewarpFrequency = fc;
    design (sectionA.prototype, fc, sectionA.rate, sectionA.b, sectionA.a);

    float b[3], a[3];
    design (sectionB.prototype, fc, sectionB.rate, b, a);
    sectionB.biquad.set_coefs (b, a);

    coefficientsDirty = false;
}

namespace
{
// The filter's loop, compiled twice below: once for any processor and once with the AVX2
// instruction set, whose three-operand forms spare most register copies. The arithmetic is
// the same in both (no fused multiply-add), so the results are too.
//
// pairDone (p) is called once out[2 p] and out[2 p + 1] are written (the last, odd sample of a
// run, if any, is not reported).
template <typename PairDone>
inline __attribute__ ((always_inline)) void filterRun (Filter& filter, const float* in, float* out, int numSamples, PairDone&& pairDone) noexcept
{
    auto& A = filter.sectionA;
    auto& follower = filter.peakFollower;

    // Section A's feed-forward sum depends on the input alone: it is formed for the whole run
    // first, in vector lanes, and the serial loop below adds only the feedback to it.
    {
        const float* __restrict x = in;
        float* __restrict ff = out;
        const auto b0 = A.b[0], b1 = A.b[1], b2 = A.b[2];

        ff[0] = b0 * x[0] + b1 * A.x1 + b2 * A.x2;

        if (numSamples > 1)
            ff[1] = b0 * x[1] + b1 * x[0] + b2 * A.x1;

        for (int i = 2; i < numSamples; ++i)
            ff[i] = b0 * x[i] + b1 * x[i - 1] + b2 * x[i - 2];

        A.x2 = numSamples > 1 ? x[numSamples - 2] : A.x1;
        A.x1 = x[numSamples - 1];
    }

    // The states in locals for the loop: as members they could alias `out`.
    const auto a1 = A.a[1], a2 = A.a[2];
    auto y1 = A.y1, y2 = A.y2;
    auto level = follower.level;
    auto holdCounter = follower.holdCounter;
    const auto attack = follower.attackCoefficient, release = follower.releaseCoefficient;
    const auto holdLength = follower.holdLength;
    auto sectionBRun = filter.sectionB.biquad.begin_run();

    // Section A with its soft clip, the limiter following it; returns section B's input.
    // Section A keeps the undivided value in its history.
    const auto stepA = [&] (float feedForward) noexcept
    {
        auto y = feedForward - a1 * y1 - a2 * y2;
        y = y * (1.0f - Filter::softClipCurvature * y * y);

        y2 = y1;
        y1 = y;

        // Rising: attack and hold; falling: release once the hold has run out. Selected rather
        // than branched on (a zero step leaves the level as it is).
        const auto d = std::abs (0.25f * y) - level;
        const auto rising = d > 0.0f;
        level += d * (rising ? attack : (holdCounter < 1 ? release : 0.0f));
        holdCounter = rising ? holdLength : std::max (holdCounter - 1, 0);

        return y / std::max (level, 1.0f);
    };

    // Two samples a turn, section B in the same loop: the two recursions overlap, and no
    // history is shuffled between the samples of a pair.
    int i = 0;

    for (; i + 2 <= numSamples; i += 2)
    {
        const auto z0 = stepA (out[i]);
        const auto z1 = stepA (out[i + 1]);
        float w0, w1;
        sectionBRun.stepPair (z0, z1, w0, w1);
        out[i] = w0;
        out[i + 1] = w1;
        pairDone (i / 2);
    }

    if (i < numSamples)
        out[i] = sectionBRun.step (stepA (out[i]));

    A.y1 = y1;
    A.y2 = y2;
    follower.level = level;
    follower.holdCounter = holdCounter;
    filter.sectionB.biquad.end_run (sectionBRun, numSamples);
}

constexpr auto noPairWork = [] (int) noexcept {};

#if VELLIX_FILTER_VEX
__attribute__ ((target ("avx2"))) void filterRunVex (Filter& filter, const float* in, float* out, int numSamples) noexcept
{
    filterRun (filter, in, out, numSamples, noPairWork);
}

/** filterRunVex with the decimator stepped inside the filter's loop, a pair behind it. The
    filter's recursion leaves most of the processor idle while each sample waits on the one
    before; the decimator's steps fill that time. */
__attribute__ ((target ("avx2"), flatten)) void filterAndDecimateVex (Filter& filter, const float* in, float* filtered, float* out, int numOutputSamples) noexcept
{
    auto& decimator = filter.decimator;
    auto run = decimator.beginEightLaneRun (numOutputSamples);

    filterRun (filter, in, filtered, 2 * numOutputSamples, [&] (int pair) noexcept __attribute__ ((target ("avx2"))) {
        decimator.stepEightLaneRun (run, pair, filtered, out);
    });

    decimator.endEightLaneRun (run, filtered, out);
}
#endif

void filterRunPortable (Filter& filter, const float* in, float* out, int numSamples) noexcept
{
    filterRun (filter, in, out, numSamples, noPairWork);
}
} // namespace

void Filter::process (const float* in, float* out, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

#if VELLIX_FILTER_VEX
    if (vellix::avx2KernelsEnabled())
    {
        filterRunVex (*this, in, out, numSamples);
        return;
    }
#endif

    filterRunPortable (*this, in, out, numSamples);
}

void Filter::processAndDecimate (const float* in, float* filtered, float* out, int numOutputSamples) noexcept
{
    if (numOutputSamples <= 0)
        return;

#if VELLIX_FILTER_VEX
    if (vellix::avx2KernelsEnabled())
    {
        filterAndDecimateVex (*this, in, filtered, out, numOutputSamples);
        return;
    }
#endif

    process (in, filtered, 2 * numOutputSamples);
    decimate (filtered, out, numOutputSamples);
}

void Filter::decimate (const float* in, float* out, int numOutputSamples) noexcept
{
    decimator.process_block (out, in, numOutputSamples);
}

void Filter::clear() noexcept
{
    sectionA.x1 = sectionA.x2 = sectionA.y1 = sectionA.y2 = 0.0f;
    peakFollower.level = 0.0f;
    peakFollower.holdCounter = 0;
    sectionB.biquad.clear_buffers();
    decimator.clear_buffers();
}

bool Filter::staysSilentWithoutInput (float limit) const noexcept
{
    // Section A's damping term 2 - sqrt (2 sqrt k) falls to 0 at k = 4: from there on its
    // poles leave the unit circle and the smallest state grows into an oscillation.
    if (! (sectionA.prototype.denominator[1] > 0.0f))
        return false;

    const auto& A = sectionA;

    for (const auto v : { A.x1, A.x2, A.y1, A.y2, peakFollower.level })
        if (! (std::abs (v) <= limit))
            return false;

    return sectionB.biquad.is_at_rest (limit) && decimator.is_at_rest (limit);
}

void Filter::configurePole (const Tuning& settings) noexcept
{
    pole.setDrive ((float) settings.driveDb);
    pole.setVolume ((float) settings.volumeDb);
    pole.setMix ((float) settings.mix1, (float) settings.mix2, (float) settings.mix3);
}

void Filter::resetPole (const Tuning& settings) noexcept
{
    pole.reset();
    configurePole (settings);
}
