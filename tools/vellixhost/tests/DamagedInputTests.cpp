// The built plug-in given what a damaged session file or a careless host hands it. Nothing of
// it may crash the plug-in, and what can still be read is restored.

#include "tools/vellixhost/HostedPlugin.h"
#include "tools/vellixhost/Render.h"
#include "tools/vellixhost/Vst3Plugin.h"
#include "tools/vellixhost/tests/SavedSessions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace
{
using namespace vellix::host;
using namespace vellix::host::test;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

std::unique_ptr<HostedPlugin> loadVst3()
{
    juce::String error;
    auto plugin = loadPlugin (juce::File (VELLIXHOST_VST3_BUNDLE), 2, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

class DamagedInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! juce::File (VELLIXHOST_VST3_BUNDLE).exists())
        {
            GTEST_SKIP() << "VST3 bundle not built";
        }
    }
};

// JUCE's VST3 wrapper ends a saved state with its own data, its size as 8 bytes and a name.
// A session damaged there must neither crash the plug-in nor lose the plug-in's own block.
TEST_F (DamagedInput, ATrailerSizeLargerThanTheSessionRestoresTheSession)
{
    const auto source = loadVst3();
    ASSERT_NE (source, nullptr);
    const auto volume = source->findParameter ("Master Volume");
    ASSERT_GE (volume, 0);
    source->setParameter (volume, 0.25f);

    const InstanceSettings saved (*source);
    const auto& bytes = saved.getBlock();
    const juce::String trailerName ("JUCEPrivateData");
    const auto nameAt = bytes.getSize() - (size_t) trailerName.length();
    ASSERT_EQ (juce::String (static_cast<const char*> (bytes.getData()) + nameAt, (size_t) trailerName.length()), trailerName);
    const auto sizeAt = nameAt - sizeof (juce::uint64);

    const juce::uint64 sizes[] {
        bytes.getSize(),
        bytes.getSize() * 2,
        (juce::uint64) std::numeric_limits<int>::max(),
        (juce::uint64) std::numeric_limits<int>::max() + 1u,
        juce::uint64 (1) << 32,
        juce::uint64 (1) << 48,
        (juce::uint64) std::numeric_limits<juce::int64>::max(),
        std::numeric_limits<juce::uint64>::max(), // -1
        std::numeric_limits<juce::uint64>::max() - 1000,
    };

    for (const auto size : sizes)
    {
        SCOPED_TRACE ("trailer size " + juce::String ((juce::int64) size));
        auto damaged = bytes;
        const auto littleEndian = juce::ByteOrder::swapIfBigEndian (size);
        std::memcpy (static_cast<char*> (damaged.getData()) + sizeAt, &littleEndian, sizeof (littleEndian));

        const auto restored = loadVst3();
        ASSERT_NE (restored, nullptr);
        const InstanceSettings fresh (*restored);
        ASSERT_TRUE (fresh.storeBytesInto (*restored, damaged));
        EXPECT_FLOAT_EQ (restored->getParameter (volume), 0.25f);
    }
}

// JUCE's own VST3 hosting sends a one-byte 0xF0 as a SysEx event of size 0xffffffff.
TEST_F (DamagedInput, MalformedSysExLeavesTheSoundPlaying)
{
    const std::vector<juce::uint8> events[] { { 0xf0 }, { 0xf0, 0xf7 }, { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 } };

    for (const auto& bytes : events)
    {
        SCOPED_TRACE (juce::String::toHexString (bytes.data(), (int) bytes.size()));
        const auto plugin = loadVst3();
        ASSERT_NE (plugin, nullptr);

        Score score;

        for (const auto* name : { "Saw Amp", "VCA Gain", "ADSR Env Sustain" })
            score.addParameterChange (0, plugin->findParameter (name), 0.9f);

        for (const auto note : { 48, 55, 60 })
            score.addNote (0, (juce::int64) sampleRate, note, 100);

        // In the first block, at a block's start and inside a later one.
        for (const juce::int64 at : { 10, 2 * blockSize, 5 * blockSize + 7 })
            score.addMidi (at, juce::MidiMessage (bytes.data(), (int) bytes.size()));

        const auto result = render (*plugin, score, sampleRate, blockSize, (juce::int64) sampleRate);
        ASSERT_TRUE (result.succeeded);
        const auto levels = Levels::measure (result.audio, (int) sampleRate / 2, (int) sampleRate / 2);
        EXPECT_TRUE (levels.finite);
        EXPECT_GT (levels.rms, 1.0e-3f);
    }
}
} // namespace
