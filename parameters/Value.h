#pragma once

#include "parameters/MessageThreadBridge.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace zandrel
{
/** An observable value written on any thread.

    onChange runs synchronously on the writing thread (it must be real-time safe when the
    audio thread writes); the listeners are told later on the message thread and read the
    value then, which may have moved on.

    Writer thread -> message thread: the writer only raises an atomic flag, which the bridge
    it is connected to collects at its next tick. The owner of an instance connects its values
    to the instance's bridge; a value with listeners and no bridge uses the shared one.
*/
template <typename T>
class Value : private MessageThreadBridge::Client
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void valueChanged (Value<T>* value) = 0;
    };

    Value (const juce::Identifier& nameToUse, T initialValue)
        : value (initialValue)
        , name (nameToUse)
    {
    }

    ~Value() override { disconnect(); }

    /** Stores a different value, calls onChange with it and schedules the listeners. */
    void setValue (T newValue)
    {
        if (value.exchange (newValue) == newValue)
            return;

        if (onChange)
            onChange (newValue);

        requestDelivery();
    }

    T getValue() const noexcept { return value.load(); }

    const juce::Identifier& getName() const noexcept { return name; }

    /** The listeners are told at this bridge's ticks. Before the value is shared. */
    void connectTo (MessageThreadBridge& bridge) { bridge.connect (*this); }

    /** Message thread only. */
    void addListener (Listener* listener)
    {
        // A value built on a host thread is connected by its owner.
        if (getBridge() == nullptr && MessageThreadBridge::isMessageThread())
            connectTo (MessageThreadBridge::getShared());

        listeners.add (listener);
    }

    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Set by the owner before the value is first written. */
    std::function<void (T)> onChange;

    // Written by the audio thread and read by the message thread.
    std::atomic<T> value;

    const juce::Identifier name;

private:
    void deliver() override
    {
        // g++ 12 misreads the list's on-stack iterator registration as a dangling pointer.
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
        listeners.call ([this] (Listener& l) { l.valueChanged (this); });
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    }

    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (Value)
};
} // namespace zandrel
