// JUCE's VST3 wrapper as the plug-in is built with it, seen from a host's own process call:
// what the processor changes on its audio thread reaches the host in the block's output
// parameter changes, once, under the parameter's ID and with its value; and the processor's
// sound reaches the host's output channels however the host hands them over; and process
// calls made at the same time render one at a time. The test bundle's processor copies every
// "In <n>" the host moves into "Out <n>" in the next block, and plays a ramp a channel.

#include "tools/vellixhost/Vst3Plugin.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <array>
#include <atomic>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using namespace vellix::host;
using namespace Steinberg;

constexpr int numPairs = 70; // the bundle's Out and In parameters; Out <n> holds change flag n
constexpr int blockSize = 64;

/** Parameter changes as a host keeps them for one block: one queue a parameter, in the order
    they were added. Lives on the stack; nothing is reference counted. */
class ParameterChanges final : public Vst::IParameterChanges
{
public:
    struct Point
    {
        int32 offset;
        Vst::ParamValue value;
    };

    class Queue final : public Vst::IParamValueQueue
    {
    public:
        explicit Queue (Vst::ParamID idToUse)
            : id (idToUse)
        {
        }

        tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
        {
            return answer (iid, object, this, Vst::IParamValueQueue::iid);
        }

        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

        tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
        {
            if (index < 0 || index >= getPointCount())
                return kResultFalse;

            offset = points[(size_t) index].offset;
            value = points[(size_t) index].value;
            return kResultTrue;
        }

        tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override
        {
            index = getPointCount();
            points.push_back ({ offset, value });
            return kResultTrue;
        }

        const Vst::ParamID id;
        std::vector<Point> points;
    };

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        return answer (iid, object, this, Vst::IParameterChanges::iid);
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? &queues[(size_t) index] : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        for (size_t i = 0; i < queues.size(); ++i)
        {
            if (queues[i].id == id)
            {
                index = (int32) i;
                return &queues[i];
            }
        }

        index = getParameterCount();
        return &queues.emplace_back (id);
    }

    std::deque<Queue> queues; // stable addresses

private:
    template <typename Interface>
    static tresult answer (const TUID iid, void** object, Interface* self, const FUID& own)
    {
        if (FUnknownPrivate::iidEqual (iid, own) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *object = self;
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }
};

/** The bundle loaded and prepared, and its audio processor, which the test calls itself. */
struct Fixture
{
    Fixture()
    {
        juce::String error;
        auto loaded = Vst3Plugin::load (juce::File (VELLIXHOST_VST3_FIXTURE_BUNDLE), 2, error);
        EXPECT_NE (loaded, nullptr) << error;

        if (loaded == nullptr)
            return;

        plugin.reset (static_cast<Vst3Plugin*> (loaded.release()));
        plugin->prepare (48000.0, blockSize);

        if (auto* component = plugin->getComponent())
            component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));

        EXPECT_NE (processor, nullptr);
    }

    ~Fixture()
    {
        if (processor != nullptr)
            processor->release();
    }

    Vst::ParamID idOf (const juce::String& name) const
    {
        const auto index = plugin->findParameter (name);
        EXPECT_GE (index, 0) << "no parameter \"" << name << "\"";
        return (Vst::ParamID) plugin->getParameterInfo (index).identifier.getLargeIntValue();
    }

    /** A real-time block of 32-bit samples into these output buses, nothing else set. */
    static Vst::ProcessData blockOf (Vst::AudioBusBuffers* outputs, int32 numOutputs)
    {
        Vst::ProcessData data {};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numOutputs = numOutputs;
        data.outputs = outputs;
        return data;
    }

    /** One block through the wrapper's process call, with these changes coming in; returns
        what the plug-in reported going out. */
    std::vector<std::pair<Vst::ParamID, ParameterChanges::Queue>> process (const std::vector<std::pair<Vst::ParamID, double>>& in)
    {
        ParameterChanges input, output;

        for (const auto& [id, value] : in)
        {
            int32 index = 0, point = 0;
            input.addParameterData (id, index)->addPoint (0, value, point);
        }

        std::array<std::array<float, blockSize>, 2> channels {};
        std::array<float*, 2> pointers { channels[0].data(), channels[1].data() };
        Vst::AudioBusBuffers bus {};
        bus.numChannels = 2;
        bus.channelBuffers32 = pointers.data();

        auto data = blockOf (&bus, 1);
        data.inputParameterChanges = &input;
        data.outputParameterChanges = &output;

        EXPECT_EQ (processor->process (data), kResultTrue);

        std::vector<std::pair<Vst::ParamID, ParameterChanges::Queue>> reported;

        for (auto& queue : output.queues)
            reported.emplace_back (queue.id, queue);

        return reported;
    }

    std::unique_ptr<Vst3Plugin> plugin;
    Vst::IAudioProcessor* processor = nullptr;
};

