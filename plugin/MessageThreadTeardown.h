#pragma once

#include <juce_events/juce_events.h>

#include <optional>

/** Lets an object whose parts belong to the message thread be deleted on any thread.

    Hosts delete plug-in instances on threads of their own while the message loop runs, and
    stopping a timer or cancelling an asynchronous update does not wait for a callback that
    is already running. Derive from this first, so that it is destroyed last, and call
    lockMessageThread() first in the destructor: from there until the last member and base
    are gone the message thread is parked between two messages, so no timer, asynchronous
    update or listener call of the object runs or starts.

    On the message thread, and on a thread that already holds the lock (JUCE's Linux VST3
    wrapper releases instances under it), nothing is taken. A host whose message thread
    waits for the deleting thread would deadlock here, as it would in the wrapper's own
    locked releases.
*/
class MessageThreadTeardown
{
protected:
    MessageThreadTeardown() = default;
    ~MessageThreadTeardown() = default;

    void lockMessageThread()
    {
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
            && ! juce::MessageManager::existsAndIsLockedByCurrentThread())
            lock.emplace();
    }

private:
    std::optional<juce::MessageManagerLock> lock;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadTeardown)
};
