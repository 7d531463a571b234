/*
 * Implements one delay line over a ring whose reads interpolate into a guard sample past its end.
 * For every segment, begin_block plans the read path, read_block fills a caller's buffer with the
 * delayed signal, and finish_block writes input plus feedback into the ring and adds the wet
 * signal to the input in place. They must run in that order, with read_block handing its length to
 * finish_block; pass_block and skip_block take their place while the owner rests or idles. A
 * change of delay time is spread over one block, either by reading at a rate other than 1 (glide)
 * or by fading between an old and a new tap (crossfade).
 */
#include "engine/DelayLine.h"

#include "engine/BasicMixing.h"
#include "engine/RingPrefetch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
constexpr double fixedOne = 4294967296.0; // 2^32: read positions carry a 32-bit fraction
constexpr float fixedFractionScale = 1.0f / 4294967296.0f;

// Flooring before the cast makes negative positions wrap in two's complement. For -1.5, the
// integer part becomes -2 and the fraction 0.5, and the mask then takes that onto the ring's last
// indices.
inline std::uint64_t toFixed (double x) noexcept
{
    return (std::uint64_t) (std::int64_t) std::floor (x * fixedOne);
}

/** A read tap stepped in 32.32 fixed point; unsigned arithmetic wraps like the ring. */
struct Tap
{
    Tap (double position, double rate) noexcept
        : pos (toFixed (position))
        , step (toFixed (rate))
    {
    }

    inline float read (const float* ring, long mask) noexcept
    {
        // Linear interpolation between the sample at the integer part and the next one; at the
        // ring's last index, the next one is the guard sample. The unsigned position then wraps
        // freely as it steps.
        const auto index = (long) ((pos >> 32) & (std::uint64_t) mask);
        const auto fraction = (float) (std::uint32_t) pos * fixedFractionScale;
        const auto a = ring[index];
        const auto y = a + (ring[index + 1] - a) * fraction;
        pos += step;
        return y;
    }

    std::uint64_t pos, step;
};
} // namespace

//==============================================================================
void DelayLine::GainRamp::setTarget (float t) noexcept
{
    // A zero ramp length jumps straight to the target.
    if (rampLength == 0.0f)
    {
        start = target = t;
        value = t;
        step = 0.0;
    }
    else
    {
        start = (float) value;
        target = t;
        // The step is measured from the current value, so retargeting mid-ramp starts from where
        // the ramp is. Going from 0 to 1 over rampLength x rate = 2000 samples steps 0.0005 per
        // sample.
        step = ((double) t - (double) start) / ((double) rampLength * (double) rate);
    }
}

void DelayLine::GainRamp::advance (long numSamples) noexcept
{
    value += step * (double) numSamples;

    // Snaps once the value has reached or passed the target in the step's direction. For example,
    // 0.9995 plus four steps of 0.0005 gives 1.0015, which snaps to 1. With step 0 the product is
    // 0, so a settled ramp just stays at its target.
    if ((value - (double) target) * step >= 0.0)
        snap();
}

void DelayLine::GainRamp::snap() noexcept
{
    value = target;
    start = target;
    step = 0.0;
}

//==============================================================================
DelayLine::DelayLine() noexcept
{
    // Feedback starts settled at 0.5, with no ramp pending.
    feedbackRamp.target = 0.5f;
    feedbackRamp.start = 0.5f;
    feedbackRamp.value = 0.5;
}

void DelayLine::setMaxDelayTime (float seconds)
{
    ring.set_max_delay_time (seconds);
    // Rounded up, so 4 s at 44100 gives 176400 samples.
    maxDelaySamples = (long) std::ceil ((double) seconds * (double) sampleRate);
    clear();
}

void DelayLine::setSampleRate (float newSampleRate)
{
    sampleRate = newSampleRate;
    ring.set_sample_freq (newSampleRate);
    maxDelaySamples = (long) std::ceil ((double) ring.get_max_delay_time() * (double) newSampleRate);
    clear();
}

void DelayLine::setAmount (float amount) noexcept
{
    // Amounts below minimumAmount count as off and ramp the wet gain to 0, which lets DelayCore go
    // idle. lastAmount keeps the amount as given.
    active = amount >= minimumAmount;
    wetRamp.setTarget (active ? amount : 0.0f);
    lastAmount = amount;
}

void DelayLine::setFeedback (float feedback) noexcept
{
    // Only an upper cap is applied; lower values pass as given.
    feedbackRamp.setTarget (std::min (feedback, maximumFeedback));
}

