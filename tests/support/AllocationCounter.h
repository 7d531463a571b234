#pragma once

#include <cstddef>

namespace vellix::test
{
/** Counts heap allocations made on the current thread while a scope is active.

    The test binaries replace the global operator new/delete and the C library's malloc
    family (which JUCE's arrays and buffers use); code under test that must be real-time
    safe is run inside a ScopedAllocationCheck and the count of allocations (and frees)
    seen inside it must be zero.
*/
class ScopedAllocationCheck
{
public:
    ScopedAllocationCheck() noexcept;
    ~ScopedAllocationCheck() noexcept;

    ScopedAllocationCheck (const ScopedAllocationCheck&) = delete;
    ScopedAllocationCheck& operator= (const ScopedAllocationCheck&) = delete;

    /** False in sanitizer builds, whose allocators are left alone: nothing is counted. */
    static bool isCounting() noexcept;

    /** Allocations and frees on this thread since the scope began. */
    std::size_t allocations() const noexcept;
    std::size_t deallocations() const noexcept;

private:
    std::size_t allocationsAtStart, deallocationsAtStart;
    bool wasActive;
};
} // namespace vellix::test
