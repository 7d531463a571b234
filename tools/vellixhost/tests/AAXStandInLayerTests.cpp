// The AAX stand-in layer on its own: the test bundle puts a small processor behind it
// (tests/fixture/FixtureProcessor.cpp) whose output shows what the layer handed it.

#include "tools/vellixhost/AAXStandInPlugin.h"
#include "tools/vellixhost/Render.h"
#include "tools/vellixhost/tests/LoadedModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <vector>

namespace
{
using vellix::host::AAXStandInModule;
using vellix::host::AAXStandInPlugin;
using vellix::host::test::isLoaded;

// The bundle path comes from the VELLIXHOST_FIXTURE_BUNDLE macro, and every test opens this same
// bundle.
const juce::File fixtureBundle { VELLIXHOST_FIXTURE_BUNDLE };

// The fixture outputs this level on every sample without a note while its parameters are at their
// defaults.
constexpr float fixtureDefaultLevel = 0.25f;
// Indices in the order the component description lists the parameters: level, mode, enabled.
constexpr int levelIndex = 0, modeIndex = 1, enabledIndex = 2;

// Uses EXPECT rather than ASSERT because gtest's ASSERT cannot be used in a function that returns
// a value; callers assert the result is not null.
std::unique_ptr<AAXStandInModule> openFixture()
{
    juce::String error;
    auto module = AAXStandInModule::open (fixtureBundle, error);
    EXPECT_NE (module, nullptr) << error;
    return module;
}

/** Output channels a test owns, in the pointer form the interface takes. */
struct Outputs
{
    // Each channel is its own vector filled with fill. The pointers are taken after all vectors
    // exist and data is never resized, so they stay valid. A fill of 7.0 shows whether the layer
    // cleared the output.
    Outputs (int channels, int samples, float fill = 0.0f)
        : data ((size_t) channels, std::vector<float> ((size_t) samples, fill))
    {
        for (auto& channel : data)
            pointers.push_back (channel.data());
    }

    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

VellixAAXMidiEvent noteOn (int offset, uint8_t note, uint8_t velocity)
{
    // Three bytes: a note-on status for MIDI channel 1, then note and velocity.
    return { offset, 3, { 0x90, note, velocity } };
}

/** A started bundle with its factory; instances made through `create` are destroyed and the
    bundle is shut down and closed at the end of each test. */
class AAXStandInLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        module = openFixture();
        // ASSERT ends SetUp on failure, so a test body only runs with a started module and a
        // factory.
        ASSERT_NE (module, nullptr);
        ASSERT_EQ (module->startup(), kVellixAAX_OK);

        const VellixAAXComponentDescription* description = nullptr;
        ASSERT_EQ (module->registerComponent (0, &description), kVellixAAX_OK);
        // registerComponent(0) supplies the code pair getClassFactory needs.
        ASSERT_EQ (module->getClassFactory (description->manufacturerCode, description->productCode, &factory), kVellixAAX_OK);
    }

    void TearDown() override
    {
        // If opening failed, there is nothing to shut down.
        if (module == nullptr)
            return;

        // Instances are destroyed before shutdown, because a shutdown with live instances is
        // refused as InUse, as the lifecycle test shows.
        for (auto* instance : instances)
            EXPECT_EQ (factory->destroyInstance (instance), kVellixAAX_OK);

        EXPECT_EQ (module->shutdown(), kVellixAAX_OK);
        // canUnloadNow returning OK confirms the bundle reached a full stop.
        EXPECT_EQ (module->canUnloadNow(), kVellixAAX_OK);
    }

    VellixAAXInstance* create (int channels = 2)
    {
        VellixAAXInstance* instance = nullptr;
        EXPECT_EQ (factory->createInstance (channels, &instance), kVellixAAX_OK);

        // Only successfully created instances are recorded for teardown; a null return lets the
        // caller's check fail.
        if (instance != nullptr)
            instances.push_back (instance);

        return instance;
    }

