#pragma once

#include <cstddef>

namespace vellix::test
{
/** Counts the mutexes the current thread locks (or tries to lock) while a scope is active.

    The test binaries put themselves in front of the C library's pthread_mutex_lock and
    pthread_mutex_trylock, which JUCE's critical sections and std::mutex use; code that must
    never wait for another thread is run inside a ScopedLockCheck and its count must be zero.
*/
class ScopedLockCheck
{
public:
    ScopedLockCheck() noexcept;
    ~ScopedLockCheck() noexcept;

    ScopedLockCheck (const ScopedLockCheck&) = delete;
    ScopedLockCheck& operator= (const ScopedLockCheck&) = delete;

    /** False in ThreadSanitizer builds, whose own interceptors are left alone. */
    static bool isCounting() noexcept;

    /** Locks taken or tried on this thread since the scope began. */
    std::size_t locks() const noexcept;

private:
    std::size_t locksAtStart;
    bool wasActive;
};
} // namespace vellix::test
