#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace vellix
{
/** The largest magnitude among n samples (0 for none), found with the vector operations. */
inline float peakMagnitude (const float* samples, int n) noexcept
{
    if (n <= 0)
        return 0.0f;

    const auto range = juce::FloatVectorOperations::findMinAndMax (samples, n);
    return std::max (-range.getStart(), range.getEnd());
}
} // namespace vellix
