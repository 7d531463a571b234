// Static, ramped and queueable parameters: what they deliver, when, and on which thread.
#include "FamilyTestSupport.h"

#include "parameters/RampedParameter.h"
#include "parameters/RampedQueueableParameter.h"
#include "parameters/ScopedAudioThread.h"
#include "parameters/StaticParameter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace zandrel;
using namespace vellix::test;

namespace
{
// Every test builds a fresh host from this layout, so no value set in one test reaches another.
// Level and Other span 0 to 1, so a normalised value equals the plain one. Span spans 0 to 5,
// Count 0 to 5 and Offset −5 to 0.
juce::AudioProcessorValueTreeState::ParameterLayout familyLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeFloat ("Level", 0.0f, 1.0f, 0.0f),
                makeFloat ("Other", 0.0f, 1.0f, 0.0f),
                makeFloat ("Span", 0.0f, 5.0f, 0.0f),
                makeInt ("Count", 0, 5, 0),
                makeInt ("Offset", -5, 0, 0),
                makeBool ("Flag", false));
    return layout;
}

// The handler captures this, so the Delivered object must outlive every call the parameter makes
// through it. Values are kept in delivery order.
struct Delivered
{
    std::vector<float> values;
    std::function<void (float)> handler()
    {
        return [this] (float v) { values.push_back (v); };
    }
};

// The size check is a fatal assertion, so on a length mismatch this helper returns before indexing
// past either vector.
void expectSteps (const std::vector<float>& values, const std::vector<float>& expected)
{
    ASSERT_EQ (values.size(), expected.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR (values[i], expected[i], 1e-6f) << "step " << i;
}
} // namespace

// The ramp length grows with the rate: 4 ticks at 44.1 and 48 kHz, 8 at 88.2, 9 at 96 and 19 at
// 192 kHz. At 48 kHz a ramp from 0 to 1 delivers 0.25, 0.5, 0.75 and 1.
TEST (RampedParameters, ReachTheTargetInTheTicksTheSampleRateGives)
{
    struct Case
    {
        float rate;
        int ticks;
    };

    for (const auto& c : { Case { 44100.0f, 4 }, Case { 48000.0f, 4 }, Case { 88200.0f, 8 },
                           Case { 96000.0f, 9 }, Case { 192000.0f, 19 } })
    {
        HostProcessor host (familyLayout());
        TestStage stage (host.state);
        RampedParameter refreshed;
        RampedQueueableParameter queueable;
        Delivered viaRefresh, viaQueue;

        // Level uses the refreshed ramp, stepped by updateParameters. Other uses the queueable
        // one, stepped by processParameterChangeQueue.
        stage.initialiseParameter (refreshed, viaRefresh.handler(), "Level");
        stage.initialiseParameter (queueable, viaQueue.handler(), "Other");
        // The rate is set after attaching, because attaching replaces any rate set earlier.
        stage.setSampleRate (c.rate);
        // The first refresh delivers the values present at attach; clearing them afterwards leaves
        // only the ramp's steps in the logs.
        stage.updateParameters (32); // the values present at attach
        viaRefresh.values.clear();
        viaQueue.values.clear();

        host.parameter ("Level").setValueNotifyingHost (1.0f);
        host.parameter ("Other").setValueNotifyingHost (1.0f);

        // A linear ramp that lands exactly on the target.
        std::vector<float> expected;
        for (int i = 1; i <= c.ticks; ++i)
            expected.push_back ((float) i / (float) c.ticks);

        // Exactly c.ticks refreshes are run, one step each. A ramp that needed more would not
        // reach 1.
        for (int block = 0; block < c.ticks; ++block)
            stage.updateParameters (32);

        SCOPED_TRACE (c.rate);
        expectSteps (viaRefresh.values, expected);
        // Exact equality, not a tolerance: the last step must be the target itself, not a sum of
        // increments that drifted.
        EXPECT_EQ (viaRefresh.values.back(), 1.0f);

        // The queueable one is ticked by drains alone: two steps in the first (changeQueue,
        // then tickQueue), one per drain after that, and nothing once it has landed.
        viaQueue.values.clear();
        host.parameter ("Other").setValueNotifyingHost (0.0f);
        stage.processParameterChangeQueue (32);
        EXPECT_EQ (viaQueue.values.size(), 2u);
        // Three drains more than the ramp needs. The expected list has exactly c.ticks entries, so
        // any delivery after landing fails the size check.
        for (int block = 0; block < c.ticks + 3; ++block)
            stage.processParameterChangeQueue (32);

        // At 4 ticks this gives 0.75, 0.5, 0.25 and 0.
        std::vector<float> down;
        for (int i = 1; i <= c.ticks; ++i)
            down.push_back (1.0f - (float) i / (float) c.ticks);
        expectSteps (viaQueue.values, down);
        EXPECT_EQ (viaQueue.values.back(), 0.0f);
    }
}

