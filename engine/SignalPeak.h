#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vellix
{
/** The largest magnitude among n samples (0 for none). Compared as the bits of |x|, whose
    order as integers is that of the magnitudes, so the loop vectorises; a NaN counts as
    larger than any number. */
inline float peakMagnitude (const float* samples, int n) noexcept
{
    std::uint32_t largest = 0;

    for (int i = 0; i < n; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        largest = std::max (largest, bits & 0x7fffffffu);
    }

    float peak;
    std::memcpy (&peak, &largest, sizeof (peak));
    return peak;
}
} // namespace vellix
