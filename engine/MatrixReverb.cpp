/*
 * Runs a stereo reverb: each input channel passes through its own predelay ring, then its own
 * network (left, right) fed a per-sample feedback gain from decay and a sine modulation shared by
 * both channels. quietSamples counts quiet samples up to memoryLength; once it gets there and both
 * networks' filters are quiet, silent input skips the work while ring positions and the sine phase
 * still move on. setSampleRate sizes the rings and the blockLimit-long scratch buffers.
 */
#include "engine/MatrixReverb.h"

#include "engine/QuietSignal.h"
#include "engine/RingPrefetch.h"

#include <algorithm>
#include <cmath>

void MatrixReverb::PredelayRing::setSampleRate (float newSampleRate)
{
    sampleRate = newSampleRate;
    // One second of delay at most; size is one more, so at 48000 Hz capacity is 48000 and size
    // 48001, and the longest delay reads the slot just past writeIndex, which still holds a sample
    // from capacity samples ago.
    capacity = (int) std::floor (newSampleRate);
    size = capacity + 1;
    buffer.assign ((size_t) size, 0.0f);
    writeIndex = 0;
}

void MatrixReverb::PredelayRing::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}

void MatrixReverb::PredelayRing::process (const float* in, float* out, int n, int delaySamples) noexcept
{
    if (size <= 0)
    {
        std::fill (out, out + n, 0.0f);
        return;
    }

    // Sample k leaves the ring delaySamples after it entered: the first delaySamples
    // outputs come from the ring, the rest straight from the input. Then the input goes in.
    auto* data = buffer.data();
    // With n 64 and a delay of 10, out[0..9] come from the ring and out[10..63] are in[0..53].
    const auto fromRing = std::min (n, delaySamples);
    auto readIndex = writeIndex - delaySamples;

    // delaySamples is at most capacity, which is below size, so one wrap is enough.
    if (readIndex < 0)
        readIndex += size;

    for (int done = 0; done < fromRing;)
    {
        const auto run = std::min (fromRing - done, size - readIndex);
        std::copy (data + readIndex, data + readIndex + run, out + done);
        done += run;
        readIndex = readIndex + run >= size ? 0 : readIndex + run;
    }

    std::copy (in, in + (n - fromRing), out + fromRing);

    // Reading before writing matters: with a long delay, writing n samples can wrap onto the
    // stretch just read.
    for (int done = 0; done < n;)
    {
        const auto run = std::min (n - done, size - writeIndex);
        std::copy (in + done, in + done + run, data + writeIndex);
        done += run;
        writeIndex = writeIndex + run >= size ? 0 : writeIndex + run;
    }

    // The next block of as many samples writes on from here and reads on from where this
    // one stopped reading.
    vellix::prefetchRingStretch (data, size, writeIndex, n);

    // A delay of 0 reads nothing from the ring.
    if (delaySamples > 0)
        vellix::prefetchRingStretch (data, size, (long) writeIndex - delaySamples, std::min (n, delaySamples));
}

void MatrixReverb::PredelayRing::skip (int n) noexcept
{
    // Only the write position moves; the contents are left as they are.
    if (size > 0)
        writeIndex = (writeIndex + n) % size;
}

//==============================================================================
MatrixReverb::MatrixReverb()
{
    for (int i = 0; i < tableSize; ++i)
        sineTable[(size_t) i] = (float) std::sin (2.0 * 3.14159265358979323846 * i / tableSize);

    // Sizes the rings and scratch buffers from the start, using the default sampleRate.
    setSampleRate (sampleRate);
}

void MatrixReverb::setSampleRate (float newSampleRate)
{
    sampleRate = newSampleRate;
    left.setSampleRate (newSampleRate);
    right.setSampleRate (newSampleRate);
    predelayLeft.setSampleRate (newSampleRate);
    predelayRight.setSampleRate (newSampleRate);
    // phase runs from 0 to 1 over one second of samples.
    phaseIncrement = 1.0f / newSampleRate;
    feedbackGains.assign ((size_t) blockLimit, 0.0f);
    modulation.assign ((size_t) blockLimit, 0.0f);
    // Quiet input must last as long as the longer of the predelay ring and the networks' memory
    // before the reverb can rest.
    memoryLength = std::max (predelayLeft.size, left.getLineMemory());
    // Starting at memoryLength lets a fresh or cleared reverb count as drained.
    quietSamples = memoryLength;
}

