// A lone voice may write over an output that holds whatever the host left, in place of adding
// to one cleared first. What it leaves must be, bit for bit, what adding to zeros leaves: -0
// turned into +0, silence written as zeros, and nothing of the old contents anywhere, whether
// the voice sounds, rests, falls silent inside the block or never played.

#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

using namespace vellix::test::voice;

namespace
{
struct OverwriteCase
{
    const char* name;
    std::function<void (VoiceRig&, int block)> beforeBlock; // block counts from 0
};

void PrintTo (const OverwriteCase& c, std::ostream* os) { *os << c.name; }

class VoiceOverwrite : public ::testing::TestWithParam<OverwriteCase>
{
protected:
    static constexpr int numBlocks = 120;

    /** Both channels of every block, rendered by addBlock into outputs cleared first, or
        written over outputs full of old contents. */
    static std::vector<float> play (const OverwriteCase& c, bool overwrite)
    {
        VoiceRig rig;
        rig.setPlainSaw();
        rig.set ("ADSRRelease", 0.02f);
        rig.set ("LFOFreq", 5.0f);
        rig.set ("VCFLfoModDepth", 0.3f);
        rig.build();

        const float old[] { -0.0f, std::numeric_limits<float>::quiet_NaN(), 0.75f, 1.0e-40f, -3.0f };
        std::vector<float> heard;
        std::vector<float> left, right;
        const zandrel::ScopedAudioThread audioThread;

        for (int b = 0; b < numBlocks; ++b)
        {
            c.beforeBlock (rig, b);

            // Uneven lengths: the voice's runs end inside blocks and across them.
            const auto n = 37 + (b % 3) * 40;
            left.assign ((size_t) n, 0.0f);
            right.assign ((size_t) n, 0.0f);

            if (overwrite)
                for (int i = 0; i < n; ++i)
                {
                    left[(size_t) i] = old[(size_t) (i + b) % 5];
                    right[(size_t) i] = old[(size_t) (i + b + 2) % 5];
                }

            rig.voice->addBlock (n, left.data(), right.data(), false, overwrite);
            heard.insert (heard.end(), left.begin(), left.end());
            heard.insert (heard.end(), right.begin(), right.end());
        }

        return heard;
    }
};

TEST_P (VoiceOverwrite, LeavesWhatAddingToClearedOutputsLeaves)
{
    const auto added = play (GetParam(), false);
    const auto written = play (GetParam(), true);

    ASSERT_EQ (added.size(), written.size());
    EXPECT_EQ (std::memcmp (added.data(), written.data(), added.size() * sizeof (float)), 0);
}

void noteAt (VoiceRig& rig, int block, int at)
{
    if (block == at)
        rig.noteOn (60);
}

void releaseAt (VoiceRig& rig, int block, int at)
{
    if (block == at)
        rig.releaseKey (60);
}

INSTANTIATE_TEST_SUITE_P (
    ByVoiceState, VoiceOverwrite,
    ::testing::Values (
        OverwriteCase { "NeverPlayed", [] (VoiceRig&, int) {} },
        OverwriteCase { "Held", [] (VoiceRig& rig, int b)
                        { noteAt (rig, b, 3); } },
        OverwriteCase { "ReleasedIntoSilence", [] (VoiceRig& rig, int b)
                        {
                            noteAt (rig, b, 3);
                            releaseAt (rig, b, 40);
                        } },
        // Work for a resting voice: it looks, and rests on.
        OverwriteCase { "ChangedWhileResting", [] (VoiceRig& rig, int b)
                        {
                            noteAt (rig, b, 3);
                            releaseAt (rig, b, 20);

                            if (b == 90)
                                rig.set ("VCFFreq", 700.0f);
                        } }));
} // namespace
