// The processing base: binding, the two FIFOs and the order in which a drain ticks.
#include "FamilyTestSupport.h"

#include "parameters/RampedParameter.h"
#include "parameters/RampedQueueableParameter.h"
#include "parameters/StaticParameter.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace zandrel;
using namespace vellix::test;

namespace
{
/** Records every tick into a shared log; optionally asks for one more tick from inside its first. */
struct LoggingParameter : Parameter
{
    LoggingParameter (std::vector<int>& logToUse, int tagToUse)
        : log (logToUse)
        , tag (tagToUse)
    {
    }

    void parameterValueChanged (int, float) override {}

    void tick (float numSamples) override
    {
        log.push_back (tag);
        lastNumSamples = numSamples;

        if (requeueOnce)
        {
            requeueOnce = false;
            requestTick();
        }
    }

    std::vector<int>& log;
    int tag;
    bool requeueOnce = false;
    float lastNumSamples = -1.0f;
};

using Fillers = std::vector<std::unique_ptr<LoggingParameter>>;

/** Fills one of the stage's FIFOs to its capacity with logging parameters 0, 1, ... that are
    not the stage's own (so the FIFO does not grow for them). */
Fillers fillQueue (TestStage& stage, std::vector<int>& log, bool tickQueue)
{
    Fillers fillers;
    const auto capacity = (tickQueue ? stage.tickQueue : stage.changeQueue).capacity();

    for (int i = 0; i < capacity; ++i)
    {
        fillers.push_back (std::make_unique<LoggingParameter> (log, i));
        AudioProcessorBase::bindToQueues (*fillers.back(), stage.changeQueue, stage.tickQueue);
        EXPECT_TRUE (tickQueue ? fillers.back()->requestTick() : fillers.back()->requestChangeTick());
    }

    return fillers;
}

juce::AudioProcessorValueTreeState::ParameterLayout drainLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeFloat ("A", 0.0f, 1.0f, 0.0f), makeFloat ("B", 0.0f, 1.0f, 0.0f), makeInt ("Mode", 0, 3, 0));
    return layout;
}
} // namespace

TEST (AudioProcessorBase, DrainsChangesFirstAndTicksARequeuedParameterAgain)
{
    HostProcessor host (drainLayout());
    TestStage stage (host.state);
    std::vector<int> log;
    LoggingParameter first (log, 1), second (log, 2), third (log, 3);

    for (auto* p : { &first, &second, &third })
        AudioProcessorBase::bindToQueues (*p, stage.changeQueue, stage.tickQueue);

    stage.processParameterChangeQueue (32); // two empty FIFOs
    EXPECT_TRUE (log.empty());

    // third is already waiting for a tick; first asks for another from inside its first tick.
    first.requeueOnce = true;
    third.requestTick();
    first.requestChangeTick();
    second.requestChangeTick();

    stage.processParameterChangeQueue (32);
    EXPECT_EQ (log, (std::vector<int> { 1, 2, 3, 1 }));
    EXPECT_FLOAT_EQ (first.lastNumSamples, 32.0f);

    // Entries pushed while tickQueue is ticked wait for the next call.
    log.clear();
    first.requeueOnce = true;
    first.requestTick();
    stage.processParameterChangeQueue (16);
    EXPECT_EQ (log, std::vector<int> { 1 });
    stage.processParameterChangeQueue (16);
    EXPECT_EQ (log, (std::vector<int> { 1, 1 }));
}

TEST (AudioProcessorBase, AParameterWaitsInAtMostOneQueueEntry)
{
    HostProcessor host (drainLayout());
    TestStage stage (host.state);
    std::vector<int> log;
    LoggingParameter p (log, 7);
    AudioProcessorBase::bindToQueues (p, stage.changeQueue, stage.tickQueue);

    EXPECT_TRUE (p.requestChangeTick());
    EXPECT_TRUE (p.requestChangeTick());
    EXPECT_TRUE (p.requestTick());
    EXPECT_EQ (stage.changeQueue.getNumReady() + stage.tickQueue.getNumReady(), 1);

    stage.processParameterChangeQueue (64);
    EXPECT_EQ (log, std::vector<int> { 7 });
    EXPECT_FALSE (p.queued.load());
}

TEST (AudioProcessorBase, AFullQueueDropsPushesButNeverStrandsAParameter)
{
    HostProcessor host (drainLayout());
    TestStage stage (host.state);
    std::vector<int> log;
    log.reserve (9000);

    const auto fillers = fillQueue (stage, log, false);

    // A real parameter changed on the message thread while the FIFO is full.
    StaticParameter mode;
    std::vector<float> delivered;
    stage.initialiseParameter (mode, [&] (float v) { delivered.push_back (v); }, "Mode");
    host.parameter ("Mode").setValueNotifyingHost (1.0f);
    EXPECT_FALSE (mode.queued.load()); // the push failed and the flag was given back

    // The dropped push is not the end of the change: the drain collects it all the same.
    stage.processParameterChangeQueue (32);
    ASSERT_EQ (log.size(), fillers.size());
    EXPECT_EQ (log.front(), 0);
    EXPECT_EQ (log.back(), (int) fillers.size() - 1);
    EXPECT_EQ (delivered, std::vector<float> { 3.0f });

    host.parameter ("Mode").setValueNotifyingHost (2.0f / 3.0f);
    stage.processParameterChangeQueue (32);
    EXPECT_EQ (delivered, (std::vector<float> { 3.0f, 2.0f }));
}