// The stage is built at 96 kHz, which would give a nine-tick ramp. Four steps are expected
// instead, the 48 kHz figure.
TEST (RampedParameters, UseTheFourTickRampUntilTheFirstSampleRateArrives)
{
    HostProcessor host (familyLayout());
    TestStage voice (host.state, 96000.0f);
    RampedParameter level;
    Delivered delivered;

    // The rate set before attaching is replaced by the ramp's own 48 kHz figure.
    voice.initialiseParameter (level, delivered.handler(), "Level");
    voice.updateParameters (32);
    delivered.values.clear();

    host.parameter ("Level").setValueNotifyingHost (1.0f);
    // Six refreshes but only four steps: once the ramp has landed, a refresh delivers nothing.
    for (int block = 0; block < 6; ++block)
        voice.updateParameters (32);

    expectSteps (delivered.values, { 0.25f, 0.5f, 0.75f, 1.0f });
}

// The ramp reaches 0.5 after two steps of 0.25. The new target 0 is then reached from 0.5 in four
// steps of 0.125: 0.375, 0.25, 0.125, 0.
TEST (RampedParameters, ANewValueMidRampRestartsFromWhereTheRampIs)
{
    HostProcessor host (familyLayout());
    TestStage stage (host.state, 48000.0f);
    RampedParameter level;
    Delivered delivered;
    stage.initialiseParameter (level, delivered.handler(), "Level");
    stage.setSampleRate (48000.0f);
    stage.updateParameters (32);
    delivered.values.clear();

    host.parameter ("Level").setValueNotifyingHost (1.0f);
    stage.updateParameters (32);
    stage.updateParameters (32);
    host.parameter ("Level").setValueNotifyingHost (0.0f);
    for (int block = 0; block < 6; ++block)
        stage.updateParameters (32);

    expectSteps (delivered.values, { 0.25f, 0.5f, 0.375f, 0.25f, 0.125f, 0.0f });
}

// After one step to 0.25, the target becomes 0.6 and killRamp is called. The next refresh delivers
// 0.6 directly, and the one after it delivers nothing.
TEST (RampedParameters, KillRampLandsOnTheNewestValue)
{
    HostProcessor host (familyLayout());
    TestStage stage (host.state);
    RampedParameter level;
    Delivered delivered;
    stage.initialiseParameter (level, delivered.handler(), "Level");
    stage.setSampleRate (48000.0f);
    stage.updateParameters (32);
    delivered.values.clear();

    host.parameter ("Level").setValueNotifyingHost (1.0f);
    stage.updateParameters (32);
    host.parameter ("Level").setValueNotifyingHost (0.6f);
    level.killRamp();
    stage.updateParameters (32);
    stage.updateParameters (32);

    expectSteps (delivered.values, { 0.25f, 0.6f });
}

// With no handler, three drains take no step. rampRemaining stays 0, changed stays set and nothing
// waits in tickQueue.
TEST (RampedParameters, WithoutAHandlerTakeNoStep)
{
    HostProcessor host (familyLayout());
    TestStage stage (host.state);
    RampedQueueableParameter level;
    stage.initialiseParameter (level, nullptr, "Level");
    stage.setSampleRate (48000.0f);

    host.parameter ("Level").setValueNotifyingHost (1.0f);
    for (int block = 0; block < 3; ++block)
        stage.processParameterChangeQueue (32);

    EXPECT_EQ (level.ramp.rampRemaining, 0);
    EXPECT_TRUE (level.ramp.changed.load());
    EXPECT_EQ (stage.tickQueue.getNumReady(), 0);
}

