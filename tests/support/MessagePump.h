#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace vellix::test
{
/** Runs the message loop for a while, so timers and asynchronous updates get their turn. */
inline void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs the message loop until the condition holds; the condition's last answer. The bound
    only stops a test whose condition never comes (a fault): it is far beyond what any load
    can stretch a wait to, so a test never fails because the machine was busy. */
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 120000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition() && juce::Time::getMillisecondCounter() < end)
        pumpFor (5);

    return condition();
}
/** Runs the message loop until everything posted to it before this call has been delivered
    (asynchronous updates, posted calls), however long a busy machine takes for that. */
inline void settle()
{
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered]
                                     { delivered->store (true); });
    pumpUntil ([delivered]
               { return delivered->load(); });
}

/** settle(), and then until the library's thread has put in place all it began (the stores,
    reloads and take-ins whose ends the browser's lists show), however long that takes. */
template <typename Library>
void settleWithLibrary (const Library* library)
{
    settle();

    while (library != nullptr && library->hasBackgroundWork())
    {
        pumpUntil ([library]
                   { return ! library->hasBackgroundWork(); });
        settle();
    }
}

/** Runs the work on a thread of its own, as a host's thread, while this (the message)
    thread's loop turns, until the work returns. */
inline void runMessageLoopWhile (const std::function<void()>& hostThreadWork)
{
    std::atomic<bool> done { false };
    std::thread host ([&]
                      {
                          hostThreadWork();
                          done = true; });

    while (! done.load())
        pumpFor (2);

    host.join();
}
} // namespace vellix::test
