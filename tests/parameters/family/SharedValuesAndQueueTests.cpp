// Lock-free queue, shared values, asynchronous parameter listeners and tree listeners.
#include "FamilyTestSupport.h"

#include "parameters/AsyncAudioParameterListener.h"
#include "parameters/LockFreeQueue.h"
#include "parameters/Value.h"
#include "parameters/ZD_ValueTreeListener.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

using namespace zandrel;
using namespace vellix::test;

TEST (LockFreeQueue, Holds8191ActionsDropsTheNextAndReadsEmptyAsNothing)
{
    // The queue holds 8192 std::function slots, so it is created on the heap instead of on the
    // test's stack.
    auto queue = std::make_unique<LockFreeQueue<std::function<void()>, 8192>>();
    std::vector<int> ran;

    // Each action records its own index, so the drain below can show that nothing was lost and
    // that every action ran in write order. A failing write reports the index it stopped at.
    for (int i = 0; i < 8191; ++i)
        ASSERT_TRUE (queue->write ([&ran, i] { ran.push_back (i); })) << i;

    // A queue sized 8192 takes one action fewer than its size. This write is refused, and the size
    // check below shows that the -1 action was never stored.
    EXPECT_FALSE (queue->write ([&ran] { ran.push_back (-1); }));
    EXPECT_EQ (queue->getNumReady(), 8191);

    // read() hands back an empty std::function once nothing is ready, which converts to false and
    // ends the loop.
    while (auto action = queue->read())
        action();

    ASSERT_EQ (ran.size(), 8191u);
    for (int i = 0; i < 8191; ++i)
        ASSERT_EQ (ran[(size_t) i], i);

    // After the drain, further reads keep returning an empty action, and the ready count is back
    // to zero.
    EXPECT_FALSE (static_cast<bool> (queue->read()));
    EXPECT_EQ (queue->getNumReady(), 0);

    // Room again after the drain.
    EXPECT_TRUE (queue->write ([] {}));
}

TEST (LockFreeQueue, TheWriterNeverReleasesWhatAnEarlierEntryHeld)
{
    // An action whose captures live on the heap, as a controller action may.
    auto queue = std::make_unique<LockFreeQueue<std::function<void()>, 4>>();
    // A 256-byte capture is too large for the small-object storage of std::function in common
    // implementations, so this closure is kept on the heap.
    std::array<char, 256> bulky {};
    ASSERT_TRUE (queue->write ([bulky] { (void) bulky; }));
    // The action is taken out and run at once, so its heap storage is released on the reading
    // side.
    queue->read()();

    // The writer cycles through every slot, the bulky one included.
    std::size_t writerFrees = 0;
    // Eight writes into a four-slot ring wrap around it twice, so the slot that once held the
    // bulky closure is written again.
    for (int i = 0; i < 8; ++i)
    {
        {
            // The check is scoped to the write alone, so any freeing done by the read on the next
            // line is not counted.
            ScopedAllocationCheck check;
            ASSERT_TRUE (queue->write ([] {}));
            writerFrees += check.deallocations();
        }
        queue->read();
    }

    // Any deallocation inside write() would mean the writer destroyed a closure left behind in a
    // reused slot.
    EXPECT_EQ (writerFrees, 0u);
}

TEST (LockFreeQueue, OneProducerAndOneConsumerLoseAndDuplicateNothing)
{
    constexpr int count = 500000;
    // The small capacity makes the producer run into a full queue often, which exercises the retry
    // path.
    auto queue = std::make_unique<LockFreeQueue<int, 256>>();

    // The producer retries each value, yielding while the queue is full, so no value is skipped.
    std::thread producer ([&]
    {
        for (int i = 1; i <= count; ++i)
            while (! queue->write (i))
                std::this_thread::yield();
    });

    // Values start at 1 because the consumer treats 0, the value that read() returns on an empty
    // queue, as "nothing ready".
    int expected = 1;
    bool inOrder = true;

    while (expected <= count)
    {
        const auto item = queue->read();

        if (item == 0)
        {
            std::this_thread::yield();
            continue;
        }

        // One mismatch keeps inOrder false for good, while expected still advances once for each
        // item received.
        inOrder = inOrder && (item == expected);
        ++expected;
    }

    // The join waits until the consumer has taken all count items.
    producer.join();

    EXPECT_TRUE (inOrder);
    // Once exactly count items have been read the queue must be empty; a duplicated value would
    // still be waiting here.
    EXPECT_EQ (queue->read(), 0);
}