// The discrete kinds are checked at exact halves. Count 0 to 5 at 0.5 is 2.5, giving 3. Offset −5
// to 0 at 0.5 is −2.5, giving −3. Count at 0.3 is 1.5, giving 2.
TEST (StaticParameter, RoundsDiscreteValuesHalfAwayFromZeroAndDeliversOnce)
{
    struct Case
    {
        const char* id;
        float normalised;
        float expected;
    };

    for (const auto& c : { Case { "Count", 0.5f, 3.0f },   // 2.5 -> 3
                           Case { "Offset", 0.5f, -3.0f }, // -2.5 -> -3
                           Case { "Count", 0.3f, 2.0f },   // 1.5 -> 2
                           Case { "Flag", 0.5f, 1.0f },
                           Case { "Span", 0.5f, 2.5f } })  // a float parameter is not rounded
    {
        HostProcessor host (familyLayout());
        TestStage stage (host.state);
        StaticParameter selector;
        Delivered delivered;
        stage.initialiseParameter (selector, delivered.handler(), c.id);
        stage.updateParameters (32);
        delivered.values.clear();

        // In JUCE this only notifies listeners with the normalised value and does not store it, so
        // the delivery must come from the notification.
        host.parameter (c.id).sendValueChangedMessageToListeners (c.normalised);
        // Two drains and a refresh, yet exactly one value is expected: the change is delivered
        // once, not repeated.
        stage.processParameterChangeQueue (32);
        stage.processParameterChangeQueue (32);
        stage.updateParameters (32);

        EXPECT_EQ (delivered.values, std::vector<float> { c.expected }) << c.id << " at " << c.normalised;
    }
}

TEST (ParameterFamily, ChangesWhileLockedAreDroppedNotDeferred)
{
    HostProcessor host (familyLayout());
    TestStage stage (host.state);
    StaticParameter count;
    RampedParameter level;
    RampedQueueableParameter other;
    Delivered counts, levels, others;
    stage.initialiseParameter (count, counts.handler(), "Count");
    stage.initialiseParameter (level, levels.handler(), "Level");
    stage.initialiseParameter (other, others.handler(), "Other");
    stage.updateParameters (32);

    for (const auto* id : { "Count", "Level", "Other" })
    {
        // from() cross-casts the host parameter to the family's base, where the lock flag lives.
        ProcessorParameterBase::from (&host.parameter (id))->locked = true;
        // Sent while locked, so each listener must drop the change.
        host.parameter (id).sendValueChangedMessageToListeners (1.0f); // as a host might still send
    }

    for (int block = 0; block < 8; ++block)
    {
        stage.processParameterChangeQueue (32);
        stage.updateParameters (32);
    }

    // Only the attach-time value 0 was delivered; the locked change added nothing.
    EXPECT_EQ (counts.values, std::vector<float> { 0.0f });
    EXPECT_EQ (levels.values, std::vector<float> { 0.0f });
    // The queueable one re-delivers on every refresh, but never the refused value.
    EXPECT_TRUE (std::all_of (others.values.begin(), others.values.end(), [] (float v) { return v == 0.0f; }));
    // The ramp's target never took the refused value.
    EXPECT_EQ (level.ramp.newValue.load(), 0.0f);
    EXPECT_EQ (other.ramp.newValue.load(), 0.0f);

    // Unlocking alone changes nothing.
    for (const auto* id : { "Count", "Level", "Other" })
        ProcessorParameterBase::from (&host.parameter (id))->locked = false;
    stage.processParameterChangeQueue (32);
    stage.updateParameters (32);
    // Still one value after unlocking, so a change dropped while locked is not replayed later.
    EXPECT_EQ (counts.values.size(), 1u);
}

//==============================================================================
namespace
{
/** Collects which threads ran a handler. */
struct ThreadLog
{
    // This counts handler calls made on any thread other than audioThread. audioThread must be set
    // before the first call, or every call counts as off-thread.
    std::atomic<int> offAudioThread { 0 };
    std::atomic<int> calls { 0 };
    std::atomic<float> last { -1.0f };
    std::atomic<std::thread::id> audioThread {};

    std::function<void (float)> handler()
    {
        return [this] (float v)
        {
            ++calls;
            last = v;
            if (std::this_thread::get_id() != audioThread.load())
                ++offAudioThread;
        };
    }
};
} // namespace