    /** The fixture's own record of what it was told, read from its state. */
    std::unique_ptr<juce::XmlElement> readState (VellixAAXInstance* instance)
    {
        // The state is read in two steps, size then an exact-size buffer, because getState refuses
        // any other size. A state that is not JUCE's binary XML gives null.
        int32_t size = 0;
        EXPECT_EQ (factory->getStateSize (instance, &size), kVellixAAX_OK);
        juce::MemoryBlock state ((size_t) size);
        EXPECT_EQ (factory->getState (instance, state.getData(), size), kVellixAAX_OK);
        return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    }

    std::unique_ptr<AAXStandInModule> module;
    const VellixAAXClassFactory* factory = nullptr;
    std::vector<VellixAAXInstance*> instances;
};

TEST (AAXStandInLifecycle, StartupIsCountedAndEveryCallWaitsForIt)
{
    auto module = openFixture();
    ASSERT_NE (module, nullptr);

    const VellixAAXPluginDefinition* definition = nullptr;
    const VellixAAXComponentDescription* description = nullptr;
    const VellixAAXClassFactory* factory = nullptr;

    // Every call before startup is refused with NotStarted, while canUnloadNow reports OK.
    EXPECT_EQ (module->registerPlugin (&definition), kVellixAAX_Error_NotStarted);
    EXPECT_EQ (module->registerComponent (0, &description), kVellixAAX_Error_NotStarted);
    EXPECT_EQ (module->getClassFactory (0x5a6e6472u, 0x566c5a44u, &factory), kVellixAAX_Error_NotStarted);
    EXPECT_EQ (module->shutdown(), kVellixAAX_Error_NotStarted);
    EXPECT_EQ (module->canUnloadNow(), kVellixAAX_OK);

    ASSERT_EQ (module->startup(), kVellixAAX_OK);
    // Startups are counted: after two, the module is in use and needs two shutdowns.
    ASSERT_EQ (module->startup(), kVellixAAX_OK);
    EXPECT_EQ (module->canUnloadNow(), kVellixAAX_Error_InUse);

    // One shutdown of two leaves the framework running.
    ASSERT_EQ (module->shutdown(), kVellixAAX_OK);
    // The code pair here is the same one the description reports in the test below.
    ASSERT_EQ (module->getClassFactory (0x5a6e6472u, 0x566c5a44u, &factory), kVellixAAX_OK);

    VellixAAXInstance* instance = nullptr;
    ASSERT_EQ (factory->createInstance (2, &instance), kVellixAAX_OK);

    // The last shutdown must wait for the last instance.
    EXPECT_EQ (module->shutdown(), kVellixAAX_Error_InUse);
    // With one startup still counted, the module stays in use until the second shutdown.
    EXPECT_EQ (module->canUnloadNow(), kVellixAAX_Error_InUse);
    ASSERT_EQ (factory->destroyInstance (instance), kVellixAAX_OK);
    // Destroying the instance alone is not enough: one startup count is still held.
    EXPECT_EQ (module->canUnloadNow(), kVellixAAX_Error_InUse);
    ASSERT_EQ (module->shutdown(), kVellixAAX_OK);
    EXPECT_EQ (module->canUnloadNow(), kVellixAAX_OK);

    // The factory pointer kept from before the full stop now refuses, and leaves instance null.
    EXPECT_EQ (factory->createInstance (2, &instance), kVellixAAX_Error_NotStarted);
    EXPECT_EQ (instance, nullptr);
    EXPECT_EQ (factory->idle(), kVellixAAX_Error_NotStarted);

    // The framework starts again after a full stop, and instances work as before.
    ASSERT_EQ (module->startup(), kVellixAAX_OK);
    // After a restart, a one-channel instance prepared for 64 samples renders the default level
    // again.
    ASSERT_EQ (factory->createInstance (1, &instance), kVellixAAX_OK);
    ASSERT_EQ (factory->prepare (instance, 48000.0, 64), kVellixAAX_OK);
    Outputs outputs (1, 64);
    EXPECT_EQ (factory->process (instance, outputs.pointers.data(), 64, nullptr, 0), kVellixAAX_OK);
    EXPECT_EQ (outputs.data[0][10], fixtureDefaultLevel);
    EXPECT_EQ (factory->destroyInstance (instance), kVellixAAX_OK);
    EXPECT_EQ (module->shutdown(), kVellixAAX_OK);
}

