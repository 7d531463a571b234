#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

/** Calls `store` on the message thread a short while after the last change of the trees it
    watches, so that a setting changed is stored without waiting for a host's save or the
    instance's close (a Standalone only writes as it quits), and a control dragged through many
    values is stored once it rests. Changes made while `ignore` is held (the instance itself
    building the trees it stores) do not count. A change reported on another thread only asks
    the message thread to start the wait. Destroyed on the message thread, or on a thread
    holding its lock.
*/
class SettingsChangeWatch final : private juce::ValueTree::Listener,
                                  private juce::Timer,
                                  private juce::AsyncUpdater
{
public:
    explicit SettingsChangeWatch (std::function<void()> storeFunction, int delayMilliseconds = 1000)
        : store (std::move (storeFunction))
        , delay (delayMilliseconds)
    {
    }

    ~SettingsChangeWatch() override
    {
        cancelPendingUpdate();
        stopTimer();
    }

    void watch (juce::ValueTree& tree) { tree.addListener (this); }
    void stopWatching (juce::ValueTree& tree) { tree.removeListener (this); }

    /** Any thread but the audio thread. */
    void changed()
    {
        if (ignoring > 0)
            return;

        if (juce::MessageManager::existsAndIsLockedByCurrentThread())
            startTimer (delay); // a later change restarts the wait
        else
            triggerAsyncUpdate();
    }

    /** Message thread: a write of everything changed so far (a host's save) leaves nothing to
        wait for. */
    void cancel()
    {
        cancelPendingUpdate();
        stopTimer();
    }

    /** Message thread: what the trees go through meanwhile is no change of a setting. */
    struct Ignore
    {
        explicit Ignore (SettingsChangeWatch& w)
            : watch (w)
        {
            ++watch.ignoring;
        }
        ~Ignore() { --watch.ignoring; }

        SettingsChangeWatch& watch;
        JUCE_DECLARE_NON_COPYABLE (Ignore)
    };

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { changed(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { changed(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { changed(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { changed(); }
    void valueTreeRedirected (juce::ValueTree&) override { changed(); }

    void handleAsyncUpdate() override { startTimer (delay); }

    void timerCallback() override
    {
        stopTimer();
        const Ignore ownTrees (*this);
        store();
    }

    std::function<void()> store;
    const int delay;
    std::atomic<int> ignoring { 0 }; // counted on the message thread

    JUCE_DECLARE_NON_COPYABLE (SettingsChangeWatch)
};