// Twenty thousand changes race the drains on an audio thread. The handlers may run only there and
// must end on the last values written.
TEST (ParameterFamily, ChangesFromAnAutomationThreadOnlyReachTheEngineOnTheAudioThread)
{
    HostProcessor host (familyLayout());
    TestStage stage (host.state);
    StaticParameter count;
    RampedQueueableParameter level;
    ThreadLog counts, levels;
    stage.initialiseParameter (count, counts.handler(), "Count");
    stage.initialiseParameter (level, levels.handler(), "Level");
    stage.setSampleRate (48000.0f);

    std::atomic<bool> running { true };
    std::atomic<int> changesMade { 0 };

    std::thread audio ([&]
    {
        // The audio thread records its own id before draining; the main thread waits for it before
        // starting automation.
        counts.audioThread = levels.audioThread = std::this_thread::get_id();
        while (running.load())
        {
            const ScopedAudioThread block;
            stage.processParameterChangeQueue (32);
            std::this_thread::yield();
        }

        // One last block collects whatever arrived after the previous one.
        const ScopedAudioThread block;
        // Twelve closing drains are enough to finish a four-tick ramp started by the last change.
        for (int i = 0; i < 12; ++i)
            stage.processParameterChangeQueue (32);
    });

    while (counts.audioThread.load() == std::thread::id())
        std::this_thread::yield();

    std::thread automation ([&]
    {
        for (int i = 0; i < 20000; ++i)
        {
            // Count cycles through 0/5 … 5/5, that is plain values 0 to 5; Level cycles through 0
            // to 1 in steps of 0.01.
            host.parameter ("Count").setValueNotifyingHost ((float) (i % 6) / 5.0f);
            host.parameter ("Level").setValueNotifyingHost ((float) (i % 101) / 100.0f);
            ++changesMade;
        }

        // These are the final values. 0.8 on Count's 0 to 5 range is plain 4, the value checked at
        // the end.
        host.parameter ("Count").setValueNotifyingHost (0.8f);
        host.parameter ("Level").setValueNotifyingHost (0.37f);
    });

    automation.join();
    // The flag is cleared only after automation has joined, so the closing drains run after the
    // final writes.
    running = false;
    audio.join();

    EXPECT_EQ (changesMade.load(), 20000);
    EXPECT_EQ (counts.offAudioThread.load(), 0);
    EXPECT_EQ (levels.offAudioThread.load(), 0);
    EXPECT_GT (counts.calls.load(), 0);

    // The newest values always arrive.
    EXPECT_FLOAT_EQ (counts.last.load(), 4.0f);
    EXPECT_FLOAT_EQ (levels.last.load(), 0.37f);
}

// A change written on the audio thread inside a ScopedAudioThread block reaches its handler during
// the setValueNotifyingHost call itself, not at a later drain.
TEST (ParameterFamily, AChangeMadeInsideTheAudioBlockIsDeliveredAtOnce)
{
    HostProcessor host (familyLayout());
    TestStage stage (host.state);
    StaticParameter flag;
    RampedQueueableParameter level;
    ThreadLog flags, levels;
    stage.initialiseParameter (flag, flags.handler(), "Flag");
    stage.initialiseParameter (level, levels.handler(), "Level");
    stage.setSampleRate (48000.0f);

    std::thread audio ([&]
    {
        flags.audioThread = levels.audioThread = std::this_thread::get_id();
        const ScopedAudioThread block;
        stage.processParameterChangeQueue (32); // first deliveries of the attached values

        const auto before = flags.calls.load();
        host.parameter ("Flag").setValueNotifyingHost (1.0f);
        // Exactly one more call, made during setValueNotifyingHost.
        EXPECT_EQ (flags.calls.load(), before + 1);
        EXPECT_EQ (flags.last.load(), 1.0f);

        // The ramp takes its first step now and the rest from tickQueue.
        host.parameter ("Level").setValueNotifyingHost (1.0f);
        // Level starts at 0, so the four-tick ramp's first step to 1 is 0.25.
        EXPECT_FLOAT_EQ (levels.last.load(), 0.25f);
        // The three remaining steps come from three drains: 0.5, 0.75, then 1.
        for (int i = 0; i < 3; ++i)
            stage.processParameterChangeQueue (32);
        EXPECT_FLOAT_EQ (levels.last.load(), 1.0f);
    });
    audio.join();

    EXPECT_EQ (flags.offAudioThread.load(), 0);
    EXPECT_EQ (levels.offAudioThread.load(), 0);
}