void DelayLine::clear() noexcept
{
    // Empties the ring, settles both ramps at their targets, drops any queued partial clear and
    // restarts at a block boundary in steady mode.
    ring.clear();
    wetRamp.snap();
    feedbackRamp.snap();
    writePosition = 0;
    pendingClear = 0;
    blockPosition = 0;
    previousDelay = delay;
    readRate = 1.0f;
    previousReadRate = 1.0f;
    mode = steady;
    segmentLength = 0;
    fadeArmed = false;
}

void DelayLine::zeroRing (long count) noexcept
{
    auto* samples = ring.get_ring();
    const auto length = ring.get_ring_length();

    if (samples == nullptr || length <= 0)
        return;

    // Zeroes forward from the write position, wrapping at the ring end, and leaves writePosition
    // count samples further on. A whole-ring clear therefore returns it to where it started.
    count = std::min (count, length);

    while (count > 0)
    {
        const auto run = std::min (count, length - writePosition);
        std::fill (samples + writePosition, samples + writePosition + run, 0.0f);
        writePosition = (writePosition + run) & ring.get_mask();
        count -= run;
    }

    // Refreshed after any change to the ring, because interpolating reads use the guard sample.
    ring.update_guard();
}

float DelayLine::limitDelay (float samples) const noexcept
{
    // Below one block a steady read would reach samples this segment has not written yet;
    // beyond the maximum it would read wrapped ring content. Out-of-range and non-finite
    // times are held inside.
    const auto lowest = (float) blockLength;
    // When the maximum is under one block, the block length wins, so the result is never below one
    // block.
    const auto highest = std::max (lowest, (float) maxDelaySamples);

    if (! (samples >= lowest))
        return lowest;

    return std::min (samples, highest);
}

long DelayLine::begin_block() noexcept
{
    // A clear queued here is done whole and arms the input fade-in for the next write.
    if (pendingClear > 0)
    {
        zeroRing (pendingClear);
        pendingClear = 0;
        fadeArmed = true;
    }

    if (blockPosition == 0)
    {
        previousDelay = delay;
        previousReadRate = readRate;
        // Only a block start takes a new delay from delayTime; within a block the plan stays
        // fixed.
        delay = limitDelay (delayTime * sampleRate);

        if (delay == previousDelay)
        {
            readRate = 1.0f;
            mode = steady;
        }
        else
        {
            // Rate r makes a tap that starts at the old delay end the block at the new one. A
            // delay rising by a quarter block gives r = 0.75; one falling by a quarter block gives
            // 1.25.
            const auto r = 1.0f - (delay - previousDelay) / (float) blockLength;

            if (std::abs (r) <= maxGlideRate)
            {
                mode = glide;
                readRate = r;
            }
            else
            {
                // Both taps keep the previous block's rate, so a glide under way continues without
                // a kink while the fade moves to the new delay.
                mode = crossfade;
                readRate = previousReadRate;

                const auto lowest = (float) blockLength;
                const auto highest = (float) maxDelaySamples;
                const auto oldTapEnd = previousDelay + (1.0f - previousReadRate) * (float) blockLength;
                const auto newTapStart = delay - (1.0f - previousReadRate) * (float) blockLength;

                // A tap whose path would leave the range that limitDelay allows reads at rate 1
                // instead.
                if (oldTapEnd < lowest || oldTapEnd > highest)
                    previousReadRate = 1.0f;

                if (newTapStart < lowest || newTapStart > highest)
                    readRate = 1.0f;
            }
        }
    }

    // The room ends at both the block end and the ring end, keeping each segment's ring writes
    // contiguous.
    return std::min ({ blockLength - blockPosition, blockLength, ring.get_ring_length() - writePosition });
}