namespace
{
// The listener logs a pair of its tag and the value it reads from the Value at the moment it is
// notified.
struct RecordingValueListener : Value<int>::Listener
{
    explicit RecordingValueListener (std::vector<std::pair<int, int>>& log, int tag)
        : calls (log)
        , id (tag)
    {
    }

    // The value is read from the Value during the callback, not passed in, so a late notification
    // sees the newest value.
    void valueChanged (Value<int>* v) override { calls.emplace_back (id, v->getValue()); }

    std::vector<std::pair<int, int>>& calls;
    int id;
};
} // namespace

TEST (Value, TellsOnChangeAtOnceAndListenersLaterNewestFirst)
{
    Value<int> hold ("Keyboard Hold Value", 0);
    std::vector<int> changes;
    std::vector<std::pair<int, int>> told;
    RecordingValueListener first (told, 1), second (told, 2);

    hold.onChange = [&changes] (int v) { changes.push_back (v); };
    hold.addListener (&first);
    hold.addListener (&second);

    // Setting the current value again triggers neither onChange nor the listeners, even after the
    // message loop runs.
    hold.setValue (0); // unchanged: nothing at all
    runMessageLoop();
    EXPECT_TRUE (changes.empty());
    EXPECT_TRUE (told.empty());

    hold.setValue (1);
    // onChange runs synchronously inside setValue.
    EXPECT_EQ (changes, std::vector<int> { 1 });
    EXPECT_TRUE (told.empty()); // the listeners hear it on the message loop

    runMessageLoop();
    // The listener added last is told first, and both listeners read the value 1.
    EXPECT_EQ (told, (std::vector<std::pair<int, int>> { { 2, 1 }, { 1, 1 } }));
    EXPECT_EQ (hold.getName().toString(), "Keyboard Hold Value");

    // The listeners are locals declared after hold and are destroyed before it, so they are
    // removed here first.
    hold.removeListener (&first);
    hold.removeListener (&second);
}

TEST (Value, WritesFromTheAudioThreadReachListenersOnceWithTheNewestValue)
{
    Value<int> wheel ("Mod Wheel Value", 0);
    std::vector<std::pair<int, int>> told;
    RecordingValueListener listener (told, 1);
    wheel.addListener (&listener);

    std::thread audio ([&]
    {
        // Three writes happen off the message thread before any notification is delivered.
        for (const auto v : { 10, 20, 30 })
            wheel.setValue (v);
    });
    audio.join();

    runMessageLoop();
    // The three writes lead to a single notification, which reads the last value, 30.
    EXPECT_EQ (told, (std::vector<std::pair<int, int>> { { 1, 30 } }));

    wheel.removeListener (&listener);
}

namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout listenerLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Steps is an integer parameter and Level a float parameter, both spanning 0 to 4, and Switch
    // is a boolean.
    layout.add (makeInt ("Steps", 0, 4, 0), makeFloat ("Level", 0.0f, 4.0f, 0.0f), makeBool ("Switch", false));
    return layout;
}
} // namespace

TEST (AsyncAudioParameterListener, DeliversWholeNumbersOnlyForUnitIntervalRanges)
{
    HostProcessor host (listenerLayout());
    AsyncAudioParameterListener steps, level;
    std::vector<float> stepValues, levelValues;

    // Passing false means no call at attach time. Level passes true, so it is called at once with
    // its current value, 0.
    steps.attachToValueTreeParameter (&host.parameter ("Steps"), [&] (float v) { stepValues.push_back (v); }, false);
    level.attachToValueTreeParameter (&host.parameter ("Level"), [&] (float v) { levelValues.push_back (v); }, true);

    EXPECT_TRUE (stepValues.empty()); // not called now, nothing changed yet
    EXPECT_EQ (levelValues, std::vector<float> { 0.0f });

    // The change message carries the raw normalised value: 0.3 of 0..4 is 1.2.
    host.parameter ("Steps").sendValueChangedMessageToListeners (0.3f);
    // Level receives the same normalised 0.3, which is 1.2 on its range.
    host.parameter ("Level").sendValueChangedMessageToListeners (0.3f);

    // Sent from the test's own thread, the values arrive at once. Steps delivers the whole number
    // 1, while Level passes 1.2 through unchanged.
    EXPECT_EQ (stepValues, std::vector<float> { 1.0f });
    ASSERT_EQ (levelValues.size(), 2u);
    EXPECT_FLOAT_EQ (levelValues[1], 1.2f);
}

