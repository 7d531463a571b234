// The built plug-in, loaded from its bundles as a host loads it: the VST3 through JUCE's
// hosting classes and the AAX stand-in through dlopen. Skipped while a bundle is not built.

#include "tools/vellixhost/AAXStandInPlugin.h"
#include "tools/vellixhost/HostedPlugin.h"
#include "tools/vellixhost/Render.h"
#include "tools/vellixhost/Vst3Plugin.h"
#include "tools/vellixhost/tests/LoadedModules.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using namespace vellix::host;

constexpr int numVellixParameters = 628;
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

struct Bundle
{
    const char* format;
    const char* path;
};

const Bundle bundles[] = { { "VST3", VELLIXHOST_VST3_BUNDLE }, { "AAX", VELLIXHOST_AAX_BUNDLE } };

std::string formatName (const ::testing::TestParamInfo<Bundle>& info) { return info.param.format; }

void PrintTo (const Bundle& bundle, std::ostream* stream) { *stream << bundle.format; }

juce::int64 seconds (double s) { return (juce::int64) (s * sampleRate); }

uint32_t bitsOf (float value)
{
    uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

class BuiltPlugin : public ::testing::TestWithParam<Bundle>
{
protected:
    void SetUp() override
    {
        bundle = juce::File (GetParam().path);

        if (! bundle.exists())
        {
            GTEST_SKIP() << GetParam().format << " bundle not built: " << bundle.getFullPathName();
        }
    }

    std::unique_ptr<HostedPlugin> load (int channels = 2)
    {
        juce::String error;
        auto plugin = loadPlugin (bundle, channels, error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }

    int parameter (const HostedPlugin& plugin, const char* name)
    {
        const auto index = plugin.findParameter (name);
        EXPECT_GE (index, 0) << "no parameter \"" << name << "\"";
        return index;
    }

    /** The plug-in starts with its oscillators and amplifier off; a host plays it with a
        sound set through its parameters. */
    void addAudibleSound (const HostedPlugin& plugin, Score& score)
    {
        for (const auto* name : { "Saw Amp", "VCA Gain", "ADSR Env Sustain" })
            score.addParameterChange (0, parameter (plugin, name), 0.9f);
    }

    static void addHeldChord (Score& score, juce::int64 length)
    {
        for (const auto note : { 48, 55, 60, 64 })
            score.addNote (0, length, note, 100);
    }

    std::vector<float> values (const HostedPlugin& plugin)
    {
        std::vector<float> result;

        for (int i = 0; i < plugin.getNumParameters(); ++i)
            result.push_back (plugin.getParameter (i));

        return result;
    }

    juce::File bundle;
};

TEST_P (BuiltPlugin, ReportsItsIdentityAndParameters)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    const auto identity = plugin->getIdentity();
    EXPECT_EQ (identity.name, "Vellix");
    EXPECT_EQ (identity.manufacturer, "Zandrel");
    EXPECT_EQ (codeToString (identity.manufacturerCode), "Zndr");
    EXPECT_EQ (codeToString (identity.productCode), "VlZD");

    ASSERT_EQ (plugin->getNumParameters(), numVellixParameters);
    EXPECT_EQ (plugin->getParameterInfo (0).name, "Keyboard Mode");
    EXPECT_EQ (plugin->getParameterInfo (numVellixParameters - 1).name, "Random Range");
}

TEST_P (BuiltPlugin, HeldChordSoundsAndStaysFinite)
{
    for (const auto channels : { 1, 2 })
    {
        SCOPED_TRACE (juce::String (channels) + " channels");
        const auto plugin = load (channels);
        ASSERT_NE (plugin, nullptr);

        Score score;
        addAudibleSound (*plugin, score);
        addHeldChord (score, seconds (1.0));

        const auto result = render (*plugin, score, sampleRate, blockSize, seconds (1.0));
        ASSERT_TRUE (result.succeeded);
        ASSERT_EQ (result.audio.getNumChannels(), channels);
        EXPECT_TRUE (Levels::measure (result.audio).finite);

        // Above -60 dBFS on every channel while the chord is held.
        for (int channel = 0; channel < channels; ++channel)
            EXPECT_GT (result.audio.getRMSLevel (channel, (int) seconds (0.5), (int) seconds (0.5)), 1.0e-3f) << "channel " << channel;
    }
}

TEST_P (BuiltPlugin, AutomationReachesTheSound)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    Score score;
    addAudibleSound (*plugin, score);
    addHeldChord (score, seconds (1.5));
    score.addParameterChange (seconds (0.75), parameter (*plugin, "Master Volume"), 0.0f);

    const auto result = render (*plugin, score, sampleRate, blockSize, seconds (1.5));
    ASSERT_TRUE (result.succeeded);

    const auto before = Levels::measure (result.audio, (int) seconds (0.5), (int) seconds (0.25));
    const auto after = Levels::measure (result.audio, (int) seconds (1.0), (int) seconds (0.5));
    EXPECT_GT (before.rms, 1.0e-3f);
    EXPECT_LT (after.peak, 1.0e-6f);
}

