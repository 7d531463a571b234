/*
 * Runs the stereo delay block by block. process splits each call into segments no longer than
 * either line's room and reads both lines' delayed signals into scratch buffers. It mixes them
 * through the cross-feed ramp, then lets each line write its ring and add its wet output to the
 * buffer in place. A tail counter and a quiet-sample counter, both reset by clear and
 * setSampleRate, choose between full processing, resting (positions and ramps move, no audio work)
 * and idle (the buffer is left as it came). Times queued by requestDelayTime are applied between
 * segments, whenever a line sits at a block boundary.
 */
#include "engine/DelayCore.h"

#include "engine/QuietSignal.h"

#include <algorithm>
#include <cmath>

DelayCore::DelayCore()
{
    for (auto& line : lines)
    {
        line.setSampleRate (sampleRate);
        line.setMaxDelayTime (maxDelayTime);
    }

    // The ramp's time field holds the per-sample fraction of the switch; with the rate fixed
    // at 44100 the swap completes in 44100 / (0.02 x sample rate) samples.
    crossFeed = LinearRamp (crossFeedFraction (sampleRate), crossFeedRate, 0.0f);
    // Rounded to the nearest sample, so 1.5 s at 44100 gives 66150. Starting the counter at the
    // length marks the tail as already over, so the core stays idle until some wet level is
    // audible.
    tailLength = (long) std::floor (tailSeconds * sampleRate + 0.5);
    tailCounter = tailLength;
    // Null pointers select the core's own scratch arrays.
    setDelayedBuffers (nullptr, nullptr);
}

// The per-sample fraction of a cross-feed switch is 1 / (0.02 x rate), which is 1 / 882 at 44100.
// Below 50 Hz the product is held at 1, so the fraction never exceeds 1.
float DelayCore::crossFeedFraction (float rate) noexcept
{
    return 1.0f / std::max (crossFeedFadeTime * rate, 1.0f);
}

void DelayCore::setSampleRate (float newSampleRate)
{
    clear();
    sampleRate = newSampleRate;
    tailLength = (long) std::floor (tailSeconds * (double) newSampleRate + 0.5);
    tailCounter = tailLength;

    for (auto& line : lines)
        line.setSampleRate (newSampleRate);

    const auto oldFraction = crossFeed.time;
    const auto newFraction = crossFeedFraction (newSampleRate);

    // The running ramp's step is scaled by the ratio of the old fraction to the new one: 2 for
    // 44100 to 88200 (1/882 against 1/1764). A zero fraction would make that a division by zero,
    // so the ramp jumps to its target instead.
    if (newFraction == 0.0f)
        crossFeed.snapToTarget();
    else
        crossFeed.step *= (double) oldFraction / (double) newFraction;

    crossFeed.time = newFraction;

    // Queues zeroing of each whole ring. It is done at the next begin_block, or spread over
    // skip_block calls while idle, and the input then fades in.
    for (auto& line : lines)
        line.setPendingClear (line.getRingLength());

    // The rings are about to hold only zeros, so they count as resting at once.
    quietSamples = memoryLength();
}

void DelayCore::setDelayedBuffers (float* leftDelayed, float* rightDelayed) noexcept
{
    delayed[0] = leftDelayed != nullptr ? leftDelayed : ownDelayed[0].data();
    delayed[1] = rightDelayed != nullptr ? rightDelayed : ownDelayed[1].data();
}

void DelayCore::setAmount (float amount) noexcept
{
    for (auto& line : lines)
        line.setAmount (amount);
}

void DelayCore::setFeedback (float feedback) noexcept
{
    for (auto& line : lines)
        line.setFeedback (feedback);
}

void DelayCore::setCrossFeed (bool crossed) noexcept
{
    crossFeed.setTarget (crossed ? 1.0f : 0.0f);
}

void DelayCore::requestDelayTime (int line, float seconds) noexcept
{
    // line must be 0 or 1. The time takes effect once applyRequestedTimes finds that line at a
    // block boundary.
    requestedTime[(size_t) line] = seconds;
    timeChanged[(size_t) line] = true;
}

void DelayCore::setDelayTimes (float leftSeconds, float rightSeconds) noexcept
{
    lines[0].setDelayTime (leftSeconds);
    lines[1].setDelayTime (rightSeconds);
    timeChanged = { false, false };
}

void DelayCore::clear() noexcept
{
    for (auto& line : lines)
        line.clear();

    // Same state as after construction: idle as soon as the wet level is silent, with the rings
    // counted as resting.
    tailCounter = tailLength;
    quietSamples = memoryLength();
}