void MatrixReverb::reset() noexcept
{
    left.reset();
    right.reset();
    predelayLeft.clear();
    predelayRight.clear();
    quietSamples = memoryLength;
}

bool MatrixReverb::isResting() const noexcept
{
    return quietSamples >= memoryLength && left.hasQuietFilters() && right.hasQuietFilters();
}

float MatrixReverb::feedbackGain (float decay) noexcept
{
    const auto remainder = 1.0f - decay;
    // Decay 0.5 gives 0.35 × (1 − 0.125) = 0.30625; decay 1 gives 0.35 and decay 0 gives 0.
    return 0.35f * (1.0f - remainder * remainder * remainder);
}

bool MatrixReverb::process (const float* inLeft, const float* inRight, float* wetLeft, float* wetRight, int n,
                            float predelaySeconds, float size, float decay, float damping) noexcept
{
    n = std::min (n, blockLimit);

    if (n <= 0)
        return false;

    const auto stereo = inRight != nullptr && wetRight != nullptr;
    const auto quietInput = vellix::isQuiet (inLeft, n, silenceThreshold) && (! stereo || vellix::isQuiet (inRight, n, silenceThreshold));

    if (restsWhenSilent && quietInput && isResting())
    {
        // Positions and the sweep move on as if the network had run: the interpolation
        // and modulation of a tail that starts later are the same.
        predelayLeft.skip (n);
        left.skipFrames (n);

        if (stereo)
        {
            predelayRight.skip (n);
            right.skipFrames (n);
        }

        for (int k = 0; k < n; ++k)
        {
            phase += phaseIncrement;

            if (phase >= 1.0f)
                phase -= 1.0f;
        }

        std::fill (wetLeft, wetLeft + n, 0.0f);

        if (stereo)
            std::fill (wetRight, wetRight + n, 0.0f);

        return false;
    }

    const auto delaySamples = std::clamp ((int) std::floor (predelaySeconds * sampleRate), 0, predelayLeft.capacity);
    predelayLeft.process (inLeft, wetLeft, n, delaySamples);

    if (stereo)
        predelayRight.process (inRight, wetRight, n, delaySamples);

    // Every sample of this block uses the same gain.
    std::fill (feedbackGains.begin(), feedbackGains.begin() + n, feedbackGain (decay));

    for (int k = 0; k < n; ++k)
    {
        // A pending resync restarts the sweep at this sample, once.
        if (k == resyncIndex)
        {
            phase = 0.0f;
            resyncIndex = -1;
        }

        const auto position = phase * 2.0f * 3.14159265f * tableScale;
        // Keeping index at most tableSize − 2 means index + 1 always lies inside the table.
        const auto index = std::min ((int) position, tableSize - 2);
        const auto fraction = position - (float) index;
        const auto a = sineTable[(size_t) index];
        modulation[(size_t) k] = modulationDepth * (a + (sineTable[(size_t) index + 1] - a) * fraction);

        phase += phaseIncrement;

        if (phase >= 1.0f)
            phase -= 1.0f;
    }

    // The network works in place on the predelayed signal.
    left.processBlock (wetLeft, size, feedbackGains.data(), modulation.data(), damping, leftOffset, wetLeft, n);

    if (stereo)
        right.processBlock (wetRight, size, feedbackGains.data(), modulation.data(), damping, rightOffset, wetRight, n);

    const auto quiet = quietInput && left.wasQuiet() && (! stereo || right.wasQuiet());
    // Any sample that is not quiet restarts the count; at 48001 samples of memory and blocks of
    // 512, 94 quiet blocks are needed before the reverb can rest.
    quietSamples = quiet ? std::min (quietSamples + n, memoryLength) : 0;
    // True only when the network ran; a skipped or empty block returns false.
    return true;
}
