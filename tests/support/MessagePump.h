#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace vellix::test
{
/** Runs the message loop for a while, so timers and asynchronous updates get their turn. */
inline void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs the message loop until the condition holds or the time is up; the condition's last answer. */
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition() && juce::Time::getMillisecondCounter() < end)
        pumpFor (5);

    return condition();
}
} // namespace vellix::test