void DelayCore::applyRequestedTimes() noexcept
{
    for (size_t i = 0; i < lines.size(); ++i)
    {
        // Only at a block boundary, because a glide or crossfade under way was planned from the
        // old delay and must finish its block. The line's next begin_block reads the new time.
        if (timeChanged[i] && lines[i].getBlockPosition() == 0)
        {
            lines[i].setDelayTime (requestedTime[i]);
            timeChanged[i] = false;
        }
    }
}

void DelayCore::process (juce::AudioBuffer<float>& buffer, int start, int n) noexcept
{
    const auto numChannels = buffer.getNumChannels();

    if (numChannels == 0 || n <= 0)
        return;

    if (isAudible())
    {
        // Leaving idle: stale echoes are dropped and the input fades in.
        if (tailCounter >= tailLength)
            for (auto& line : lines)
                line.setPendingClear (line.getRingLength());

        // Any audible call restarts the tail count, so idle begins 1.5 s after the last one.
        tailCounter = 0;
    }
    else if (tailCounter >= tailLength)
    {
        // Idle: the buffer keeps its dry input. Queued times, ramps and any queued clear still
        // move on, so the lines are ready when the wet level returns.
        applyRequestedTimes();

        for (auto& line : lines)
            line.skip_block (n);

        return;
    }

    auto* leftIO = buffer.getWritePointer (0, start);
    // With one channel, both lines read and write channel 0.
    auto* rightIO = buffer.getWritePointer (numChannels > 1 ? 1 : 0, start);
    auto* leftDelayed = delayed[0];
    auto* rightDelayed = delayed[1];

    const auto quietInput = vellix::isQuiet (leftIO, n, silenceThreshold) && vellix::isQuiet (rightIO, n, silenceThreshold);
    // The quiet check covers the whole call up front, so a single loud sample makes every segment
    // of this call fully processed.
    const auto resting = restsWhenSilent && quietInput && isResting();
    auto quietDelayed = true;

    for (long done = 0; done < n;)
    {
        const auto leftRoom = lines[0].begin_block();
        const auto rightRoom = lines[1].begin_block();
        // Segments never cross a line's block end or ring end, so each ring write in finish_block
        // is one contiguous stretch. The loop stops early if a line reports no room.
        const auto segment = std::min ({ (long) n - done, leftRoom, rightRoom });

        if (segment <= 0)
            break;

        if (resting)
        {
            // Resting moves the cross-feed ramp, block and write positions and gain ramps just as
            // processing would. Nothing is read or written, so the input passes unchanged.
            crossFeed.advance ((int) segment);
            lines[0].pass_block (segment);
            lines[1].pass_block (segment);
            applyRequestedTimes();
            done += segment;
            continue;
        }

        // The ramp's values at both ends of the segment pick the path. When crossed, each line
        // reads into the other channel's buffer, so finish_block sends its output to the other
        // side and into the other line's ring.
        const auto c0 = crossFeed.current;
        crossFeed.advance ((int) segment);
        const auto c1 = crossFeed.current;

        if (c0 < 1.0e-5 && c1 < 1.0e-5)
        {
            lines[0].read_block (leftDelayed, segment);
            lines[1].read_block (rightDelayed, segment);
        }
        else if (c0 > 0.99999 && c1 > 0.99999)
        {
            lines[0].read_block (rightDelayed, segment);
            lines[1].read_block (leftDelayed, segment);
        }
        else
        {
            lines[0].read_block (leftDelayed, segment);
            lines[1].read_block (rightDelayed, segment);

            for (long k = 0; k < segment; ++k)
            {
                // c moves linearly from c0 toward c1 across the segment. For example, with c =
                // 0.25, l = 1 and r = 0, the left gets 0.75 and the right 0.25.
                const auto c = (float) (c0 + (double) k * (c1 - c0) / (double) segment);
                const auto l = leftDelayed[k];
                const auto r = rightDelayed[k];
                leftDelayed[k] = (1.0f - c) * l + c * r;
                rightDelayed[k] = c * l + (1.0f - c) * r;
            }
        }

        // quietDelayed stays true only if every segment's delayed signals lie below the threshold.
        quietDelayed = quietDelayed && vellix::isQuiet (leftDelayed, (int) segment, silenceThreshold)
                       && vellix::isQuiet (rightDelayed, (int) segment, silenceThreshold);

        lines[0].finish_block (leftIO + done, leftDelayed);
        lines[1].finish_block (rightIO + done, rightDelayed);

        applyRequestedTimes();
        done += segment;
    }

    // The rings receive input + feedback x delayed: both quiet, so is every written sample.
    if (! resting)
        quietSamples = quietInput && quietDelayed ? std::min (quietSamples + n, memoryLength()) : 0;

    // Counts samples since the last audible call; idle begins once this reaches tailLength. The
    // idle path returns before this line, so the counter stops there.
    tailCounter += n;
}
