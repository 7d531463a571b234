#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
#include <vector>

namespace vellix::test::effects
{
constexpr double sampleRate = 48000.0;
constexpr int subBlock = 32;

/** Runs `process (buffer, start, n)` over the whole buffer in sub-blocks of `blockSize`. */
inline void processInSubBlocks (juce::AudioBuffer<float>& buffer, int blockSize,
                                const std::function<void (juce::AudioBuffer<float>&, int, int)>& process)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        process (buffer, start, std::min (blockSize, buffer.getNumSamples() - start));
}

inline juce::AudioBuffer<float> makeBuffer (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    buffer.clear();
    return buffer;
}

inline std::vector<float> channelCopy (const juce::AudioBuffer<float>& buffer, int channel, int start = 0, int length = -1)
{
    if (length < 0)
        length = buffer.getNumSamples() - start;

    const auto* data = buffer.getReadPointer (channel, start);
    return { data, data + length };
}

inline int countSubnormals (const float* data, int n)
{
    int count = 0;

    for (int i = 0; i < n; ++i)
        if (std::fpclassify (data[i]) == FP_SUBNORMAL)
            ++count;

    return count;
}

/** Largest absolute difference between successive samples: a click shows up as a step far
    larger than the signal's own slope. */
inline double largestStep (const float* data, int n)
{
    double largest = 0.0;

    for (int i = 1; i < n; ++i)
        largest = std::max (largest, (double) std::abs (data[i] - data[i - 1]));

    return largest;
}
} // namespace vellix::test::effects
