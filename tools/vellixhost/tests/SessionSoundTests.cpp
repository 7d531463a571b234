// A session reopened sounds as it did when it was saved: the restored instance plays the
// same phrase from the same start as the instance that saved it, sample for sample.

#include "tools/vellixhost/HostedPlugin.h"
#include "tools/vellixhost/Render.h"
#include "tools/vellixhost/tests/SavedSessions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace
{
using namespace vellix::host;
using namespace vellix::host::test;

constexpr double sampleRate = 44100.0;

constexpr int blockSize = 512;

// What rounding may leave, at most: -120 dBFS on any sample.
constexpr float roundingLevel = 1.0e-6f;

juce::int64 seconds (double s) { return (juce::int64) (s * sampleRate); }

/** The largest difference of any sample of any channel. */
float largestDifference (const juce::AudioBuffer<float>& a, int aStart, const juce::AudioBuffer<float>& b, int bStart, int length)
{
    auto largest = 0.0f;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < length; ++i)
            largest = std::max (largest, std::abs (a.getSample (channel, aStart + i) - b.getSample (channel, bStart + i)));

    return largest;
}

TEST (SessionSound, ARestoredSessionPlaysAsTheInstanceThatSavedIt)
{
    const juce::File bundle (VELLIXHOST_VST3_BUNDLE);

    if (! bundle.exists())
    {
        GTEST_SKIP() << "VST3 bundle not built";
    }

    juce::String error;
    const auto load = [&]
    {
        auto plugin = loadPlugin (bundle, 2, error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    };

    // A sound other than the one an instance starts with, without what runs on its own time
    // (free LFOs, the reverb's line sweep, per-note random pan, vintage drift): those carry on
    // from whatever the instance played or how long it ran, which no session holds. The delay
    // is off as well: it fades its input in over its first stretch after the host prepares
    // it, which here the saving instance spends in silence.
    const InstalledFactoryPatches factory;
    ASSERT_GT (factory.count, 1);

    auto first = load();
    ASSERT_NE (first, nullptr);
    InstanceSettings session (*first);
    ASSERT_NE (session.getSession(), nullptr);

    for (auto* parameter : session.getSession()->getChildByName ("parameter_data")->getChildIterator())
    {
        const auto id = parameter->getStringAttribute ("id");

        if (id.endsWith ("LfoDepth") || id == "VCFModDepth" || id == "PanMode" || id == "Vintage"
            || id == "ReverbState" || id == "DelayState")
            parameter->setAttribute ("value", 0.0);
        else if (id == "LFORetrigger")
            parameter->setAttribute ("value", 1.0);
        else if (id == "VCFFreq")
            parameter->setAttribute ("value", 300.0);
        else if (id == "MasterVolume")
            parameter->setAttribute ("value", 0.3);
    }

    const auto phrase = [] (juce::int64 start)
    {
        Score score;

        for (const auto note : { 48, 52, 55, 60, 64, 67 })
            score.addNote (start, seconds (1.0), note, 100);

        return score;
    };

    // The instance in use: restored a while ago, then the phrase; then the session is saved.
    // The phrase starts on a block boundary, as it does in the reopened instance: the engine
    // works in steps counted from the start of each block.
    const auto restoredAgo = (juce::int64) (86 * blockSize);
    auto saver = load();
    ASSERT_NE (saver, nullptr);
    ASSERT_TRUE (session.storeInto (*saver));
    const auto played = render (*saver, phrase (restoredAgo), sampleRate, blockSize, restoredAgo + seconds (1.5));
    ASSERT_TRUE (played.succeeded);
    const auto saved = saver->getState();

    // The session reopened: the phrase at once, without a ramp from where the instance was.
    auto reopened = load();
    ASSERT_NE (reopened, nullptr);
    ASSERT_TRUE (reopened->setState (saved));
    const auto replayed = render (*reopened, phrase (0), sampleRate, blockSize, seconds (1.5));
    ASSERT_TRUE (replayed.succeeded);

    const auto length = (int) seconds (1.5);
    const auto level = Levels::measure (played.audio, (int) restoredAgo, length).rms;
    ASSERT_GT (level, 1.0e-2f);
    EXPECT_LT (largestDifference (played.audio, (int) restoredAgo, replayed.audio, 0, length), roundingLevel) << "level " << level;
}

/** A session holding a factory patch's values, some changed on top, restored into the plug-in. */
bool storePatchSession (HostedPlugin& plugin, const juce::String& patchName, const std::vector<std::pair<juce::String, double>>& changes)
{
    InstanceSettings session (plugin);
    const auto patch = juce::parseXML (juce::File (VELLIXHOST_FACTORY_PATCHES).getChildFile (patchName + ".xml"));

    if (session.getSession() == nullptr || patch == nullptr || patch->getChildByName ("parameter_data") == nullptr)
        return false;

    std::map<juce::String, juce::String> values;

    for (auto* parameter : patch->getChildByName ("parameter_data")->getChildIterator())
        values[parameter->getStringAttribute ("id")] = parameter->getStringAttribute ("value");

    for (const auto& [id, value] : changes)
        values[id] = juce::String (value);

    for (auto* parameter : session.getSession()->getChildByName ("parameter_data")->getChildIterator())
        if (const auto found = values.find (parameter->getStringAttribute ("id")); found != values.end())
            parameter->setAttribute ("value", found->second);

    return session.storeInto (plugin);
}

// A session holding Poly with Unison on, restored into an instance that plays Mono with Unison
// on, ends on Mono with Unison on: in the session the instance saves at once, and after it has
// played.
TEST (SessionSound, PolyWithUnisonRestoresAsMonoWithUnison)
{
    const juce::File bundle (VELLIXHOST_VST3_BUNDLE);

    if (! bundle.exists())
        GTEST_SKIP() << "VST3 bundle not built";

    juce::String error;
    auto plugin = loadPlugin (bundle, 2, error);
    ASSERT_NE (plugin, nullptr) << error;

    ASSERT_TRUE (storePatchSession (*plugin, "Init", { { "KeyboardMode", 0.0 }, { "Unison", 1.0 } }));
    ASSERT_TRUE (render (*plugin, {}, sampleRate, blockSize, 4 * blockSize).succeeded);
    ASSERT_TRUE (storePatchSession (*plugin, "Init", { { "KeyboardMode", 3.0 }, { "Unison", 1.0 } }));

    for (const auto played : { false, true })
    {
        SCOPED_TRACE (played ? "after playing" : "at once");

        if (played)
            ASSERT_TRUE (render (*plugin, {}, sampleRate, blockSize, 4 * blockSize).succeeded);

        InstanceSettings saved (*plugin);
        ASSERT_NE (saved.getSession(), nullptr);
        const auto* data = saved.getSession()->getChildByName ("parameter_data");
        ASSERT_NE (data, nullptr);
        const auto valueOf = [data] (const juce::String& id)
        {
            const auto* param = data->getChildByAttribute ("id", id);
            return param != nullptr ? param->getDoubleAttribute ("value", -1.0) : -1.0;
        };

        EXPECT_EQ (valueOf ("KeyboardMode"), 0.0);
        EXPECT_EQ (valueOf ("Unison"), 1.0);
    }
}

struct SavedSound
{
    const char* patch;
    std::vector<std::pair<juce::String, double>> changes;
};

void PrintTo (const SavedSound& sound, std::ostream* os)
{
    *os << sound.patch;

    for (const auto& [id, value] : sound.changes)
        *os << " " << id << "=" << value;
}

class SessionSoundFromTheSameStart : public ::testing::TestWithParam<SavedSound>
{
};

// Everything that draws random numbers (noise, chaotic LFOs, random pan, random step order)
// starts from a seed of what it is, not of where it lives or when it was made: an instance
// that saved a session and one that reopened it play the same samples from the same start,
// with everything that runs on its own time included.
TEST_P (SessionSoundFromTheSameStart, IsTheSameSamples)
{
    const juce::File bundle (VELLIXHOST_VST3_BUNDLE);

    if (! bundle.exists())
        GTEST_SKIP() << "VST3 bundle not built";

    const InstalledFactoryPatches factory;
    ASSERT_GT (factory.count, 1);
    juce::String error;

    // A chord held over two seconds and a note inside it, with the delay and reverb tails.
    Score score;

    for (const auto note : { 48, 55, 60, 64, 67 })
        score.addNote (seconds (0.5), seconds (2.0), note, 100);

    score.addNote (seconds (1.5), seconds (0.5), 72, 60);
    const auto length = seconds (3.5);

    auto saver = loadPlugin (bundle, 2, error);
    ASSERT_NE (saver, nullptr) << error;
    ASSERT_TRUE (storePatchSession (*saver, GetParam().patch, GetParam().changes));
    const auto played = render (*saver, score, sampleRate, blockSize, length);
    ASSERT_TRUE (played.succeeded);
    const auto saved = saver->getState();

    auto reopened = loadPlugin (bundle, 2, error);
    ASSERT_NE (reopened, nullptr) << error;
    ASSERT_TRUE (reopened->setState (saved));
    const auto replayed = render (*reopened, score, sampleRate, blockSize, length);
    ASSERT_TRUE (replayed.succeeded);

    ASSERT_GT (Levels::measure (played.audio).rms, 1.0e-3f);
    EXPECT_LT (largestDifference (played.audio, 0, replayed.audio, 0, (int) length), roundingLevel);
}

// The cross-modulation LFO shape 5 is the chaotic sine; resync 1 leaves it running freely, 0
// restarts it at every note.
INSTANTIATE_TEST_SUITE_P (FactoryPatches,
                          SessionSoundFromTheSameStart,
                          ::testing::Values (SavedSound { "Init", {} },
                                             SavedSound { "Breath Choir Pad", {} },
                                             SavedSound { "Slow Tide Pad", {} },
                                             SavedSound { "Fat Unison Lead", {} },
                                             SavedSound { "Bouncing Arp", {} },
                                             SavedSound { "Random Bleeps", {} },
                                             SavedSound { "Slow Tide Pad", { { "VCFFreqLfoShape", 5.0 }, { "VCFFreqLfoRate", 1.0 }, { "VCFFreqLfoDepth", 0.6 } } },
                                             SavedSound { "Sweep Riser", { { "VCFFreqLfoShape", 5.0 }, { "VCFFreqLfoRate", 0.5 }, { "VCFFreqLfoDepth", 0.5 }, { "VCFFreqLfoResync", 0.0 }, { "VCFResonanceLfoShape", 5.0 }, { "VCFResonanceLfoRate", 0.25 }, { "VCFResonanceLfoDepth", 0.4 }, { "VCFResonanceLfoResync", 1.0 } } }));
} // namespace