TEST (AAXStandInLifecycle, ClosedBundleIsUnloadedAndLoadsAgain)
{
    // findBinary gives the bundle's loadable file; isLoaded checks whether that file is still
    // mapped into the process.
    const auto binary = AAXStandInModule::findBinary (fixtureBundle);

    // Two rounds check that a bundle unloaded by the first round loads and unloads again.
    for (int round = 0; round < 2; ++round)
    {
        juce::String error;
        auto plugin = AAXStandInPlugin::load (fixtureBundle, 2, error);
        ASSERT_NE (plugin, nullptr) << error;
        EXPECT_TRUE (isLoaded (binary));

        plugin.reset();

        // Nothing of the bundle may keep it mapped once it has shut down and been closed.
        EXPECT_FALSE (isLoaded (binary)) << "round " << round;
    }
}

TEST_F (AAXStandInLayer, DescribesThePluginFromItsProcessor)
{
    const VellixAAXPluginDefinition* definition = nullptr;
    ASSERT_EQ (module->registerPlugin (&definition), kVellixAAX_OK);
    EXPECT_STREQ (definition->name, "Vellix");
    EXPECT_STREQ (definition->manufacturer, "Zandrel");
    EXPECT_EQ (definition->manufacturerCode, 0x5a6e6472u); // 'Zndr'
    // One component, so index 0 is the only valid one in registerComponent below.
    EXPECT_EQ (definition->numComponents, 1);

    const VellixAAXComponentDescription* description = nullptr;
    ASSERT_EQ (module->registerComponent (0, &description), kVellixAAX_OK);
    EXPECT_STREQ (description->name, "Vellix");
    EXPECT_STREQ (description->manufacturer, "Zandrel");
    EXPECT_EQ (description->manufacturerCode, 0x5a6e6472u); // 'Zndr'
    EXPECT_EQ (description->productCode, 0x566c5a44u); // 'VlZD'

    // Layouts of 1 and 2 channels; the refusal test below accepts exactly these two counts.
    ASSERT_EQ (description->numOutputLayouts, 2);
    EXPECT_EQ (description->outputChannelCounts[0], 1);
    EXPECT_EQ (description->outputChannelCounts[1], 2);

    ASSERT_NE (description->midiInputNodeName, nullptr);
    EXPECT_STREQ (description->midiInputNodeName, "Vellix");
    EXPECT_EQ (description->midiInputChannelMask, 0xffffu);

    struct Expected
    {
        const char* identifier;
        const char* name;
        float defaultValue;
        int numSteps;
    };

    // Steps of 0 mean a continuous parameter; mode has 3 steps with default 0.5, and enabled has 2
    // with default 1.0.
    const Expected expected[] = { { "level", "Level", 0.25f, 0 }, { "mode", "Mode", 0.5f, 3 }, { "enabled", "Enabled", 1.0f, 2 } };
    ASSERT_EQ (description->numParameters, 3);

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (expected[i].identifier);
        EXPECT_STREQ (description->parameters[i].identifier, expected[i].identifier);
        EXPECT_STREQ (description->parameters[i].name, expected[i].name);
        EXPECT_EQ (description->parameters[i].defaultValue, expected[i].defaultValue);
        EXPECT_EQ (description->parameters[i].numSteps, expected[i].numSteps);
    }

    const VellixAAXComponentDescription* again = nullptr;
    EXPECT_EQ (module->registerComponent (0, &again), kVellixAAX_OK);
    // Registering index 0 again returns the same pointer. Index 1 is past numComponents, so it is
    // refused and its output nulled.
    EXPECT_EQ (again, description);
    EXPECT_EQ (module->registerComponent (1, &again), kVellixAAX_Error_InvalidArgument);
    EXPECT_EQ (again, nullptr);
}