void DelayLine::read_block (float* out, long n) noexcept
{
    // Kept for finish_block, which writes this many samples.
    segmentLength = n;
    const auto* samples = ring.get_ring();

    if (samples == nullptr || n <= 0)
    {
        std::fill (out, out + std::max (n, 0L), 0.0f);
        return;
    }

    const auto mask = ring.get_mask();
    const auto w = (double) writePosition;
    const auto p = (double) blockPosition;

    // The next segment reads on from where this one ends (a glide or crossfade strays from
    // there by less than a block).
    vellix::prefetchRingStretch (samples, mask + 1, writePosition + n - (long) delay, n + 1);

    // Steady reads return before blockPosition advances, so every steady segment starts a new
    // block and picks up a changed time at once.
    if (mode == steady)
    {
        // At rate 1 the fraction stays and the index moves on by one: up to the ring's end
        // (its guard sample past it) the reads are a contiguous run, which vectorises.
        const Tap tap (w - (double) delay, 1.0);
        const auto fraction = (float) (std::uint32_t) tap.pos * fixedFractionScale;
        auto index = (long) ((tap.pos >> 32) & (std::uint64_t) mask);

        for (long done = 0; done < n;)
        {
            const auto run = std::min (n - done, mask + 1 - index);
            const auto* a = samples + index;
            auto* o = out + done;

            for (long k = 0; k < run; ++k)
                o[k] = (a[k] + (a[k + 1] - a[k]) * fraction) + antiDenormal;

            done += run;
            index = (index + run) & mask;
        }

        return;
    }

    if (mode == glide)
    {
        // The tap starts at the old delay, shifted by p x (r - 1), the distance the glide has
        // moved so far in this block, so the block's segments join up.
        Tap tap (w - (double) previousDelay + p * ((double) readRate - 1.0), (double) readRate);

        for (long k = 0; k < n; ++k)
            out[k] = tap.read (samples, mask) + antiDenormal;
    }
    else
    {
        // Placed so that at p = blockLength the new tap sits exactly at the new delay, while the
        // old tap starts the block at the old delay.
        Tap newTap (w - (double) delay + (p - (double) blockLength) * ((double) readRate - 1.0), (double) readRate);
        Tap oldTap (w - (double) previousDelay + p * ((double) previousReadRate - 1.0), (double) previousReadRate);

        // The fade resumes at p / blockLength and rises by 1 / blockLength per sample, so the
        // block ends fully on the new tap.
        auto fade = (float) (p / (double) blockLength);
        const auto fadeStep = 1.0f / (float) blockLength;

        for (long k = 0; k < n; ++k)
        {
            const auto older = oldTap.read (samples, mask);
            const auto newer = newTap.read (samples, mask);
            out[k] = older + (newer - older) * fade + antiDenormal;
            fade += fadeStep;
        }
    }

    blockPosition += n;

    if (blockPosition >= blockLength)
        blockPosition = 0;
}

void DelayLine::finish_block (float* io, const float* delayed) noexcept
{
    const auto n = segmentLength;
    auto* samples = ring.get_ring();

    if (samples == nullptr || n <= 0)
        return;

    auto* target = samples + writePosition;

    // After a clear, the first segment's input ramps in from 0 up to (n - 1) / n. With n = 4 the
    // gains are 0, 0.25, 0.5 and 0.75.
    if (fadeArmed)
    {
        for (long k = 0; k < n; ++k)
            target[k] = io[k] * ((float) k / (float) n);

        fadeArmed = false;
    }
    else
    {
        // The dry input must reach the ring before the wet mix below changes io in place; the
        // other order would feed the wet signal back.
        std::copy (io, io + n, target);
    }

    // Each gain ramps across the segment from its value before advance to its value after, through
    // BasicMixing's linear ramp.
    const auto feedbackBefore = (float) feedbackRamp.value;
    feedbackRamp.advance (n);
    zandrel::ohm::dsp::BasicMixing::mix_1_1_vlrauto (target, delayed, n, feedbackBefore, (float) feedbackRamp.value);

    const auto wetBefore = (float) wetRamp.value;
    wetRamp.advance (n);
    zandrel::ohm::dsp::BasicMixing::mix_1_1_vlrauto (io, delayed, n, wetBefore, (float) wetRamp.value);

    // Updated after the write, because interpolating reads go one sample past the ring's end.
    ring.update_guard();
    writePosition = (writePosition + n) & ring.get_mask();
    vellix::prefetchRingStretch (samples, ring.get_ring_length(), writePosition, n);
}

void DelayLine::skip_block (long n) noexcept
{
    wetRamp.advance (n);
    feedbackRamp.advance (n);

    if (pendingClear > 0)
    {
        // While idle, a queued clear is spread at up to 4n samples per call (2048 for n = 512),
        // moving writePosition with it. Finishing the clear arms the fade-in.
        const auto count = std::min (4 * n, pendingClear);
        zeroRing (count);
        pendingClear -= count;

        if (pendingClear == 0)
            fadeArmed = true;
    }
}

void DelayLine::pass_block (long n) noexcept
{
    // Resting moves positions and ramps as a processed segment would, but the ring keeps its old,
    // quiet content and any armed fade-in is dropped.
    segmentLength = n;
    blockPosition += n;

    if (blockPosition >= blockLength)
        blockPosition = 0;

    feedbackRamp.advance (n);
    wetRamp.advance (n);
    fadeArmed = false;
    writePosition = (writePosition + n) & ring.get_mask();
}
