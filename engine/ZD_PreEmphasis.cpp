/*
 * Runs a pre and a post shelving biquad per channel, each followed by an added offset. Gain,
 * frequency and offset are smoothed per sample over 0.1 ms ramps. The pre shelf uses a factor of
 * 10^(g/20) and the post shelf uses 10^(-g/20), so with equal gains the post factor is the
 * reciprocal of the pre factor. While any ramp moves, coefficients are recomputed every sample;
 * once everything has settled, the biquad runs its block loop and the offset is added as a
 * constant.
 */
#include "engine/ZD_PreEmphasis.h"

#include <cmath>

#include <algorithm>

namespace
{
void writeCoefficients (ZD_PreEmphasis::Biquad& filter, const std::array<double, 5>& c) noexcept
{
    // The design is computed in double, and the coefficients are stored as float.
    for (size_t i = 0; i < c.size(); ++i)
        filter.c[i] = (float) c[i];
}
} // namespace

void ZD_PreEmphasis::Biquad::processBlock (float* samples, int count) noexcept
{
    // The states in locals: as members they could alias the samples.
    auto run = *this;

    for (int i = 0; i < count; ++i)
        samples[i] = run.processSample (samples[i]);

    run.snapStates();
    s1 = run.s1;
    s2 = run.s2;
}

//==============================================================================
ZD_PreEmphasis::SmoothedValue::SmoothedValue (float initial) noexcept
    : target (initial)
    , current (initial)
    , lastTarget (initial)
{
}

void ZD_PreEmphasis::SmoothedValue::setTarget (float newTarget) noexcept
{
    // Storing only on a real change avoids raising the dirty flag for a repeated value.
    if (target.load() != newTarget)
    {
        target.store (newTarget);
        dirty.store (true);
    }
}

void ZD_PreEmphasis::SmoothedValue::prepare (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    rampTime = 1.0e-4f;
    // At 48000 Hz, 1e-4 × 48000 = 4.8 floors to 4 samples; below 10 kHz the length is 0 and a new
    // target is taken at once.
    rampLength = (int) std::floor (rampTime * newSampleRate);
    // After prepare, the value starts at the target with no ramp running.
    current = lastTarget = target.load();
    remaining = 0;
    dirty.store (true);
}

float ZD_PreEmphasis::SmoothedValue::step() noexcept
{
    // Stepped for every sample: clear the flag only when set, as an unconditional atomic
    // store would cost a full barrier per sample.
    if (dirty.load (std::memory_order_acquire))
        dirty.store (false, std::memory_order_relaxed);

    const auto t = target.load (std::memory_order_relaxed);

    // A new target restarts the ramp from wherever the value stands. From 0 to 1 over 4 samples,
    // the steps give 0.25, 0.5 and 0.75, and then exactly 1.
    if (t != lastTarget)
    {
        lastTarget = t;
        remaining = rampLength;

        if (rampLength == 0)
            current = t;
        else
            increment = (t - current) / (float) rampLength;
    }

    if (remaining > 0)
    {
        --remaining;
        // The last step lands exactly on the target, so rounding in the increments cannot leave it
        // short.
        current = remaining == 0 ? lastTarget : current + increment;
        return current;
    }

    return lastTarget;
}

//==============================================================================
ZD_PreEmphasis::ZD_PreEmphasis (FilterType type) noexcept
    : filterType (type)
{
}

void ZD_PreEmphasis::prepareToPlay (double newSampleRate, int)
{
    sampleRate = (float) newSampleRate;
    preLeft.reset();
    preRight.reset();

    for (auto* value : { &preGain, &postGain, &preOffset, &postOffset, &preFrequency, &postFrequency })
        value->prepare (sampleRate);

    updateCoeffs (0);
    updateCoeffs (1);
}

