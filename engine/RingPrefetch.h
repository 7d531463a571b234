#pragma once

#include <algorithm>
#include <cstdint>

namespace vellix
{
/** Asks for the cache lines holding `count` samples of a ring, from `start` on and wrapping
    at `length`, ahead of the next pass over them (to read or to write: a line only this
    core holds arrives ready for writing either way). A hint only: nothing is read or
    written, and an address the hint names is never dereferenced. SSE's prefetch, which
    every x86-64 has, as an instruction of its own: the compiler deletes a loop that holds
    nothing but its prefetch builtin.

    The effect lines are read and written in short stretches, many lines in turn. The stretch
    a line writes next was last touched a ring's length ago; the one it reads next was
    written a delay's worth of samples ago, twice as many blocks back at 96 kHz as at 48 kHz,
    and by then the rest of the block's work has pushed it out of the core's own cache.
    Asked for one stretch ahead, neither has to be waited for. */
template <typename Sample>
inline void prefetchRingStretch (const Sample* ring, long length, long start, long count) noexcept
{
    constexpr std::uintptr_t lineBytes = 64;

    if (length <= 0 || count <= 0)
        return;

    // Callers ask from at most a ring's length either side of it: no division needed.
    while (start < 0)
        start += length;

    while (start >= length)
        start -= length;

    count = std::min (count, length);

    // In at most two pieces: up to the ring's end, then on from its start.
    while (count > 0)
    {
        const auto run = std::min (count, length - start);
        const auto first = reinterpret_cast<std::uintptr_t> (ring + start) & ~(lineBytes - 1);
        const auto last = reinterpret_cast<std::uintptr_t> (ring + start + run - 1);

        for (auto line = first; line <= last; line += lineBytes)
        {
           #if defined(__x86_64__) || defined(__i386__)
            asm volatile ("prefetcht0 (%0)" : : "r"(line));
           #else
            __builtin_prefetch (reinterpret_cast<const void*> (line));
           #endif
        }

        count -= run;
        start = 0;
    }
}
} // namespace vellix
