/*
 * Counts heap allocations and frees per thread. It replaces the C library's malloc family and
 * every global operator new/delete with versions that bump thread-local counters and then call
 * glibc's __libc_* entry points. The counters only move while countingActive is set.
 * ScopedAllocationCheck sets that flag for its lifetime, records the counters when it starts,
 * reports the differences, and puts back the previous flag when it ends, so checks can nest. In
 * sanitizer builds the replacements are compiled out: the counters never move and isCounting() is
 * false.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

// The test binaries put themselves in front of both heaps: operator new/delete and the C
// library's malloc family, which JUCE's containers and buffers use. Both forward to glibc's
// own entry points, so one allocation is counted once. Sanitizer builds keep their own
// allocators (the sanitizers replace the same functions), and nothing is counted there.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
 #define VELLIX_COUNT_ALLOCATIONS 0
#else
 #define VELLIX_COUNT_ALLOCATIONS 1
#endif

namespace
{
// These are thread_local so a check sees only its own thread's heap use. Plain values with no
// dynamic initialisation can be used by the first allocation in the process.
thread_local bool countingActive = false;
thread_local std::size_t allocationCount = 0;
thread_local std::size_t deallocationCount = 0;
} // namespace

#if VELLIX_COUNT_ALLOCATIONS
extern "C"
{
    // Declared by hand so the replaced malloc family can reach glibc's allocator directly instead
    // of calling itself.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}

namespace
{
inline void countAllocation() noexcept
{
    if (countingActive)
        ++allocationCount;
}

// Freeing a null pointer is not counted, so deleting nullptr leaves deallocations() unchanged.
inline void countRelease (void* p) noexcept
{
    if (p != nullptr && countingActive)
        ++deallocationCount;
}

void* allocate (std::size_t size)
{
    countAllocation();

    // A zero-byte request is raised to one byte so operator new gets a distinct non-null block. A
    // null result becomes std::bad_alloc, as the throwing forms require.
    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    countAllocation();

    // The std::align_val_t is turned back into the plain alignment number memalign expects.
    if (auto* p = __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    countRelease (p);
    __libc_free (p);
}
} // namespace

extern "C"
{
    void* malloc (std::size_t size) noexcept
    {
        // The count is taken before forwarding, so a request that fails is still counted once.
        countAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t n, std::size_t size) noexcept
    {
        countAllocation();
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, std::size_t size) noexcept
    {
        // Each call counts as one allocation, including one that only resizes an existing block.
        countAllocation();
        return __libc_realloc (p, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    // Failure is reported by the return value, and *out is left untouched.
    int posix_memalign (void** out, std::size_t alignment, std::size_t size) noexcept
    {
        countAllocation();
        auto* p = __libc_memalign (alignment, size);

        if (p == nullptr)
            return 12; // ENOMEM

        *out = p;
        return 0;
    }

    void free (void* p) noexcept
    {
        countRelease (p);
        __libc_free (p);
    }
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms reuse the throwing path and turn its bad_alloc into nullptr.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

// Every delete form, sized and aligned included, ends in __libc_free, which frees blocks from both
// __libc_malloc and __libc_memalign.
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

#endif

namespace vellix::test
{
// Starting values are recorded before counting is switched on. Example: an outer check starts at 3
// and an inner one at 5; at 7, the inner check reports 2 and the outer one reports 4.
ScopedAllocationCheck::ScopedAllocationCheck() noexcept
    : allocationsAtStart (allocationCount),
      deallocationsAtStart (deallocationCount),
      wasActive (countingActive)
{
    countingActive = true;
}

ScopedAllocationCheck::~ScopedAllocationCheck() noexcept
{
    // The earlier flag is restored rather than cleared, so an enclosing check keeps counting after
    // a nested one ends.
    countingActive = wasActive;
}

bool ScopedAllocationCheck::isCounting() noexcept
{
    return VELLIX_COUNT_ALLOCATIONS != 0;
}

std::size_t ScopedAllocationCheck::allocations() const noexcept
{
    return allocationCount - allocationsAtStart;
}

std::size_t ScopedAllocationCheck::deallocations() const noexcept
{
    return deallocationCount - deallocationsAtStart;
}
} // namespace vellix::test
