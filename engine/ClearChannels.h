#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace vellix
{
/** Zeros into the channels from firstChannel on, numSamples of them from startSample, with the
    buffer's clear mark left as it is (taking the channel array of a buffer not marked clear
    does not change its mark). Inline: the library's clear costs a call of its own per channel,
    every block. */
inline void clearChannels (juce::AudioBuffer<float>& buffer, int firstChannel, int startSample, int numSamples) noexcept
{
    auto* const* channels = buffer.getArrayOfWritePointers();

    for (auto channel = firstChannel; channel < buffer.getNumChannels(); ++channel)
        std::fill_n (channels[channel] + startSample, numSamples, 0.0f);
}
} // namespace vellix