TEST_F (AAXStandInLayer, RefusesUnknownCodesAndUnsupportedLayouts)
{
    const VellixAAXClassFactory* other = nullptr;

    // Each code must match its own slot: either code alone, or the pair swapped, is unknown. The
    // output pointer is nulled on each refusal.
    for (const auto& [manufacturer, product] : { std::pair<uint32_t, uint32_t> { 0x5a6e6472u, 0 },
                                                 { 0, 0x566c5a44u },
                                                 { 0x566c5a44u, 0x5a6e6472u } })
    {
        EXPECT_EQ (module->getClassFactory (manufacturer, product, &other), kVellixAAX_Error_UnknownClass);
        EXPECT_EQ (other, nullptr);
    }

    // Zero, negative and counts outside the two described layouts are refused, with no instance
    // made.
    for (const auto channels : { 0, 3, 6, -1 })
    {
        VellixAAXInstance* instance = nullptr;
        EXPECT_EQ (factory->createInstance (channels, &instance), kVellixAAX_Error_UnsupportedLayout) << channels;
        EXPECT_EQ (instance, nullptr);
    }

    EXPECT_NE (create (1), nullptr);
    EXPECT_NE (create (2), nullptr);
}

TEST_F (AAXStandInLayer, CreatesTheProcessorWithTheAAXWrapperType)
{
    const auto state = readState (create());
    ASSERT_NE (state, nullptr);
    // The fixture records in its state the wrapper type it was created with.
    EXPECT_EQ (state->getStringAttribute ("wrapper"), "AAX");
}

TEST_F (AAXStandInLayer, ProcessBeforePrepareIsRefusedWithSilence)
{
    auto* instance = create();
    // Filled with 7.0 so that all zeros afterwards prove the refused call still cleared the
    // outputs.
    Outputs outputs (2, 32, 7.0f);

    EXPECT_EQ (factory->process (instance, outputs.pointers.data(), 32, nullptr, 0), kVellixAAX_Error_NotPrepared);

    for (const auto& channel : outputs.data)
        for (const auto sample : channel)
            ASSERT_EQ (sample, 0.0f);
}

TEST_F (AAXStandInLayer, MidiEventsLandOnTheirSamplesAcrossBlockParts)
{
    struct Case
    {
        int maximumBlockSize;
        int numSamples;
        std::vector<int> noteOffsets;
    };

    // Blocks smaller than the call force the layer to split it into parts. Offsets such as 63, 64
    // and 65 sit on part boundaries, and a block of 1 makes every sample its own part.
    const Case cases[] = {
        { 512, 512, { 0, 100, 511 } },
        { 64, 1000, { 0, 63, 64, 65, 999 } }, // split into parts of 64
        { 100, 250, { 99, 100, 200, 249 } },
        { 1, 5, { 0, 4 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("block ") + juce::String (c.maximumBlockSize) + ", samples " + juce::String (c.numSamples));

        auto* instance = create (2);
        ASSERT_EQ (factory->prepare (instance, 96000.0, c.maximumBlockSize), kVellixAAX_OK);

        // Given in reverse: the interface does not ask for sorted events.
        std::vector<VellixAAXMidiEvent> events;

        // Events are pushed from last offset to first.
        for (auto offset = c.noteOffsets.rbegin(); offset != c.noteOffsets.rend(); ++offset)
            events.push_back (noteOn (*offset, 60, 127));

        Outputs outputs (2, c.numSamples);
        ASSERT_EQ (factory->process (instance, outputs.pointers.data(), c.numSamples, events.data(), (int32_t) events.size()), kVellixAAX_OK);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < c.numSamples; ++i)
            {
                const auto isNote = std::find (c.noteOffsets.begin(), c.noteOffsets.end(), i) != c.noteOffsets.end();
                // A sample carrying a note-on reads 2.0; every other sample keeps the default
                // level.
                ASSERT_EQ (outputs.data[(size_t) channel][(size_t) i], isNote ? 2.0f : fixtureDefaultLevel) << "channel " << channel << ", sample " << i;
            }

        const auto state = readState (instance);
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (state->getDoubleAttribute ("sampleRate"), 96000.0);
        // largestBlock is the longest part the processor saw: 64 for 1000 samples in blocks of 64,
        // and 512 when the call equals the block.
        EXPECT_EQ (state->getIntAttribute ("largestBlock"), juce::jmin (c.maximumBlockSize, c.numSamples));
    }
}