/** Cases that play through the test bundle, skipped where it was not built. */
template <typename Case>
class WithTheTestBundle : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        if (! juce::File (VELLIXHOST_VST3_FIXTURE_BUNDLE).exists())
        {
            GTEST_SKIP() << "VST3 test bundle not built";
        }
    }
};

/** How a host hands its output over for one block. */
struct OutputCase
{
    const char* name;
    bool busSwitchedOff = false; // the host switched the output bus off before activating
    bool sharedChannel = false;  // both channel pointers point at the first channel
    bool missingChannel = false; // the second channel pointer is null
    bool extraBus = false;       // a second, empty output bus the plug-in does not have
    std::array<float, 2> expectedScale {}; // channel c holds expectedScale[c] x (i + 1); 0 means silence
    bool untouched = false;                // the host's channels keep what they held
};

void PrintTo (const OutputCase& c, std::ostream* out) { *out << c.name; }

using WrapperRendersIntoTheHostsOutput = WithTheTestBundle<OutputCase>;

TEST_P (WrapperRendersIntoTheHostsOutput, WhateverWayTheHostHandsItOver)
{
    const auto& c = GetParam();
    Fixture fixture;
    ASSERT_NE (fixture.processor, nullptr);

    if (c.busSwitchedOff)
    {
        auto* component = fixture.plugin->getComponent();
        component->setActive (false);
        ASSERT_EQ (component->activateBus (Vst::kAudio, Vst::kOutput, 0, false), kResultTrue);
        component->setActive (true);
    }

    constexpr float held = -7.0f; // what the host's channels hold before the block
    std::array<std::array<float, blockSize>, 2> channels;

    for (auto& channel : channels)
        channel.fill (held);

    std::array<float*, 2> pointers { channels[0].data(), channels[1].data() };

    if (c.sharedChannel)
        pointers[1] = pointers[0];

    if (c.missingChannel)
        pointers[1] = nullptr;

    std::array<Vst::AudioBusBuffers, 2> buses {};
    buses[0].numChannels = 2;
    buses[0].channelBuffers32 = pointers.data();

    auto data = Fixture::blockOf (buses.data(), c.extraBus ? 2 : 1);

    ASSERT_EQ (fixture.processor->process (data), kResultTrue);

    const auto numDistinct = c.sharedChannel || c.missingChannel ? 1 : 2;

    for (int ch = 0; ch < numDistinct; ++ch)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto expected = c.untouched ? held : c.expectedScale[(size_t) ch] * (float) (i + 1);
            ASSERT_EQ (channels[(size_t) ch][(size_t) i], expected) << "channel " << ch << ", sample " << i;
        }
    }
}

// A host that hands the bus over as the plug-in has it gets the plug-in's channels. Every
// other way is JUCE's own: the last channel written wins a shared pointer, a bus the host
// cannot take whole is silenced, and a bus the host switched off is left as it was.
INSTANTIATE_TEST_SUITE_P (Layouts, WrapperRendersIntoTheHostsOutput,
                          ::testing::Values (OutputCase { "WholeBus", false, false, false, false, { 1.0f, 2.0f } },
                                             OutputCase { "SharedChannel", false, true, false, false, { 2.0f, 2.0f } },
                                             OutputCase { "MissingChannel", false, false, true, false, { 0.0f, 0.0f } },
                                             OutputCase { "ExtraBus", false, false, false, true, { 0.0f, 0.0f } },
                                             OutputCase { "BusSwitchedOff", true, false, false, false, {}, true }),
                          [] (const ::testing::TestParamInfo<OutputCase>& info) { return std::string (info.param.name); });

struct ChangeCase
{
    const char* name;
    std::vector<int> moved; // the In parameters the host moves, in the order it sends them
};

void PrintTo (const ChangeCase& c, std::ostream* out) { *out << c.name; }

std::vector<int> everyPair()
{
    std::vector<int> all;

    for (int i = numPairs; --i >= 0;)
        all.push_back (i);

    return all;
}

using WrapperReportsToTheHost = WithTheTestBundle<ChangeCase>;

