#pragma once

#include <cstdint>
#include <cstring>

namespace vellix
{
/** Whether every one of n samples lies below threshold in magnitude (true for none). The
    bits of |x| compare as integers in the order of the magnitudes, so the loop vectorises
    on any x86; a NaN counts as loud. */
inline bool isQuiet (const float* samples, int n, float threshold) noexcept
{
    std::int32_t limit;
    std::memcpy (&limit, &threshold, sizeof (limit));
    std::int32_t loud = 0;

    for (int i = 0; i < n; ++i)
    {
        std::int32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        loud |= (bits & 0x7fffffff) >= limit ? 1 : 0;
    }

    return loud == 0;
}
} // namespace vellix