TEST_F (AAXStandInLayer, MalformedCallsAreRejectedWithSilence)
{
    constexpr int numSamples = 64;
    auto* instance = create (1);
    ASSERT_EQ (factory->prepare (instance, 44100.0, numSamples), kVellixAAX_OK);

    // Offsets -1 and 64 fall just outside the 64-sample call; the other entries break the
    // short-message form.
    const VellixAAXMidiEvent badEvents[] = {
        noteOn (-1, 60, 100),
        noteOn (numSamples, 60, 100),
        { 0, 0, { 0x90, 60, 100 } }, // no bytes
        { 0, 4, { 0x90, 60, 100 } }, // longer than a short message
        { 0, 2, { 0x40, 60, 0 } }, // a data byte where the status belongs
        { 0, 3, { 0xf0, 0x7e, 0x7f } }, // system exclusive
    };

    for (const auto& event : badEvents)
    {
        Outputs outputs (1, numSamples, 7.0f);
        // A valid note at offset 5 is paired with each bad event, so the all-zero output shows the
        // whole call was refused, not just the bad event.
        const VellixAAXMidiEvent events[] = { noteOn (5, 64, 100), event };
        EXPECT_EQ (factory->process (instance, outputs.pointers.data(), numSamples, events, 2), kVellixAAX_Error_InvalidArgument);
        EXPECT_EQ (std::count (outputs.data[0].begin(), outputs.data[0].end(), 0.0f), numSamples);
    }

    Outputs outputs (1, numSamples);
    // A null event array with a count of 1, and a null channel pointer, are refused too.
    EXPECT_EQ (factory->process (instance, outputs.pointers.data(), numSamples, nullptr, 1), kVellixAAX_Error_InvalidArgument);
    float* missingChannel[] = { nullptr };
    EXPECT_EQ (factory->process (instance, missingChannel, numSamples, nullptr, 0), kVellixAAX_Error_InvalidArgument);

    // prepare refuses a zero, negative or NaN rate, and a zero block size.
    for (const auto& [rate, block] : { std::pair<double, int> { 0.0, 64 }, { -44100.0, 64 }, { std::nan (""), 64 }, { 44100.0, 0 } })
        EXPECT_EQ (factory->prepare (instance, rate, block), kVellixAAX_Error_InvalidArgument);
}

TEST_F (AAXStandInLayer, ParameterChangesReadBackAndReachTheAudio)
{
    auto* instance = create (1);
    ASSERT_EQ (factory->prepare (instance, 44100.0, 16), kVellixAAX_OK);

    // Renders one prepared block of 16 and returns its last sample, 15.
    const auto renderOneSample = [&]
    {
        Outputs outputs (1, 16);
        EXPECT_EQ (factory->process (instance, outputs.pointers.data(), 16, nullptr, 0), kVellixAAX_OK);
        return outputs.data[0][15];
    };

    const auto readBack = [&] (int index)
    {
        float value = -1.0f;
        EXPECT_EQ (factory->getParameter (instance, index, &value), kVellixAAX_OK);
        return value;
    };

    struct Case
    {
        int index;
        float set;
        float readBack; // the processor's own value: steps snap, the range clamps
        float output;
    };

    // Level clamps to 0..1 and shows directly in the output. Mode snaps 0.9 to 1.0 and 0.2 to 0.0
    // but leaves the output at level's last 0.75. Enabled at 0 silences the output, and at 1
    // restores 0.75.
    const Case cases[] = {
        { levelIndex, 0.5f, 0.5f, 0.5f },
        { levelIndex, 1.5f, 1.0f, 1.0f },
        { levelIndex, -0.25f, 0.0f, 0.0f },
        { levelIndex, 0.75f, 0.75f, 0.75f },
        { modeIndex, 0.9f, 1.0f, 0.75f },
        { modeIndex, 0.2f, 0.0f, 0.75f },
        { enabledIndex, 0.0f, 0.0f, 0.0f },
        { enabledIndex, 1.0f, 1.0f, 0.75f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.index) + " set to " + juce::String (c.set));
        ASSERT_EQ (factory->setParameter (instance, c.index, c.set), kVellixAAX_OK);
        EXPECT_EQ (readBack (c.index), c.readBack);
        EXPECT_EQ (renderOneSample(), c.output);
    }

    float value = 0.0f;

    // With three parameters, -1 and 3 are both out of range for reading and for setting.
    for (const auto index : { -1, 3 })
    {
        EXPECT_EQ (factory->getParameter (instance, index, &value), kVellixAAX_Error_InvalidArgument);
        EXPECT_EQ (factory->setParameter (instance, index, 0.5f), kVellixAAX_Error_InvalidArgument);
    }

    EXPECT_EQ (factory->setParameter (instance, levelIndex, std::nanf ("")), kVellixAAX_Error_InvalidArgument);
    // The refused NaN leaves level at the 0.75 set by the last case.
    EXPECT_EQ (readBack (levelIndex), 0.75f);
}

