// The built VST3 at every rate a host may choose, from 8 kHz up: notes through every effect
// with each setting at its extremes give numbers only, every sample, and so do the 20 s of
// silence after them. Skipped while the bundle is not built.

#include "tools/vellixhost/HostedPlugin.h"
#include "tools/vellixhost/Render.h"
#include "tools/vellixhost/tests/SavedSessions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
using namespace vellix::host;
using namespace vellix::host::test;

constexpr int blockSize = 512;

/** One stretch of the render: the settings it starts with (normalised values by name), then a
    loud chord over the whole range of the keyboard. */
struct Stretch
{
    const char* what;
    std::vector<std::pair<const char*, float>> settings;
};

std::vector<std::pair<const char*, float>> reverbPreset (float preDelay, float size, float decay, float damping, float mix)
{
    return { { "Reverb Pre-Delay", preDelay },
             { "Reverb Size", size / 2.0f },
             { "Reverb Decay", decay },
             { "Reverb Damping", (damping + 1.0f) / 2.0f },
             { "Reverb Mix", mix } };
}

// Each setting stays until a later stretch changes it.
const std::vector<Stretch> stretches {
    { "the distortion alone, at its defaults",
      {
          { "Distortion State", 1.0f },
          { "Delay State", 0.0f },
          { "Reverb State", 0.0f },
          { "Distortion Gain", 0.0f },
          { "Distortion Tone", 0.0f },
      } },
    { "the distortion alone, full gain and tone", { { "Distortion Gain", 1.0f }, { "Distortion Tone", 1.0f } } },
    { "the distortion alone, full gain, darkest tone", { { "Distortion Tone", 0.0f } } },
    { "every effect on: shortest delays at full feedback, crossed; largest, brightest reverb, no predelay",
      {
          { "Delay State", 1.0f },
          { "Delay Sync", 1.0f },
          { "Delay Amount", 1.0f },
          { "Delay Feedback", 1.0f },
          { "Delay Time L", 0.0f },
          { "Delay Time R", 0.0f },
          { "Delay Cross-Feedback", 1.0f },
          { "Reverb State", 1.0f },
          { "Reverb Mix", 1.0f },
          { "Reverb Size", 1.0f },
          { "Reverb Decay", 1.0f },
          { "Reverb Damping", 1.0f },
          { "Reverb Pre-Delay", 0.0f },
          { "Distortion Tone", 1.0f },
      } },
    { "every effect on: longest free delays without feedback, straight; smallest, darkest reverb, longest predelay",
      {
          { "Delay Sync", 0.0f },
          { "Delay Time L", 1.0f },
          { "Delay Time R", 1.0f },
          { "Delay Feedback", 0.0f },
          { "Delay Cross-Feedback", 0.0f },
          { "Reverb Size", 0.0f },
          { "Reverb Decay", 0.0f },
          { "Reverb Damping", 0.0f },
          { "Reverb Pre-Delay", 1.0f },
          { "Distortion Gain", 0.0f },
      } },
    { "every effect on: the filter open and resonant, delays changing across the ring, a long reverb",
      {
          { "VCF Cutoff", 1.0f },
          { "VCF Resonance", 1.0f },
          { "Delay Time L", 0.0f },
          { "Delay Time R", 0.5f },
          { "Delay Feedback", 1.0f },
          { "Reverb Size", 0.5f },
          { "Reverb Decay", 0.7f },
          { "Reverb Damping", 0.5f },
          { "Reverb Pre-Delay", 0.1f },
          { "Distortion Gain", 1.0f },
      } },
    // The five reverb presets' values (pre-delay, size, decay, damping, mix), normalised.
    { "the reverb's Slapback preset", reverbPreset (0.08f, 0.0f, 0.43f, 0.28f, 0.5f) },
    { "the reverb's Small preset", reverbPreset (0.0f, 0.2f, 0.36f, -0.28f, 0.5f) },
    { "the reverb's Medium preset", reverbPreset (0.08f, 0.61f, 0.45f, -0.48f, 0.49f) },
    { "the reverb's Large preset", reverbPreset (0.1f, 0.7f, 0.59f, 0.21f, 0.48f) },
    { "the reverb's largest preset", reverbPreset (0.02f, 0.35f, 0.98f, -0.21f, 0.51f) },
};

constexpr double stretchSeconds = 1.0;
constexpr double silenceSeconds = 20.0;

class EveryRate : public ::testing::TestWithParam<double>
{
};

TEST_P (EveryRate, EveryEffectAtItsExtremesGivesNumbersOnlyAndSoDoesTheSilenceAfter)
{
    const juce::File bundle (VELLIXHOST_VST3_BUNDLE);

    if (! bundle.exists())
        GTEST_SKIP() << "VST3 bundle not built: " << bundle.getFullPathName();

    // The instance starts on its start-up patch, as an installed one does.
    const InstalledFactoryPatches factory;
    ASSERT_GT (factory.count, 0);

    juce::String error;
    auto plugin = loadPlugin (bundle, 2, error);
    ASSERT_NE (plugin, nullptr) << error;

    const auto rate = GetParam();
    const auto samples = [rate] (double seconds)
    { return (juce::int64) std::llround (seconds * rate); };

    Score score;
    std::vector<juce::int64> starts;

    for (const auto& stretch : stretches)
    {
        const auto start = samples (stretchSeconds) * (juce::int64) starts.size();
        starts.push_back (start);

        for (const auto& [name, value] : stretch.settings)
        {
            const auto index = plugin->findParameter (name);
            ASSERT_GE (index, 0) << "no parameter \"" << name << "\"";
            score.addParameterChange (start, index, value);
        }

        for (const auto note : { 24, 36, 48, 55, 60, 72, 84, 96 })
            score.addNote (start + 64, samples (0.8 * stretchSeconds), note, 127);
    }

    const auto silenceFrom = samples (stretchSeconds) * (juce::int64) stretches.size();
    const auto result = render (*plugin, score, rate, blockSize, silenceFrom + samples (silenceSeconds));
    ASSERT_TRUE (result.succeeded);

    // The first block that holds anything else than numbers, and what was playing then.
    const auto& audio = result.audio;

    for (juce::int64 block = 0; block < audio.getNumSamples(); block += blockSize)
    {
        const auto length = (int) std::min ((juce::int64) blockSize, audio.getNumSamples() - block);

        if (! Levels::measure (audio, (int) block, length).finite)
        {
            size_t stretch = 0;

            while (stretch + 1 < starts.size() && starts[stretch + 1] <= block)
                ++stretch;

            FAIL() << "not a number at " << block / rate << " s, "
                   << (block >= silenceFrom ? juce::String ("in the silence after ") : juce::String()) << stretches[stretch].what;
        }
    }

    // The distortion alone, fully driven, sounds: it is the signal path, not a gap in it.
    const auto driven = Levels::measure (audio, (int) starts[1], (int) samples (0.8 * stretchSeconds));
    EXPECT_GT (driven.rms, 1.0e-2f);
    EXPECT_LT (driven.peak, 4.0f);
}

std::string rateName (const ::testing::TestParamInfo<double>& info)
{
    return std::to_string ((int) info.param) + "Hz";
}

INSTANTIATE_TEST_SUITE_P (Rates, EveryRate, ::testing::Values (8000.0, 8820.0, 9600.0, 10000.0, 11025.0, 22050.0, 44100.0, 96000.0, 192000.0),
                          rateName);
} // namespace
