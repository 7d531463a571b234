#pragma once

#include <cmath>
#include <vector>

namespace zandrel::ohm::dsp
{
/** Ring storage of a delay line: a power-of-two ring long enough for the maximum delay
    plus one block, with one trailing copy of the first ring sample so that linear
    interpolation can read one sample past the end without wrapping. */
template <typename T>
class DelayLineData
{
public:
    void set_sample_freq (float newSampleRate)
    {
        sampleRate = newSampleRate;
        update_buffer_size();
    }

    void set_max_delay_time (float seconds)
    {
        maxDelayTime = seconds;
        update_buffer_size();
    }

    float get_sample_freq() const noexcept { return sampleRate; }
    float get_max_delay_time() const noexcept { return maxDelayTime; }
    long get_ring_length() const noexcept { return ringLength; }
    long get_mask() const noexcept { return mask; }
    long get_max_block_length() const noexcept { return maxBlockLength; }

    T* get_ring() noexcept { return ring; }
    const T* get_ring() const noexcept { return ring; }

    /** Copies the first ring sample into the trailing guard. */
    void update_guard() noexcept
    {
        if (ring != nullptr)
            ring[ringLength] = ring[0];
    }

    void clear() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), T {});
    }

    /** Sizes the ring for the maximum delay and the sample rate; allocates, so it only
        runs when either changes. */
    void update_buffer_size()
    {
        if (! (maxDelayTime > 0.0f && sampleRate > 0.0f))
            return;

        const auto needed = (long) std::ceil ((double) maxDelayTime * (double) sampleRate) + maxBlockLength - 1;
        long length = 1;

        while (length <= needed)
            length <<= 1;

        ringLength = length;
        mask = length - 1;
        buffer.assign ((size_t) (ringLength + leadingGuard + trailingGuard), T {});
        ring = buffer.data() + leadingGuard;
    }

private:
    std::vector<T> buffer;
    T* ring = nullptr;
    float sampleRate = 0.0f;
    float maxDelayTime = 0.0f;
    long leadingGuard = 0;
    long trailingGuard = 1;
    long maxBlockLength = 128;
    long ringLength = 0;
    long mask = 0;
};
} // namespace zandrel::ohm::dsp