TEST_F (AAXStandInLayer, StateChunkRestoresAnotherInstanceExactly)
{
    auto* source = create();
    auto* target = create();

    // Values that survive only if every bit is kept.
    const float values[] = { 0.1f, 0.5f, 1.0f };
    ASSERT_EQ (factory->setParameter (source, levelIndex, values[0]), kVellixAAX_OK);
    ASSERT_EQ (factory->setParameter (source, modeIndex, values[1]), kVellixAAX_OK);
    ASSERT_EQ (factory->setParameter (source, enabledIndex, values[2]), kVellixAAX_OK);
    // target's enabled starts at 0, so only a working restore can give it back 1.0.
    ASSERT_EQ (factory->setParameter (target, enabledIndex, 0.0f), kVellixAAX_OK);

    int32_t size = 0;
    ASSERT_EQ (factory->getStateSize (source, &size), kVellixAAX_OK);
    ASSERT_GT (size, 0);

    juce::MemoryBlock state ((size_t) size + 1);
    // getState demands exactly the reported size: one byte more or less is refused, and a null
    // buffer is refused as an argument error.
    EXPECT_EQ (factory->getState (source, state.getData(), size + 1), kVellixAAX_Error_SizeMismatch);
    EXPECT_EQ (factory->getState (source, state.getData(), size - 1), kVellixAAX_Error_SizeMismatch);
    EXPECT_EQ (factory->getState (source, nullptr, size), kVellixAAX_Error_InvalidArgument);
    ASSERT_EQ (factory->getState (source, state.getData(), size), kVellixAAX_OK);

    ASSERT_EQ (factory->setState (target, state.getData(), size), kVellixAAX_OK);

    for (int index = 0; index < 3; ++index)
    {
        float restored = -1.0f;
        ASSERT_EQ (factory->getParameter (target, index, &restored), kVellixAAX_OK);
        EXPECT_EQ (restored, values[index]) << index;
    }

    // What the processor refuses leaves it as it was; a null block with bytes is refused outright.
    const char garbage[] = "not a state";
    // The layer passes unreadable bytes and an empty block through with OK; the level check below
    // shows the processor kept its values.
    EXPECT_EQ (factory->setState (target, garbage, (int32_t) sizeof (garbage)), kVellixAAX_OK);
    EXPECT_EQ (factory->setState (target, nullptr, 0), kVellixAAX_OK);
    // A null block with a nonzero size, and a negative size, are refused before reaching the
    // processor.
    EXPECT_EQ (factory->setState (target, nullptr, 5), kVellixAAX_Error_InvalidArgument);
    EXPECT_EQ (factory->setState (target, garbage, -1), kVellixAAX_Error_InvalidArgument);

    float level = 0.0f;
    ASSERT_EQ (factory->getParameter (target, levelIndex, &level), kVellixAAX_OK);
    EXPECT_EQ (level, values[0]);
}