TEST_P (WrapperReportsToTheHost, ParametersTheProcessorChangedOnItsAudioThread)
{
    Fixture fixture;
    ASSERT_NE (fixture.processor, nullptr);

    // Exact in a float: n + 1 128ths.
    const auto valueOf = [] (int n) { return (double) (n + 1) / 128.0; };

    std::vector<std::pair<Vst::ParamID, double>> in;

    for (const auto n : GetParam().moved)
        in.emplace_back (fixture.idOf ("In " + juce::String (n)), valueOf (n));

    // In flag order, whatever order the host sent them in.
    auto expected = GetParam().moved;
    std::sort (expected.begin(), expected.end());

    const auto reported = fixture.process (in);
    ASSERT_EQ (reported.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE ("Out " + std::to_string (expected[i]));
        const auto& [id, queue] = reported[i];
        EXPECT_EQ (id, fixture.idOf ("Out " + juce::String (expected[i])));
        ASSERT_EQ (queue.points.size(), 1u);
        EXPECT_EQ (queue.points[0].offset, 0);
        EXPECT_EQ (queue.points[0].value, valueOf (expected[i]));
    }

    // Reported once: the next block, with nothing moved, reports nothing.
    EXPECT_TRUE (fixture.process ({}).empty());
}

INSTANTIATE_TEST_SUITE_P (Cases, WrapperReportsToTheHost,
                          ::testing::Values (ChangeCase { "Nothing", {} },
                                             ChangeCase { "FirstFlag", { 0 } },
                                             ChangeCase { "LastFlagOfTheFirstWord", { 31 } },
                                             ChangeCase { "FirstFlagOfTheSecondWord", { 32 } },
                                             ChangeCase { "BothSidesOfAWordBoundary", { 32, 31 } },
                                             ChangeCase { "LastFlagOfThePlugInsOwn", { 69 } },
                                             ChangeCase { "SeveralOutOfOrder", { 64, 5, 40, 3 } },
                                             ChangeCase { "Every", everyPair() }),
                          [] (const ::testing::TestParamInfo<ChangeCase>& info) { return std::string (info.param.name); });
TEST (Vst3Wrapper, ProcessCallsMadeAtTheSameTimeRenderOneAtATime)
{
    if (! juce::File (VELLIXHOST_VST3_FIXTURE_BUNDLE).exists())
        GTEST_SKIP() << "VST3 test bundle not built";

    Fixture fixture;
    ASSERT_NE (fixture.processor, nullptr);

    // A host that breaks the rule of one process call at a time: two threads, each with its
    // own buffers, start together. A block that began inside another starts with -1.
    constexpr int blocksEach = 100;
    std::atomic<int> waiting { 2 };
    std::atomic<int> overlapped { 0 }, failed { 0 };

    const auto play = [&]
    {
        std::array<std::array<float, blockSize>, 2> channels {};
        std::array<float*, 2> pointers { channels[0].data(), channels[1].data() };
        Vst::AudioBusBuffers bus {};
        bus.numChannels = 2;
        bus.channelBuffers32 = pointers.data();
        auto data = Fixture::blockOf (&bus, 1);

        for (--waiting; waiting.load() > 0;)
            std::this_thread::yield();

        for (int block = 0; block < blocksEach; ++block)
        {
            if (fixture.processor->process (data) != kResultTrue)
                ++failed;

            if (channels[0][0] == -1.0f)
                ++overlapped;
        }
    };

    std::thread other (play);
    play();
    other.join();

    EXPECT_EQ (failed.load(), 0);
    EXPECT_EQ (overlapped.load(), 0) << "blocks began while another was being rendered";
}

TEST (Vst3Wrapper, TheHostsBypassSilencesBlocksUntilItIsReleased)
{
    if (! juce::File (VELLIXHOST_VST3_FIXTURE_BUNDLE).exists())
        GTEST_SKIP() << "VST3 test bundle not built";

    Fixture fixture;
    ASSERT_NE (fixture.processor, nullptr);
    // The switch the wrapper adds (the bundle has none of its own), under the ID JUCE gives it;
    // JUCE's hosting side keeps it out of the parameter list.
    constexpr Vst::ParamID bypass = 0x62797073; // "byps"

    // The first sample of the first channel after a block with the bypass moved to this value.
    const auto firstSampleWith = [&] (double value)
    {
        ParameterChanges input;
        int32 index = 0, point = 0;
        input.addParameterData (bypass, index)->addPoint (0, value, point);

        std::array<std::array<float, blockSize>, 2> channels {};
        channels[0].fill (-7.0f);
        std::array<float*, 2> pointers { channels[0].data(), channels[1].data() };
        Vst::AudioBusBuffers bus {};
        bus.numChannels = 2;
        bus.channelBuffers32 = pointers.data();

        auto data = Fixture::blockOf (&bus, 1);
        data.inputParameterChanges = &input;
        EXPECT_EQ (fixture.processor->process (data), kResultTrue);
        return channels[0][0];
    };

    EXPECT_EQ (firstSampleWith (1.0), 0.0f);
    EXPECT_EQ (firstSampleWith (0.0), 1.0f);
}
} // namespace