TEST_P (BuiltPlugin, StateRestoresEveryParameterBitExact)
{
    const auto source = load();
    ASSERT_NE (source, nullptr);

    // Every parameter away from its default, except Record: a restore never switches
    // recording on (patches and sessions leave it as it is).
    juce::Random random (628);
    const auto record = source->findParameter ("Record");
    std::vector<float> set ((size_t) source->getNumParameters());

    for (int i = 0; i < source->getNumParameters(); ++i)
    {
        set[(size_t) i] = i == record ? source->getParameter (i) : random.nextFloat();
        source->setParameter (i, set[(size_t) i]);
    }

    const auto sourceValues = values (*source);
    const auto saved = source->getState();
    ASSERT_GT (saved.getSize(), 0u);

    const auto restored = load();
    ASSERT_NE (restored, nullptr);
    ASSERT_TRUE (restored->setState (saved));
    const auto restoredValues = values (*restored);

    // A restored state saved again restores to the very same values.
    const auto again = load();
    ASSERT_NE (again, nullptr);
    ASSERT_TRUE (again->setState (restored->getState()));
    const auto againValues = values (*again);

    ASSERT_EQ (restoredValues.size(), (size_t) numVellixParameters);
    ASSERT_EQ (againValues.size(), (size_t) numVellixParameters);

    // The AAX layer reads the processor's own values; JUCE's VST3 host reads back what it
    // set until the plug-in reports otherwise, so steps only snap on the plug-in's side.
    const auto readsPluginValues = juce::String (GetParam().format) == "AAX";

    for (int i = 0; i < numVellixParameters; ++i)
    {
        const auto info = restored->getParameterInfo (i);
        SCOPED_TRACE (info.name + " (" + juce::String (i) + ")");

        EXPECT_EQ (bitsOf (restoredValues[(size_t) i]), bitsOf (againValues[(size_t) i]));

        if (readsPluginValues)
        {
            EXPECT_EQ (bitsOf (restoredValues[(size_t) i]), bitsOf (sourceValues[(size_t) i]));
        }

        // Near what was set: within half a step, or the plug-in's own fine quantisation.
        const auto tolerance = info.numSteps > 1 ? 0.5f / (float) (info.numSteps - 1) : 1.0e-3f;
        EXPECT_NEAR (restoredValues[(size_t) i], set[(size_t) i], tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, BuiltPlugin, ::testing::ValuesIn (bundles), formatName);

TEST (BuiltVst3, WrapperParametersAreNotCounted)
{
    const juce::File bundle (VELLIXHOST_VST3_BUNDLE);

    if (! bundle.exists())
    {
        GTEST_SKIP() << "VST3 bundle not built";
    }

    juce::String error;
    const auto plugin = Vst3Plugin::load (bundle, 2, error);
    ASSERT_NE (plugin, nullptr) << error;

    const auto& vst3 = static_cast<const Vst3Plugin&> (*plugin);

    // The wrapper adds a bypass switch and 16 channels x 130 controllers.
    EXPECT_EQ (vst3.getNumHostedParameters(), numVellixParameters + 1 + 16 * 130);
    EXPECT_EQ (vst3.getNumParameters(), numVellixParameters);
}

TEST (BuiltAAX, BundleUnloadsOnceClosed)
{
    const juce::File bundle (VELLIXHOST_AAX_BUNDLE);

    if (! bundle.exists())
    {
        GTEST_SKIP() << "AAX bundle not built";
    }

    const auto binary = AAXStandInModule::findBinary (bundle);
    juce::String error;
    auto plugin = AAXStandInPlugin::load (bundle, 2, error);
    ASSERT_NE (plugin, nullptr) << error;

    Score score;
    score.addNote (0, seconds (0.1), 60, 100);
    ASSERT_TRUE (render (*plugin, score, sampleRate, blockSize, seconds (0.2)).succeeded);
    EXPECT_TRUE (vellix::host::test::isLoaded (binary));

    // A host replaces or updates a bundle only if closing it really unloads it: nothing of the
    // plug-in (a thread, a unique symbol) may keep it mapped.
    plugin.reset();
    EXPECT_FALSE (vellix::host::test::isLoaded (binary));
}
} // namespace
