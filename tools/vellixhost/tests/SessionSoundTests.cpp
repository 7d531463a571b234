// A session reopened sounds as it did when it was saved: the restored instance plays the
// same phrase from the same start as the instance that saved it.

#include "tools/vellixhost/HostedPlugin.h"
#include "tools/vellixhost/Render.h"
#include "tools/vellixhost/tests/SavedSessions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace vellix::host;
using namespace vellix::host::test;

constexpr double sampleRate = 44100.0;

juce::int64 seconds (double s) { return (juce::int64) (s * sampleRate); }

double rmsOfDifference (const juce::AudioBuffer<float>& a, int aStart, const juce::AudioBuffer<float>& b, int bStart, int length)
{
    double sum = 0.0;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < length; ++i)
        {
            const auto d = (double) a.getSample (channel, aStart + i) - (double) b.getSample (channel, bStart + i);
            sum += d * d;
        }

    return std::sqrt (sum / (double) (length * a.getNumChannels()));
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
    // (free LFOs, per-note random pan, vintage drift): those carry on from whatever the
    // instance played or how long it ran, which no session holds.
    const InstalledFactoryPatches factory;
    ASSERT_GT (factory.count, 1);

    auto first = load();
    ASSERT_NE (first, nullptr);
    InstanceSettings session (*first);
    ASSERT_NE (session.getSession(), nullptr);

    for (auto* parameter : session.getSession()->getChildByName ("parameter_data")->getChildIterator())
    {
        const auto id = parameter->getStringAttribute ("id");

        if (id.endsWith ("LfoDepth") || id == "VCFModDepth" || id == "PanMode" || id == "Vintage")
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
    auto saver = load();
    ASSERT_NE (saver, nullptr);
    ASSERT_TRUE (session.storeInto (*saver));
    const auto played = render (*saver, phrase (seconds (1.0)), sampleRate, 512, seconds (2.5));
    ASSERT_TRUE (played.succeeded);
    const auto saved = saver->getState();

    // The session reopened: the phrase at once.
    auto reopened = load();
    ASSERT_NE (reopened, nullptr);
    ASSERT_TRUE (reopened->setState (saved));
    const auto replayed = render (*reopened, phrase (0), sampleRate, 512, seconds (1.5));
    ASSERT_TRUE (replayed.succeeded);

    const auto length = (int) seconds (1.5);
    const auto level = Levels::measure (played.audio, (int) seconds (1.0), length).rms;
    ASSERT_GT (level, 1.0e-2f);

    // What remains is rounding: far below anything audible (50 dB under the phrase).
    const auto difference = rmsOfDifference (played.audio, (int) seconds (1.0), replayed.audio, 0, length);
    EXPECT_LT (difference, level * std::pow (10.0, -50.0 / 20.0)) << "level " << level;
}
} // namespace
