/*
 * Replaces the C heap entry points for the test binary. Each replacement forwards to the C
 * library's own __libc_* function and, while a ScopedMallocCount is alive on the calling thread,
 * adds one to a per-thread counter. Both the flag and the counter are thread_local, so calls made
 * on other threads never count. Scopes can nest: each one records the count and flag it found, and
 * restores that flag when it ends.
 */
#include "MallocCounter.h"

#include <cstdlib>
#include <malloc.h>

// The test binary puts itself in front of the C library's heap functions and forwards to the
// library's own entry points.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}

namespace
{
// Set only while at least one ScopedMallocCount lives on this thread.
thread_local bool countingActive = false;
// Counts upward and is never reset; each scope reads its own share as a difference.
thread_local std::size_t heapCalls = 0;

inline void count() noexcept
{
    if (countingActive)
        ++heapCalls;
}
} // namespace

extern "C"
{
    void* malloc (std::size_t size) noexcept
    {
        count();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t n, std::size_t size) noexcept
    {
        count();
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, std::size_t size) noexcept
    {
        count();
        return __libc_realloc (p, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        count();
        // aligned_alloc is served by the library's memalign, with the same alignment and size.
        return __libc_memalign (alignment, size);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        count();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** out, std::size_t alignment, std::size_t size) noexcept
    {
        count();
        auto* p = __libc_memalign (alignment, size);

        // On failure the result is ENOMEM and *out is left untouched, as posix_memalign requires.
        if (p == nullptr)
            return 12; // ENOMEM

        *out = p;
        return 0;
    }

    void free (void* p) noexcept
    {
        // free(nullptr) does nothing, so it is not counted.
        if (p != nullptr)
            count();

        __libc_free (p);
    }
}

namespace vellix::test::synth
{
ScopedMallocCount::ScopedMallocCount() noexcept
    : callsAtStart (heapCalls)
    , wasActive (countingActive)
{
    countingActive = true;
}

ScopedMallocCount::~ScopedMallocCount() noexcept
{
    // Restores the flag this scope found, so an outer scope keeps counting after an inner one
    // ends.
    countingActive = wasActive;
}

std::size_t ScopedMallocCount::calls() const noexcept
{
    // Only the calls made since this scope began, including those made under nested scopes.
    return heapCalls - callsAtStart;
}
} // namespace vellix::test::synth