TEST (AsyncAudioParameterListener, CoalescesChangesFromOtherThreadsAndIgnoresLockedParameters)
{
    HostProcessor host (listenerLayout());
    AsyncAudioParameterListener listener;
    std::vector<float> values;
    auto& level = host.parameter ("Level");
    listener.attachToValueTreeParameter (&level, [&] (float v) { values.push_back (v); }, false);

    std::thread audio ([&]
    {
        // These changes come from another thread, so they must wait for delivery on the message
        // thread.
        for (const auto v : { 0.25f, 0.5f, 0.75f })
            level.setValueNotifyingHost (v);
    });
    audio.join();

    EXPECT_TRUE (values.empty());
    deliverToMessageThread (host);
    // The three changes are delivered as a single call with the last value, 0.75 of 0..4, which is
    // 3.
    EXPECT_EQ (values, std::vector<float> { 3.0f });

    // Locking the parameter through its ProcessorParameterBase makes the listener ignore further
    // changes.
    ProcessorParameterBase::from (&level)->locked = true;
    level.sendValueChangedMessageToListeners (1.0f);
    deliverToMessageThread (host);
    // The 1.0 change, which would be 4, is neither delivered nor stored; getValue still reports 3.
    EXPECT_EQ (values.size(), 1u);
    EXPECT_FLOAT_EQ (listener.getValue(), 3.0f);
}

TEST (AsyncAudioParameterListener, SwapFollowsTheNewParameterOnly)
{
    HostProcessor host (listenerLayout());
    AsyncAudioParameterListener listener;
    std::vector<float> values;

    listener.attachToValueTreeParameter (&host.parameter ("Level"), [&] (float v) { values.push_back (v); }, false);
    // Switch is turned on before the swap, so its current value is 1.
    host.parameter ("Switch").setValueNotifyingHost (1.0f);

    // Swapping calls the callback once with the new parameter's current value.
    listener.swapAttachedParameter (&host.parameter ("Switch"));
    EXPECT_EQ (values, std::vector<float> { 1.0f });

    // A Level change to 0.5, which would deliver 2, must no longer reach the callback.
    host.parameter ("Level").setValueNotifyingHost (0.5f);
    deliverToMessageThread (host);
    EXPECT_EQ (values.size(), 1u);
}

TEST (AsyncAudioParameterListener, CallNowWithoutCallbackIsCaughtNotCalled)
{
    HostProcessor host (listenerLayout());
    AsyncAudioParameterListener listener;
    // The catcher counts assertions instead of letting them stop the test.
    ScopedAssertionCatcher assertions;

    // A null callback combined with callNow set to true.
    listener.attachToValueTreeParameter (&host.parameter ("Level"), nullptr, true);
    host.parameter ("Level").setValueNotifyingHost (0.5f);

    // Exactly one assertion fires over the attach and the change. The value is still tracked
    // without a callback: 0.5 of 0..4 is 2.
    EXPECT_EQ (assertions.caught.load(), 1);
    EXPECT_FLOAT_EQ (listener.getValue(), 2.0f);
}

TEST (ValueTreeListener, ForwardsSetFunctionsAndUnregistersOnDestruction)
{
    juce::ValueTree tree ("processor_data");
    int properties = 0, added = 0, removed = 0, formerIndex = -1;

    {
        ZD_ValueTreeListener listener;
        tree.addListener (&listener);
        listener.tree = &tree;

        // Nothing set yet: notifications do nothing.
        tree.setProperty ("GlobalTempo", 120.0, nullptr);

        // Only changes to GlobalTempo are counted, so the callback's identifier is checked as
        // well.
        listener.onPropertyChanged = [&] (juce::ValueTree&, const juce::Identifier& id) { properties += (id == juce::Identifier ("GlobalTempo")); };
        listener.onChildAdded = [&] (juce::ValueTree&, juce::ValueTree&) { ++added; };
        listener.onChildRemoved = [&] (juce::ValueTree&, juce::ValueTree&, int index) { ++removed; formerIndex = index; };

        tree.setProperty ("GlobalTempo", 90.0, nullptr);
        tree.appendChild (juce::ValueTree ("child"), nullptr);
        // The removed child was at index 0, and that index is what the callback reports.
        tree.removeChild (0, nullptr);
    }

    // Only the 90.0 change counts, because the 120.0 change came before any callback was set.
    EXPECT_EQ (properties, 1);
    EXPECT_EQ (added, 1);
    EXPECT_EQ (removed, 1);
    EXPECT_EQ (formerIndex, 0);

    // The destroyed listener must be gone from the tree.
    tree.setProperty ("GlobalTempo", 60.0, nullptr);
    // The count stays at 1, so destroying the listener took it off the tree.
    EXPECT_EQ (properties, 1);
}
