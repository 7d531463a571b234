#pragma once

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

    Writer thread -> message thread: the writer only raises an atomic flag, which a timer on
    the message thread collects. Posting a message instead (an AsyncUpdater) can allocate in
    the message queue, which the audio thread must never do.
*/
template <typename T>
class Value : private juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void valueChanged (Value<T>* value) = 0;
    };

    /** How often the message thread looks for a change to announce. */
    static constexpr int notificationIntervalMs = 10;

    Value (const juce::Identifier& nameToUse, T initialValue)
        : value (initialValue)
        , name (nameToUse)
    {
        startTimer (notificationIntervalMs);
    }

    ~Value() override { stopTimer(); }

    /** Stores a different value, calls onChange with it and schedules the listeners. */
    void setValue (T newValue)
    {
        if (value.exchange (newValue) == newValue)
            return;

        if (onChange)
            onChange (newValue);

        changePending.store (true, std::memory_order_release);
    }

    T getValue() const noexcept { return value.load(); }

    const juce::Identifier& getName() const noexcept { return name; }

    /** Message thread only. */
    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Set by the owner before the value is first written. */
    std::function<void (T)> onChange;

    // Written by the audio thread and read by the message thread.
    std::atomic<T> value;

    const juce::Identifier name;

private:
    void timerCallback() override
    {
        if (! changePending.exchange (false, std::memory_order_acq_rel))
            return;

        // g++ 12 misreads the list's on-stack iterator registration as a dangling pointer.
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
        listeners.call ([this] (Listener& l) { l.valueChanged (this); });
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    }

    std::atomic<bool> changePending { false };
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (Value)
};
} // namespace zandrel
