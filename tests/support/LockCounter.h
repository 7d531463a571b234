#pragma once

#include <cstddef>

namespace vellix::test
{
/** Counts, on the current thread while a scope is active, every way code can wait for another
    thread or enter the kernel on purpose.

    The test binaries put themselves in front of the C library's entry points that JUCE and
    the standard library use: mutexes (pthread_mutex_lock/trylock, which std::mutex and JUCE's
    critical sections use), read-write locks, condition and semaphore waits and direct futex
    calls (the waits behind every blocking primitive), and the system calls that post, sleep
    or do I/O (write, writev, send, sendto, sendmsg, read, poll, nanosleep, syscall). Code that
    must never wait is run inside a ScopedLockCheck and both counts must be zero.
*/
class ScopedLockCheck
{
public:
    ScopedLockCheck() noexcept;
    ~ScopedLockCheck() noexcept;

    ScopedLockCheck (const ScopedLockCheck&) = delete;
    ScopedLockCheck& operator= (const ScopedLockCheck&) = delete;

    /** False in sanitizer builds, whose own interceptors are left alone: nothing is counted. */
    static bool isCounting() noexcept;

    /** Locks taken or tried, and waits, on this thread since the scope began. */
    std::size_t locks() const noexcept;

    /** Posting, sleeping and I/O system calls on this thread since the scope began. */
    std::size_t systemCalls() const noexcept;

private:
    std::size_t locksAtStart, systemCallsAtStart;
    bool wasActive;
};
} // namespace vellix::test
