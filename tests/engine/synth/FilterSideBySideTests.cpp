// The synthesiser can run its voices' filters side by side: every sounding voice renders up
// to its filter, the filters run together, then each voice is finished and added. The sound
// must be the one of voices rendered each alone, bit for bit, whatever the voices do between
// their filter runs.

#include "SynthTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vellix::test::synth;

namespace
{
/** A parameter set to a value by the block in which its sample falls. */
struct Change
{
    int sample;
    juce::String id;
    float value;
};

struct SideCase
{
    const char* name;
    std::function<void (SynthRig&)> setUp; // before prepare
    std::function<void (SynthRig&, int sample)> atBlock; // before each block, at its first sample
    std::vector<int> blockSizes;
    std::vector<Change> changes = {};
};

void PrintTo (const SideCase& c, std::ostream* os) { *os << c.name; }

class FiltersSideBySide : public ::testing::TestWithParam<SideCase>
{
protected:
    static std::vector<float> play (bool sideBySide, const SideCase& c)
    {
        SynthRig rig;
        rig.synthesiser->setFiltersSideBySide (sideBySide);
        rig.setPlainSaw();
        rig.set (ParameterIDs::KeyboardMode, 3.0f);
        rig.set (ParameterIDs::VCFFreq, 900.0f);
        rig.set (ParameterIDs::VCFResonance, 0.7f);
        rig.set (ParameterIDs::LFOFreq, 5.3f);
        rig.set (ParameterIDs::LFORetrigger, 1.0f);
        rig.set (ParameterIDs::VCFLfoModDepth, 0.6f);
        rig.set (ParameterIDs::PanSpread, 1.0f);
        c.setUp (rig);
        rig.prepare();
        rig.settle();

        constexpr int rate = (int) hostRate;

        // Notes start and end inside blocks, so the voices' runs and LFO events fall apart.
        const KeyAt events[] { { 3, 48 }, { 700, 55 }, { 701, 60 }, { 2900, 64 }, { 4100, 67 }, { 9000, 71 },
                               { rate / 4, -55 }, { rate / 4 + 333, -48 }, { rate / 2, -60 }, { rate / 2, -64 },
                               { rate / 2 + 17, 50 }, { rate * 3 / 4, -67 }, { rate * 3 / 4 + 1, -71 }, { rate - 900, -50 } };
        const int length = rate * 5 / 4;

        std::vector<float> sound;
        const auto& sizes = c.blockSizes;

        for (int start = 0, turn = 0; start < length; ++turn)
        {
            const auto n = std::min (sizes[(size_t) turn % sizes.size()], length - start);
            const auto midi = keysInBlock (events, start, n);

            c.atBlock (rig, start);

            for (const auto& change : c.changes)
                if (change.sample >= start && change.sample < start + n)
                    rig.set (change.id, change.value);
            const auto buffer = rig.process (midi, n);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    sound.push_back (buffer.getSample (ch, i));

            start += n;
        }

        return sound;
    }
};

TEST_P (FiltersSideBySide, SoundAsEachVoiceFilteredAlone)
{
    const auto together = play (true, GetParam());
    const auto alone = play (false, GetParam());

    ASSERT_EQ (together.size(), alone.size());
    ASSERT_GT (rmsOf (alone), 0.005) << "the phrase sounds";

    auto firstDifference = -1;

    for (size_t i = 0; i < together.size() && firstDifference < 0; ++i)
        if (together[i] != alone[i])
            firstDifference = (int) i;

    EXPECT_EQ (firstDifference, -1) << "the sound differs from value " << firstDifference;
}

const auto nothing = [] (SynthRig&) {};
const auto nothingAtBlocks = [] (SynthRig&, int) {};

INSTANTIATE_TEST_SUITE_P (
    Voices, FiltersSideBySide,
    ::testing::Values (
        SideCase { "UnevenBlocks", nothing, nothingAtBlocks, { 37, 64, 256, 100, 1024, 1 } },

        // Longer blocks than the voices hold side by side go the other way: the two ways
        // take over from each other without a seam.
        SideCase { "BlocksAroundTheLongestHeldSideBySide", nothing, nothingAtBlocks,
                   { PelmontVoice::maxLanesBlockSize, PelmontVoice::maxLanesBlockSize + 1, 5, 3000 } },

        // More runs in a block than a voice queues: it runs the queue itself and goes on.
        SideCase { "SubBlocksOfOneAndThreeSamples", nothing,
                   [] (SynthRig& rig, int sample)
                   {
                       if (sample == 0)
                           for (int i = 0; i < 6; ++i)
                               rig.voice (i).voice.subBlockSize = i % 2 == 0 ? 1 : 3;
                   },
                   { 256, 1024, 77 } },

        // No source sounds in some runs: whether the filter may rest depends on its states
        // at that moment, a self-oscillating one's above all.
        SideCase { "SourcesFallSilentUnderARingingFilter",
                   [] (SynthRig& rig) { rig.set (ParameterIDs::VCFResonance, 1.0f); },
                   nothingAtBlocks, { 256 },
                   { { 6000, ParameterIDs::SawAmp, 0.0f }, { 30000, ParameterIDs::SawAmp, 1.0f }, { 42000, ParameterIDs::VCFResonance, 0.2f } } },
        SideCase { "SourcesFallSilentUnderAQuietFilter", nothing, nothingAtBlocks, { 256, 64 },
                   { { 6000, ParameterIDs::SawAmp, 0.0f }, { 20000, ParameterIDs::NoiseAmp, 0.5f } } },

        // The amplifier closes on sounding notes, and opens again.
        SideCase { "AmplifierClosesAndOpens", nothing, nothingAtBlocks, { 256, 200 },
                   { { 5000, ParameterIDs::VCAModAmount, 0.0f }, { 15000, ParameterIDs::VCAModAmount, 1.0f }, { 25000, ParameterIDs::VCAGain, 0.5f } } },
        SideCase { "PanAndCutoffMoving", nothing,
                   [] (SynthRig& rig, int sample)
                   {
                       rig.set (ParameterIDs::PanSpread, (float) ((sample / 256) % 5) * 0.25f);
                       rig.set (ParameterIDs::VCFFreq, 200.0f + (float) ((sample / 128) % 40) * 300.0f);
                   },
                   { 128, 333 } }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