std::array<double, 5> ZD_PreEmphasis::designShelf (int type, double fs, double frequency, double qValue, double gainFactor) noexcept
{
    // A gain factor of 0 is floored at 1e-15 before the square root.
    const auto A = std::sqrt (std::max (gainFactor, 1.0e-15));
    // At and beyond the Nyquist frequency the shelf's poles leave the unit circle.
    const auto corner = std::min (std::max (frequency, 2.0), maxRelativeCorner * fs);
    const auto w0 = 2.0 * 3.14159265358979323846 * corner / fs;
    const auto cosW = std::cos (w0);
    const auto beta = std::sin (w0) * std::sqrt (A) / qValue;
    const auto ap1 = A + 1.0, am1 = A - 1.0;

    double b0, b1, b2, a0, a1, a2;

    if (type == lowShelf)
    {
        b0 = A * (ap1 - am1 * cosW + beta);
        b1 = 2.0 * A * (am1 - ap1 * cosW);
        b2 = A * (ap1 - am1 * cosW - beta);
        a0 = ap1 + am1 * cosW + beta;
        a1 = -2.0 * (am1 + ap1 * cosW);
        a2 = ap1 + am1 * cosW - beta;
    }
    else
    {
        b0 = A * (ap1 + am1 * cosW + beta);
        b1 = -2.0 * A * (am1 + ap1 * cosW);
        b2 = A * (ap1 + am1 * cosW - beta);
        a0 = ap1 - am1 * cosW + beta;
        a1 = 2.0 * (am1 - ap1 * cosW);
        a2 = ap1 - am1 * cosW - beta;
    }

    // The result is normalised by a0 and returned as b0, b1, b2, a1, a2.
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

void ZD_PreEmphasis::updateCoeffs (int side) noexcept
{
    auto& gain = side == 0 ? preGain : postGain;
    auto& frequency = side == 0 ? preFrequency : postFrequency;

    if (! gain.isActive() && ! frequency.isActive())
        return;

    // Each call advances both ramps by one sample, so this runs once per processed sample while
    // they move.
    const auto g = gain.step();
    const auto hz = frequency.step();

    double gainFactor;

    // On the pre side, g = 6 gives a factor of about 1.995 and g at or below -100 gives 0. On the
    // post side the sign is flipped: g = 6 gives about 0.501 and g at or above 100 gives 0.
    if (side == 0)
        gainFactor = g <= -100.0f ? 0.0 : std::pow (10.0, (double) g / 20.0);
    else
        gainFactor = g >= 100.0f ? 0.0 : std::pow (10.0, -(double) g / 20.0);

    // For other filter types, the ramps still advance but the coefficients keep their last values.
    if (filterType != lowShelf && filterType != highShelf)
        return;

    const auto c = designShelf (filterType, sampleRate, hz, q, gainFactor);

    if (side == 0)
    {
        writeCoefficients (preLeft, c);
        writeCoefficients (preRight, c);
    }
    else
    {
        writeCoefficients (postLeft, c);
        writeCoefficients (postRight, c);
    }
}

void ZD_PreEmphasis::processReplacing (int side, Biquad& filter, SmoothedValue& offset,
                                       float* samples, int count) noexcept
{
    // With bypass set, the samples pass unchanged and the ramps do not advance.
    if (bypass || count <= 0)
        return;

    auto& gain = side == 0 ? preGain : postGain;
    auto& frequency = side == 0 ? preFrequency : postFrequency;

    // Settled (the usual case): nothing moves within the run, so the filter runs its own
    // block loop and the offset is a constant.
    if (! gain.isActive() && ! frequency.isActive() && ! offset.isActive())
    {
        filter.processBlock (samples, count);
        // The settled offset is the ramp's last target.
        const auto constant = offset.lastTarget;

        for (int i = 0; i < count; ++i)
            samples[i] += constant;

        return;
    }

    // While anything moves, the coefficients, the filter and the offset all step together, sample
    // by sample.
    for (int i = 0; i < count; ++i)
    {
        updateCoeffs (side);
        const auto y = filter.processSample (samples[i]);
        samples[i] = y + offset.step();
    }
}

void ZD_PreEmphasis::processPreReplacing (float* samples, int channel, int count) noexcept
{
    // Channel 0 uses the left filter; any other channel uses the right one.
    processReplacing (0, channel == 0 ? preLeft : preRight, preOffset, samples, count);
}

void ZD_PreEmphasis::processPostReplacing (float* samples, int channel, int count) noexcept
{
    processReplacing (1, channel == 0 ? postLeft : postRight, postOffset, samples, count);
}
