#pragma once

#include <cstddef>

namespace vellix::test::synth
{
/** Counts calls into the C heap (malloc, calloc, realloc, aligned allocations and free) made
    on the current thread while the scope is active. The framework's containers and buffers
    take their memory there rather than through operator new. */
class ScopedMallocCount
{
public:
    ScopedMallocCount() noexcept;
    ~ScopedMallocCount() noexcept;

    ScopedMallocCount (const ScopedMallocCount&) = delete;
    ScopedMallocCount& operator= (const ScopedMallocCount&) = delete;

    std::size_t calls() const noexcept;

private:
    std::size_t callsAtStart;
    bool wasActive;
};
} // namespace vellix::test::synth
