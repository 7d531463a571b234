/*
 * Puts this executable in front of the C library's mutex, read-write lock, condition, semaphore,
 * I/O, sleep and raw syscall entry points, and counts each call on the calling thread while a
 * ScopedLockCheck is active before forwarding it to the real function. The mutex calls reach the
 * library through versioned symbol names, and the others through pointers looked up with
 * dlsym(RTLD_NEXT) before main. The counters and the active flag are thread_local, so a scope
 * counts only its own thread's calls. A ScopedLockCheck records the counts at its start and
 * reports the differences. In sanitizer builds none of these definitions exist, so both
 * differences stay zero.
 */
#include "support/LockCounter.h"

#include <cstdarg>
#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

// The sanitizers intercept the same functions; their builds count nothing.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define VELLIX_COUNT_LOCKS 0
#else
#define VELLIX_COUNT_LOCKS 1
#endif

namespace
{
// Off by default, so calls made outside any scope, static initialisation included, are never
// counted.
thread_local bool countingActive = false;
// The counters only grow and are never reset; scopes read differences from their starting values,
// so nested scopes each see their own share.
thread_local std::size_t lockCount = 0;
thread_local std::size_t systemCallCount = 0;
} // namespace

#if VELLIX_COUNT_LOCKS
// The C library's own mutex entry points, reached by their versioned names (they are not
// linkable under their plain ones).
extern "C" int vellixRealMutexLock (pthread_mutex_t*);
extern "C" int vellixRealMutexTryLock (pthread_mutex_t*);
// Binds the declared name to the library's versioned mutex symbol, so the forwarding call below
// reaches the real lock rather than this file's own pthread_mutex_lock, which would call itself.
__asm__(".symver vellixRealMutexLock,__pthread_mutex_lock@GLIBC_2.2.5");
__asm__(".symver vellixRealMutexTryLock,__pthread_mutex_trylock@GLIBC_2.2.5");

namespace
{
/** The next definition of a C library function. Looked up without a function-local static:
    its guard may itself wait through syscall(), which lands here. */
template <typename Function>
Function next (Function& cache, const char* name) noexcept
{
    // A null cache means the name has not been looked up yet; after that the cached pointer is
    // returned without another dlsym.
    if (cache == nullptr)
        cache = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));

    return cache;
}

inline void countLock() noexcept
{
    if (countingActive)
        ++lockCount;
}

inline void countSystemCall() noexcept
{
    if (countingActive)
        ++systemCallCount;
}

// Pastes the name into its cache variable and its string, e.g. VELLIX_NEXT (read) becomes next
// (real_read, "read").
#define VELLIX_NEXT(name) next (real_##name, #name)

decltype (&pthread_rwlock_rdlock) real_pthread_rwlock_rdlock = nullptr;
decltype (&pthread_rwlock_wrlock) real_pthread_rwlock_wrlock = nullptr;
decltype (&pthread_rwlock_tryrdlock) real_pthread_rwlock_tryrdlock = nullptr;
decltype (&pthread_rwlock_trywrlock) real_pthread_rwlock_trywrlock = nullptr;
decltype (&pthread_cond_wait) real_pthread_cond_wait = nullptr;
decltype (&pthread_cond_timedwait) real_pthread_cond_timedwait = nullptr;
decltype (&sem_wait) real_sem_wait = nullptr;
decltype (&sem_timedwait) real_sem_timedwait = nullptr;
decltype (&write) real_write = nullptr;
decltype (&writev) real_writev = nullptr;
decltype (&send) real_send = nullptr;
decltype (&sendto) real_sendto = nullptr;
decltype (&sendmsg) real_sendmsg = nullptr;
decltype (&read) real_read = nullptr;
decltype (&poll) real_poll = nullptr;
decltype (&nanosleep) real_nanosleep = nullptr;
// Declared with six fixed long arguments, so the variadic wrapper below can forward what it read
// in one call.
long (*real_syscall) (long, long, long, long, long, long, long) = nullptr;

// Looked up before main, while nothing is counted.
[[maybe_unused]] const bool resolvedBeforeMain = []
{
    // Filling every cache during static initialisation means no lookup has to run inside a
    // counting scope later.
    VELLIX_NEXT (pthread_rwlock_rdlock);
    VELLIX_NEXT (pthread_rwlock_wrlock);
    VELLIX_NEXT (pthread_rwlock_tryrdlock);
    VELLIX_NEXT (pthread_rwlock_trywrlock);
    VELLIX_NEXT (pthread_cond_wait);
    VELLIX_NEXT (pthread_cond_timedwait);
    VELLIX_NEXT (sem_wait);
    VELLIX_NEXT (sem_timedwait);
    VELLIX_NEXT (write);
    VELLIX_NEXT (writev);
    VELLIX_NEXT (send);
    VELLIX_NEXT (sendto);
    VELLIX_NEXT (sendmsg);
    VELLIX_NEXT (read);
    VELLIX_NEXT (poll);
    VELLIX_NEXT (nanosleep);
    VELLIX_NEXT (syscall);
    return true;
}();
} // namespace