TEST_F (AAXStandInLayer, IdleRunsThePluginsMessageThreadWork)
{
    auto* instance = create();
    auto state = readState (instance);
    ASSERT_NE (state, nullptr);

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*state, block);
    // Restoring the instance's own state changes no values but runs the fixture's restore code.
    ASSERT_EQ (factory->setState (instance, block.getData(), (int32_t) block.getSize()), kVellixAAX_OK);

    // The fixture's restore posts an asynchronous update; only idle time delivers it.
    EXPECT_EQ (readState (instance)->getIntAttribute ("asyncUpdates"), 0);
    ASSERT_EQ (factory->idle(), kVellixAAX_OK);
    // The counter moves from 0 to 1 only across the idle call.
    EXPECT_EQ (readState (instance)->getIntAttribute ("asyncUpdates"), 1);
}

TEST_F (AAXStandInLayer, TheProcessorSeesTheHostTransportMoveOnWithEveryPart)
{
    constexpr double rate = 48000.0;
    auto* instance = create (1);
    ASSERT_EQ (factory->prepare (instance, rate, 16), kVellixAAX_OK);

    // Each call is recorded by the fixture once for every part it is split into.
    const auto processSamples = [&] (int numSamples)
    {
        Outputs outputs (1, numSamples);
        EXPECT_EQ (factory->process (instance, outputs.pointers.data(), numSamples, nullptr, 0), kVellixAAX_OK);
    };

    // Samples to quarter notes at this rate: 16 samples at 120 bpm is 16 × 120 / 2880000 ≈
    // 0.000667.
    const auto quarterNotesIn = [] (int samples, double bpm)
    { return samples * bpm / (60.0 * rate); };

    // The first part runs with no transport set, which gives the first record without a position.
    processSamples (16);

    // The fields in order are size, playing flag, tempo, sample position, quarter-note position
    // and a signature of 7/8.
    VellixAAXTransport playing { sizeof (VellixAAXTransport), 1, 120.0, 96000, 4.0, 7, 8 };
    ASSERT_EQ (factory->setTransport (instance, &playing), kVellixAAX_OK);
    processSamples (32); // two parts of the prepared 16
    processSamples (16); // goes on without being set again

    // A stopped transport at a new tempo, position and 3/4 signature; both of its parts should
    // report the same position.
    VellixAAXTransport stopped { sizeof (VellixAAXTransport), 0, 90.0, 144000, 6.0, 3, 4 };
    ASSERT_EQ (factory->setTransport (instance, &stopped), kVellixAAX_OK);
    processSamples (32);

    // A null transport clears it, so the next part again has no position.
    ASSERT_EQ (factory->setTransport (instance, nullptr), kVellixAAX_OK);
    processSamples (16);

    // Refused transports change nothing: the processor still sees none.
    auto tooShort = playing;
    // The size ends before the signature fields, so the struct is too short to be read.
    tooShort.structSize = (uint32_t) offsetof (VellixAAXTransport, timeSignatureNumerator);
    auto noTempo = playing;
    noTempo.tempo = 0.0;
    auto unknownTempo = playing;
    unknownTempo.tempo = std::nan ("");
    auto lostPosition = playing;
    lostPosition.positionInQuarterNotes = -std::numeric_limits<double>::infinity();
    auto noBeats = playing;
    noBeats.timeSignatureNumerator = 0;
    auto noBeatLength = playing;
    noBeatLength.timeSignatureDenominator = 0;

    for (const auto& bad : { tooShort, noTempo, unknownTempo, lostPosition, noBeats, noBeatLength })
        EXPECT_EQ (factory->setTransport (instance, &bad), kVellixAAX_Error_InvalidArgument);

    // A null instance is refused even with a valid transport.
    EXPECT_EQ (factory->setTransport (nullptr, &playing), kVellixAAX_Error_InvalidArgument);
    processSamples (16);

    struct Expected
    {
        bool hasPosition;
        int playing;
        double bpm;
        juce::int64 samples;
        double quarterNotes, barStart;
        const char* signature;
    };

    // Eight records: 1 before any transport, 2 plus 1 while playing, 2 while stopped, 1 after
    // clearing and 1 after the refusals. Playing parts advance by 16 samples each; stopped parts
    // do not.
    const Expected expected[] = {
        { false, 0, 0.0, 0, 0.0, 0.0, "" },
        { true, 1, 120.0, 96000, 4.0, 3.5, "7/8" }, // bars of 3.5 quarter notes
        { true, 1, 120.0, 96016, 4.0 + quarterNotesIn (16, 120.0), 3.5, "7/8" },
        { true, 1, 120.0, 96032, 4.0 + quarterNotesIn (32, 120.0), 3.5, "7/8" },
        { true, 0, 90.0, 144000, 6.0, 6.0, "3/4" },
        { true, 0, 90.0, 144000, 6.0, 6.0, "3/4" }, // a stopped transport stays
        { false, 0, 0.0, 0, 0.0, 0.0, "" },
        { false, 0, 0.0, 0, 0.0, 0.0, "" },
    };

    const auto state = readState (instance);
    ASSERT_NE (state, nullptr);
    // One child element per processed part, in order.
    ASSERT_EQ (state->getNumChildElements(), (int) std::size (expected));

    for (int i = 0; i < (int) std::size (expected); ++i)
    {
        SCOPED_TRACE ("block " + juce::String (i));
        const auto& e = expected[i];
        const auto* block = state->getChildElement (i);
        ASSERT_EQ (block->hasAttribute ("playing"), e.hasPosition);

        if (! e.hasPosition)
            continue;

        EXPECT_EQ (block->getIntAttribute ("playing"), e.playing);
        EXPECT_EQ (block->getDoubleAttribute ("bpm"), e.bpm);
        // The sample position is read as text and parsed as a 64-bit integer, since
        // getIntAttribute returns an int.
        EXPECT_EQ (block->getStringAttribute ("samples").getLargeIntValue(), e.samples);
        EXPECT_NEAR (block->getDoubleAttribute ("quarterNotes"), e.quarterNotes, 1.0e-9);
        EXPECT_NEAR (block->getDoubleAttribute ("barStart"), e.barStart, 1.0e-9);
        EXPECT_EQ (block->getStringAttribute ("signature"), e.signature);
    }
}

