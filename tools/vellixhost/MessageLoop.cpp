#include "tools/vellixhost/MessageLoop.h"

#include <juce_events/juce_events.h>

namespace juce
{
// The framework's own step of its message loop, as its plug-in wrappers drive it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vellix::host
{
void runPendingMessages()
{
    const auto end = juce::Time::getMillisecondCounter() + 20;

    while (juce::dispatchNextMessageOnSystemQueue (true))
        if (juce::Time::getMillisecondCounter() >= end)
            break;
}
} // namespace vellix::host
