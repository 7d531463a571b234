#include "VoiceTestSupport.h"

#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <numeric>

namespace
{
using namespace vellix::test::voice;
namespace sig = vellix::test::signal;

/** The pan position heard in a stereo render: left = (1 - p) x, right = (1 + p) x. */
double panOf (const Stereo& out)
{
    double left = 0.0, right = 0.0;

    for (size_t i = 0; i < out.left.size(); ++i)
    {
        left += std::abs (out.left[i]);
        right += std::abs (out.right[i]);
    }

    return (right - left) / (right + left);
}

//==============================================================================
TEST (VoicePan, PositionFollowsTheModeUnisonSpreadAndVoice)
{
    struct Case
    {
        const char* name;
        int voiceIndex;
        bool panMode, unison;
        float polyphony, spread;
        int note;
        double expected;
    };

    // The first free position of a voice is drawn from its generator seeded with 1:
    // (1103515245 + 12345) AND 0x7fffffff, less 2^30, times 2^-29.
    const auto firstDrawn = (1103527590.0 - 1073741824.0) / 536870912.0;

    const Case cases[] = {
        { "keyboard, an octave up, half spread", 0, false, false, 6.0f, 0.5f, 72, 0.5 },
        { "keyboard, half an octave down", 0, false, false, 6.0f, 1.0f, 54, -0.5 },
        { "unison of 6, first voice, full spread", 0, true, true, 6.0f, 1.0f, 60, -1.0 },
        { "unison of 6, fourth voice, spread 0.1", 3, true, true, 6.0f, 0.1f, 60, 0.06 },
        { "unison of 1, first voice", 0, true, true, 1.0f, 1.0f, 60, 0.0 },
        { "unison of 1, fourth voice, full spread", 3, true, true, 1.0f, 1.0f, 60, 0.0 },
        { "unison of 1, fourth voice, no spread", 3, true, true, 1.0f, 0.0f, 60, 0.0 },
        { "free", 2, true, false, 6.0f, 1.0f, 60, firstDrawn },
    };

    for (const auto& c : cases)
    {
        VoiceRig rig (c.voiceIndex);
        rig.setPlainSaw();
        rig.build();
        rig.set ("PanMode", c.panMode ? 1.0f : 0.0f);
        rig.set ("Unison", c.unison ? 1.0f : 0.0f);
        rig.set ("Polyphony", c.polyphony);
        rig.set ("PanSpread", c.spread);
        rig.render (1024); // the spread ramps in while the voice is idle

        rig.noteOn (c.note);
        const auto out = rig.render (samplesIn (0.2));

        const auto all = std::accumulate (out.left.begin(), out.left.end(), 0.0f) + std::accumulate (out.right.begin(), out.right.end(), 0.0f);
        ASSERT_TRUE (std::isfinite (all)) << c.name;
        EXPECT_NEAR (panOf (out), c.expected, 0.002) << c.name;
    }
}

//==============================================================================
TEST (VoiceSafety, AVoiceRenderedBeforeItsSampleRateIsSetReturns)
{
    // The LFO has no rate to compute its steps from: the control step must neither divide
    // by 0 nor hand the block loop a run of no length.
    VoiceRig rig;
    rig.setPlainSaw();
    auto& voice = rig.build (0.0);
    rig.noteOn (60);

    const auto out = rig.render (512, 512);

    for (const auto v : out.left)
        ASSERT_TRUE (std::isfinite (v));

    EXPECT_TRUE (std::isfinite (voice.controlStage.lfoPhase));
}

TEST (VoiceSafety, AKeyOutsideTheMidiRangeSoundsNothingAndEnds)
{
    // Transposed sequencer notes can fall outside 0 .. 127: the voice holds no key for them.
    VoiceRig rig;
    rig.setPlainSaw();
    auto& voice = rig.build();

    for (const auto note : { 128, 140, -5 })
    {
        rig.noteOn (note);
        const auto out = rig.render (2048);
        EXPECT_LT (sig::peak (out.left.data(), out.left.size()), 1.0e-6) << note;
        EXPECT_FALSE (voice.isActive) << note;
    }
}

TEST (VoiceSafety, OscillatorStageModulationRunsAtTheHostRate)
{
    // VCOEnvDepth's own LFO (1 beat at 120 BPM: 2 Hz) swings the envelope's pitch depth, so
    // the pitch wobbles at the LFO's rate, not at half of it.
    VoiceRig rig;
    rig.setPlainSaw();
    rig.set ("VCOEnvDepth", 0.02f);
    rig.set ("VCOEnvDepthLfoDepth", 0.02f);
    rig.build();

    rig.noteOn (60);
    rig.render (samplesIn (0.25));
    const auto x = rig.render (samplesIn (3.0)).left;

    std::vector<double> pitch;
    for (size_t start = 0; start + 480 <= x.size(); start += 480)
        pitch.push_back (noteOf (sig::frequencyByZeroCrossings (x.data() + start, 480, hostRate)));

    const auto mean = std::accumulate (pitch.begin(), pitch.end(), 0.0) / (double) pitch.size();
    int risingCrossings = 0;
    auto below = pitch.front() < mean;

    for (const auto p : pitch)
    {
        if (below && p > mean + 0.3)
        {
            ++risingCrossings;
            below = false;
        }
        else if (p < mean - 0.3)
        {
            below = true;
        }
    }

    EXPECT_NEAR (risingCrossings, 6, 1);
}
} // namespace