extern "C"
{
    // Calls from this executable (JUCE is linked into it) land here; all forward to the C
    // library's own entry points.
    int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
    {
        // Counted before the lock is taken, so a call that then blocks is counted as well.
        countLock();
        return vellixRealMutexLock (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
    {
        countLock();
        // A try is counted whether or not it gets the lock.
        return vellixRealMutexTryLock (mutex);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock) noexcept
    {
        countLock();
        return VELLIX_NEXT (pthread_rwlock_rdlock) (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock) noexcept
    {
        countLock();
        return VELLIX_NEXT (pthread_rwlock_wrlock) (lock);
    }

    int pthread_rwlock_tryrdlock (pthread_rwlock_t* lock) noexcept
    {
        countLock();
        return VELLIX_NEXT (pthread_rwlock_tryrdlock) (lock);
    }

    int pthread_rwlock_trywrlock (pthread_rwlock_t* lock) noexcept
    {
        countLock();
        return VELLIX_NEXT (pthread_rwlock_trywrlock) (lock);
    }

    int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        countLock();
        // Waits are counted with the locks, since each one blocks on another thread.
        return VELLIX_NEXT (pthread_cond_wait) (condition, mutex);
    }

    int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const struct timespec* until)
    {
        countLock();
        return VELLIX_NEXT (pthread_cond_timedwait) (condition, mutex, until);
    }

    int sem_wait (sem_t* semaphore)
    {
        countLock();
        return VELLIX_NEXT (sem_wait) (semaphore);
    }

    int sem_timedwait (sem_t* semaphore, const struct timespec* until)
    {
        countLock();
        return VELLIX_NEXT (sem_timedwait) (semaphore, until);
    }

    ssize_t write (int fd, const void* data, size_t size)
    {
        // The posting, sleeping and I/O calls go to the second counter, not the lock count.
        countSystemCall();
        return VELLIX_NEXT (write) (fd, data, size);
    }

    ssize_t writev (int fd, const struct iovec* vectors, int count)
    {
        countSystemCall();
        return VELLIX_NEXT (writev) (fd, vectors, count);
    }

    ssize_t send (int fd, const void* data, size_t size, int flags)
    {
        countSystemCall();
        return VELLIX_NEXT (send) (fd, data, size, flags);
    }

    ssize_t sendto (int fd, const void* data, size_t size, int flags, const struct sockaddr* address, socklen_t length)
    {
        countSystemCall();
        return VELLIX_NEXT (sendto) (fd, data, size, flags, address, length);
    }

    ssize_t sendmsg (int fd, const struct msghdr* message, int flags)
    {
        countSystemCall();
        return VELLIX_NEXT (sendmsg) (fd, message, flags);
    }

    ssize_t read (int fd, void* data, size_t size)
    {
        countSystemCall();
        return VELLIX_NEXT (read) (fd, data, size);
    }

    int poll (struct pollfd* fds, nfds_t count, int timeoutMs)
    {
        countSystemCall();
        return VELLIX_NEXT (poll) (fds, count, timeoutMs);
    }

    int nanosleep (const struct timespec* duration, struct timespec* remaining)
    {
        countSystemCall();
        return VELLIX_NEXT (nanosleep) (duration, remaining);
    }

    // Direct futex calls (std::atomic waits, one-time initialisation) and any other raw call.
    long syscall (long number, ...)
    {
        va_list args;
        va_start (args, number);
        // Six arguments are read and forwarded whatever the call number.
        long a[6];

        for (auto& arg : a)
            arg = va_arg (args, long);

        va_end (args);
        // Raw calls such as futex waits go to the lock count, not the system call count.
        countLock();
        return VELLIX_NEXT (syscall) (number, a[0], a[1], a[2], a[3], a[4], a[5]);
    }
}
#endif

namespace vellix::test
{
// The current totals become this scope's baseline, and the outer scope's flag is kept so the
// destructor can restore it.
ScopedLockCheck::ScopedLockCheck() noexcept
    : locksAtStart (lockCount)
    , systemCallsAtStart (systemCallCount)
    , wasActive (countingActive)
{
    countingActive = true;
}

ScopedLockCheck::~ScopedLockCheck() noexcept
{
    // Restoring rather than clearing keeps an enclosing scope counting after an inner one ends.
    countingActive = wasActive;
}

bool ScopedLockCheck::isCounting() noexcept
{
    // Fixed at compile time by the sanitizer check above.
    return VELLIX_COUNT_LOCKS != 0;
}

std::size_t ScopedLockCheck::locks() const noexcept
{
    // Unsigned subtraction of the baseline from the running total gives the calls made since the
    // scope began.
    return lockCount - locksAtStart;
}

std::size_t ScopedLockCheck::systemCalls() const noexcept
{
    return systemCallCount - systemCallsAtStart;
}
} // namespace vellix::test