TEST (AudioProcessorBase, BindsInOrderAndRefreshesEveryParameter)
{
    HostProcessor host (drainLayout());
    host.parameter ("A").setValueNotifyingHost (0.5f);

    TestStage stage (host.state, 48000.0f);
    RampedParameter a;
    StaticParameter mode;
    std::vector<float> aValues, modeValues;

    stage.initialiseParameter (a, [&] (float v) { aValues.push_back (v); }, "A");
    stage.initialiseParameter (mode, [&] (float v) { modeValues.push_back (v); }, "Mode");

    ASSERT_EQ (stage.parameters.size(), 2u);
    EXPECT_EQ (stage.parameters[0], &a);
    EXPECT_EQ (stage.parameters[1], &mode);
    EXPECT_EQ (a.parameterID, "A");
    EXPECT_FLOAT_EQ (a.sampleRate, 48000.0f);
    EXPECT_EQ (stage.changeQueue.getNumReady(), 0); // nothing queued itself while attaching

    // The full refresh delivers what is due: the attached values, once.
    stage.updateParameters (32);
    EXPECT_EQ (aValues, std::vector<float> { 0.5f });
    EXPECT_EQ (modeValues, std::vector<float> { 0.0f });
    stage.updateParameters (32);
    EXPECT_EQ (aValues.size(), 1u);
    EXPECT_EQ (modeValues.size(), 1u);

    VoiceBufferBank bank {};
    EXPECT_EQ (stage.buffers, nullptr);
    stage.setBuffers (bank);
    EXPECT_EQ (stage.buffers, &bank);
}

TEST (AudioProcessorBase, AnIdOutsideTheLayoutIsCaughtAndLeftUnbound)
{
    HostProcessor host (drainLayout());
    TestStage stage (host.state);
    StaticParameter missing;
    bool called = false;

    {
        ScopedAssertionCatcher assertions;
        stage.initialiseParameter (missing, [&] (float) { called = true; }, "NoSuchParameter");
        EXPECT_GE (assertions.caught.load(), 1);
    }

    EXPECT_TRUE (stage.parameters.empty());
    EXPECT_EQ (missing.hostParameter, nullptr);
    stage.updateParameters (32);
    stage.processParameterChangeQueue (32);
    EXPECT_FALSE (called);
}

TEST (AudioProcessorBase, ADrainedBlockAllocatesNothing)
{
    HostProcessor host (drainLayout());
    TestStage stage (host.state);
    RampedQueueableParameter a, b;
    StaticParameter mode;
    float sink = 0.0f;
    auto handler = [&sink] (float v) { sink += v; };

    stage.initialiseParameter (a, handler, "A");
    stage.initialiseParameter (b, handler, "B");
    stage.initialiseParameter (mode, handler, "Mode");

    // Changes from the message thread and from a host automation thread.
    host.parameter ("A").setValueNotifyingHost (0.9f);
    host.parameter ("Mode").setValueNotifyingHost (1.0f);
    std::thread automation ([&] { host.parameter ("B").setValueNotifyingHost (0.4f); });
    automation.join();

    std::size_t allocations = 0;
    for (int block = 0; block < 12; ++block)
    {
        ScopedAllocationCheck check;
        stage.processParameterChangeQueue (64);
        stage.updateParameters (64);
        allocations += check.allocations() + check.deallocations();
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_GT (sink, 0.0f);
}

TEST (AudioProcessorBase, AChangeFromAnotherThreadWaitsOutAFullTickQueue)
{
    HostProcessor host (drainLayout());
    TestStage stage (host.state);
    std::vector<int> log;
    log.reserve (9000);

    const auto fillers = fillQueue (stage, log, true);

    StaticParameter mode;
    std::vector<float> delivered;
    stage.initialiseParameter (mode, [&] (float v) { delivered.push_back (v); }, "Mode");
    stage.updateParameters (32);
    delivered.clear();

    std::thread automation ([&] { host.parameter ("Mode").setValueNotifyingHost (1.0f); });
    automation.join();

    // The collection finds tickQueue full and keeps the mark for the next drain.
    stage.processParameterChangeQueue (32);
    EXPECT_EQ (log.size(), fillers.size());
    EXPECT_TRUE (delivered.empty());

    stage.processParameterChangeQueue (32);
    EXPECT_EQ (delivered, std::vector<float> { 3.0f });
}

TEST (AudioProcessorBase, ItsFifosHoldEveryParameterItBindsChangedAtOnce)
{
    // More parameters than a FIFO's least room: each still finds its slot.
    constexpr int numParameters = ParameterQueue::minimumCapacity * 3 + 5;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int i = 0; i < numParameters; ++i)
        layout.add (makeFloat ("P" + juce::String (i), 0.0f, 1.0f, 0.0f));

    HostProcessor host (std::move (layout));
    TestStage stage (host.state);
    std::vector<std::unique_ptr<StaticParameter>> followers;
    std::vector<int> delivered;

    for (int i = 0; i < numParameters; ++i)
    {
        followers.push_back (std::make_unique<StaticParameter>());
        stage.initialiseParameter (*followers.back(), [&delivered, i] (float) { delivered.push_back (i); }, "P" + juce::String (i));
    }

    stage.updateParameters (0);
    delivered.clear();
    delivered.reserve ((size_t) numParameters);

    for (int i = 0; i < numParameters; ++i)
        host.parameter ("P" + juce::String (i)).setValueNotifyingHost (1.0f);

    for (const auto& follower : followers)
        EXPECT_TRUE (follower->queued.load()); // every push found room

    stage.processParameterChangeQueue (32);
    ASSERT_EQ ((int) delivered.size(), numParameters);

    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ (delivered[(size_t) i], i);
}
