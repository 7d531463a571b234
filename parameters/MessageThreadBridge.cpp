#include "parameters/MessageThreadBridge.h"

#include "parameters/ProcessorParameterBase.h"

#include <algorithm>

namespace zandrel
{
namespace
{
struct SharedBridge final : public juce::DeletedAtShutdown
{
    SharedBridge() = default;
    ~SharedBridge() override { clearSingletonInstance(); }

    MessageThreadBridge bridge;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (SharedBridge)
};
} // namespace

JUCE_IMPLEMENT_SINGLETON (SharedBridge)

std::atomic<int> MessageThreadBridge::instanceBridgesTicking { 0 };

//==============================================================================
MessageThreadBridge::Client::~Client()
{
    disconnect();
}

void MessageThreadBridge::Client::requestDelivery() noexcept
{
    // Any thread -> message thread: the flag, then the bridge's summary flag; the tick clears
    // the summary before it looks at the clients, so no request is missed.
    if (pending.exchange (true, std::memory_order_acq_rel))
        return;

    if (auto* b = bridge.load (std::memory_order_acquire))
        b->anyPending.store (true, std::memory_order_release);
}

void MessageThreadBridge::Client::disconnect()
{
    if (auto* b = bridge.load (std::memory_order_acquire))
        b->remove (*this);
}

//==============================================================================
MessageThreadBridge::~MessageThreadBridge()
{
    stopTimer();
    stopTicking();

    const juce::ScopedLock sl (clientsLock);

    for (auto* client : clients)
        if (client != nullptr)
            client->bridge.store (nullptr, std::memory_order_release);

    for (auto* parameter : watchedParameters)
        if (auto* base = ProcessorParameterBase::from (parameter); base != nullptr && base->bridge == this)
            base->bridge = nullptr;
}

void MessageThreadBridge::connect (Client& client)
{
    if (client.getBridge() == this)
        return;

    client.disconnect();

    {
        const juce::ScopedLock sl (clientsLock);
        clients.push_back (&client);
        client.bridge.store (this, std::memory_order_release);
    }

    if (client.pending.load (std::memory_order_acquire))
        anyPending.store (true, std::memory_order_release);
}

void MessageThreadBridge::remove (Client& client)
{
    const juce::ScopedLock sl (clientsLock);
    const auto found = std::find (clients.begin(), clients.end(), &client);

    if (found != clients.end())
    {
        // A client may leave during another's turn (a panel rebuilding its controls): its slot
        // empties now and the list closes up after the turn.
        if (delivering)
        {
            *found = nullptr;
            removedWhileDelivering = true;
        }
        else
        {
            clients.erase (found);
        }
    }

    client.bridge.store (nullptr, std::memory_order_release);
}

void MessageThreadBridge::watchParameters (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    watchedParameters = parameters;

    for (auto* parameter : watchedParameters)
        if (auto* base = ProcessorParameterBase::from (parameter))
            base->bridge = this;
}

void MessageThreadBridge::parameterWrittenOnAudioThread() noexcept
{
    parameterWritesPending.store (true, std::memory_order_release);
    anyPending.store (true, std::memory_order_release);
}

void MessageThreadBridge::start()
{
    stopped = false;
    startTimer (tickIntervalMs);

    if (! isShared && ! std::exchange (ticking, true))
        ++instanceBridgesTicking;
}

void MessageThreadBridge::stop()
{
    stopTimer();
    stopTicking();

    // A tick already under way on the message thread ends before the caller goes on.
    const juce::ScopedLock sl (clientsLock);
    stopped = true;
}

void MessageThreadBridge::stopTicking()
{
    // The last instance bridge to stop hands the shared bridge's turns back to its own timer.
    if (std::exchange (ticking, false) && --instanceBridgesTicking == 0)
        juce::MessageManager::callAsync ([]
                                         {
                                             if (auto* shared = SharedBridge::getInstanceWithoutCreating())
                                                 shared->bridge.resumeOwnTicks(); });
}

void MessageThreadBridge::resumeOwnTicks()
{
    if (instanceBridgesTicking.load() == 0 && ! stopped && ! isTimerRunning())
        startTimer (tickIntervalMs);
}

void MessageThreadBridge::timerCallback()
{
    auto anythingCrossed = deliverPending();

    // Every timer of its own wakes the message thread: the shared bridge's turns ride on an
    // instance's ticks while there is one.
    if (isShared)
    {
        if (instanceBridgesTicking.load() > 0)
        {
            stopTimer();
            return;
        }
    }
    else if (auto* shared = SharedBridge::getInstanceWithoutCreating())
    {
        anythingCrossed = shared->bridge.deliverPending() || anythingCrossed;
    }

    paceTicks (anythingCrossed);
}

void MessageThreadBridge::paceTicks (bool anythingCrossed)
{
    // An idle instance (and its open editor) wakes the message thread a quarter as often; the
    // first change after a quiet stretch waits one resting tick at most, the next ones one
    // short tick.
    if (anythingCrossed)
    {
        quietTicks = 0;

        if (getTimerInterval() != tickIntervalMs)
            startTimer (tickIntervalMs);
    }
    else if (quietTicks < restAfterQuietTicks && ++quietTicks == restAfterQuietTicks)
    {
        startTimer (restingTickIntervalMs);
    }
}

bool MessageThreadBridge::deliverPending()
{
    // An idle instance costs one load per tick.
    if (! anyPending.load (std::memory_order_acquire))
        return false;

    // A host thread inside a restore: the listeners behind the parameters include the host's
    // own controller, which must not be called meanwhile. Everything waits for the next tick.
    const juce::ScopedTryLock hostCall (hostCallLock);

    if (! hostCall.isLocked())
        return true;

    const juce::ScopedLock sl (clientsLock);

    if (stopped)
        return false;

    const juce::ScopedValueSetter<bool> turn (delivering, true);
    anyPending.store (false, std::memory_order_release);

    if (parameterWritesPending.exchange (false, std::memory_order_acq_rel))
        ProcessorParameterBase::notifyListenersOfAudioThreadWrites (watchedParameters);

    // Clients connected during a turn wait for the next one.
    for (size_t i = 0, n = clients.size(); i < n; ++i)
    {
        auto* client = clients[i];

        if (client != nullptr && client->pending.exchange (false, std::memory_order_acq_rel))
            client->deliver();
    }

    if (removedWhileDelivering)
    {
        clients.erase (std::remove (clients.begin(), clients.end(), nullptr), clients.end());
        removedWhileDelivering = false;
    }

    return true;
}

//==============================================================================
MessageThreadBridge& MessageThreadBridge::forParameter (const juce::AudioProcessorParameter* parameter)
{
    if (const auto* base = ProcessorParameterBase::from (parameter); base != nullptr && base->bridge != nullptr)
        return *base->bridge;

    return getShared();
}

MessageThreadBridge& MessageThreadBridge::getShared()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    auto& shared = SharedBridge::getInstance()->bridge;

    if (! shared.isShared)
    {
        shared.isShared = true;
        shared.start();
    }

    return shared;
}

bool MessageThreadBridge::isMessageThread() noexcept
{
    // The message thread is named once, before any other thread of the plug-in runs, and is
    // only ever read afterwards.
    const auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
}
} // namespace zandrel