TEST (AAXStandInHost, RenderAppliesEachParameterChangeAtItsSample)
{
    juce::String error;
    auto plugin = AAXStandInPlugin::load (fixtureBundle, 2, error);
    ASSERT_NE (plugin, nullptr) << error;

    vellix::host::Score score;
    score.addParameterChange (300, levelIndex, 0.5f);
    score.addParameterChange (301, levelIndex, 0.125f);
    score.addNote (700, 10, 60, 127);
    score.addParameterChange (1000, enabledIndex, 0.0f);

    // With blocks of 256, the renderer cuts blocks at 300, 301 and 1000 for the changes, giving
    // 0–256, 256–300, 300–301, 301–557, 557–813, 813–1000 and 1000–1200.
    const auto result = vellix::host::render (*plugin, score, 44100.0, 256, 1200);
    ASSERT_TRUE (result.succeeded);

    const auto expectedAt = [] (int sample)
    {
        if (sample < 300)
            return fixtureDefaultLevel;

        if (sample == 300)
            return 0.5f; // lasted one sample

        // The note-on at 700 shows only on its own sample; its note-off at 710 leaves the level as
        // it was.
        if (sample == 700)
            return 2.0f; // the note

        // From 1000 enabled is 0, so the output is silent to the end.
        return sample < 1000 ? 0.125f : 0.0f;
    };

    for (int i = 0; i < 1200; ++i)
        for (int channel = 0; channel < 2; ++channel)
            ASSERT_EQ (result.audio.getSample (channel, i), expectedAt (i)) << "channel " << channel << ", sample " << i;
}
} // namespace
