#include "support/LockCounter.h"

#include <pthread.h>

// ThreadSanitizer intercepts the same functions; its builds count nothing.
#if defined(__SANITIZE_THREAD__)
#define VELLIX_COUNT_LOCKS 0
#else
#define VELLIX_COUNT_LOCKS 1
#endif

namespace
{
thread_local bool countingActive = false;
thread_local std::size_t lockCount = 0;
} // namespace

#if VELLIX_COUNT_LOCKS
// The C library's own entry points, reached by their versioned names (they are not linkable
// under their plain ones).
extern "C" int vellixRealMutexLock (pthread_mutex_t*);
extern "C" int vellixRealMutexTryLock (pthread_mutex_t*);
__asm__(".symver vellixRealMutexLock,__pthread_mutex_lock@GLIBC_2.2.5");
__asm__(".symver vellixRealMutexTryLock,__pthread_mutex_trylock@GLIBC_2.2.5");

extern "C"
{

    // Calls from this executable (JUCE is linked into it) land here; both forward to the C
    // library's own entry points.
    int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
    {
        if (countingActive)
            ++lockCount;

        return vellixRealMutexLock (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
    {
        if (countingActive)
            ++lockCount;

        return vellixRealMutexTryLock (mutex);
    }
}
#endif

namespace vellix::test
{
ScopedLockCheck::ScopedLockCheck() noexcept
    : locksAtStart (lockCount)
    , wasActive (countingActive)
{
    countingActive = true;
}

ScopedLockCheck::~ScopedLockCheck() noexcept
{
    countingActive = wasActive;
}

bool ScopedLockCheck::isCounting() noexcept
{
    return VELLIX_COUNT_LOCKS != 0;
}

std::size_t ScopedLockCheck::locks() const noexcept
{
    return lockCount - locksAtStart;
}
} // namespace vellix::test
