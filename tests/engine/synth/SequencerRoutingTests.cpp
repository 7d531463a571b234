#include "SynthTestSupport.h"

#include <gtest/gtest.h>

using namespace vellix::test::synth;

namespace
{
struct DirectPlayCase
{
    const char* name;
    int seqArpMode; // 0 Seq, 1 Off, 2 Arp
    int playMode;
    bool transportPlaying;
    bool recording;
    bool heard;
};

void PrintTo (const DirectPlayCase& c, std::ostream* os) { *os << c.name; }

class DirectPlay : public ::testing::TestWithParam<DirectPlayCase>
{
};

// While the sequencer is on, a played key goes to it first and sounds on its own only when
// the sequencer lets it through; its release follows the same rule.
TEST_P (DirectPlay, AKeySoundsOnItsOwnOnlyWhenTheSequencerLetsItThrough)
{
    const auto& c = GetParam();
    SynthRig rig;
    rig.setPlainSaw();
    rig.set (ParameterIDs::KeyboardMode, 3.0f);
    rig.set (ParameterIDs::SeqArpMode, (float) c.seqArpMode);
    rig.processorState.setProperty (Constants::StateNodes::SequencerPlayMode, c.playMode, nullptr);
    rig.prepare();
    rig.settle();

    if (c.recording)
        rig.set (ParameterIDs::Record, 1.0f);

    {
        const zandrel::ScopedAudioThread audioThread;
        rig.sequencer->setIsTransportPlaying (c.transportPlaying);
    }

    rig.settle();

    rig.noteOn (60);
    const auto pressed = rig.render (4800);
    EXPECT_EQ (rmsOf ({ pressed.begin() + 2400, pressed.end() }) > 0.05, c.heard);

    rig.noteOff (60);
    const auto released = rig.render (4800);
    EXPECT_LT (rmsOf ({ released.begin() + 2400, released.end() }), 1.0e-3);
}

INSTANTIATE_TEST_SUITE_P (
    Table, DirectPlay,
    ::testing::Values (DirectPlayCase { "SequencerOff", 1, 0, false, false, true },
                       DirectPlayCase { "SeqOwnClock", 0, 0, false, false, false },
                       DirectPlayCase { "SeqFollowingAStoppedHost", 0, 1, false, false, true },
                       DirectPlayCase { "SeqFollowingAPlayingHost", 0, 1, true, false, false },
                       DirectPlayCase { "SeqTransposing", 0, 2, false, false, false },
                       DirectPlayCase { "SeqRecording", 0, 0, false, true, true },
                       DirectPlayCase { "ArpRecording", 2, 0, false, true, true }),
    [] (const auto& info)
    { return std::string (info.param.name); });

// Releasing the newest of several keys makes the older one the synthesiser's key again, and
// the sequencer hears it as a new key (here: it records it into the next step), except while
// the sequencer keeps its keys latched (play mode 3).
TEST (DirectPlay, LatchedKeysAreNotHandedBackOnRelease)
{
    for (const auto playMode : { 0, 3 })
    {
        SynthRig rig;
        rig.setPlainSaw();
        rig.set (ParameterIDs::SeqArpMode, 0.0f);
        rig.processorState.setProperty (Constants::StateNodes::SequencerPlayMode, playMode, nullptr);
        rig.prepare();
        rig.settle();
        rig.set (ParameterIDs::Record, 1.0f);
        rig.settle();

        rig.noteOn (60);
        rig.noteOn (64);
        ASSERT_EQ (rig.sequencer->getRecordPosition(), 2) << playMode;

        rig.noteOff (64);
        EXPECT_EQ (rig.sequencer->getRecordPosition(), playMode == 3 ? 2 : 3) << playMode;
    }
}

// Step notes reach the voices through the synthesiser and end through its key release.
TEST (StepNotes, StepsPlayOnFreeVoicesAndEndAtTheirGate)
{
    SynthRig rig;
    rig.setPlainSaw();
    rig.set (ParameterIDs::KeyboardMode, 3.0f);
    rig.set (ParameterIDs::SeqArpMode, 0.0f);
    rig.set (ParameterIDs::SequencerRate, 3.0f); // a quarter: 24000 samples per step at 120
    rig.set (ParameterIDs::SequencerLength, 2.0f);
    rig.set ("Step1Note", 57.0f);
    rig.set ("Step1Velocity", 100.0f);
    rig.set ("Step2Note", 64.0f);
    rig.set ("Step2Velocity", 100.0f);
    rig.prepare();
    rig.settle();

    const auto x = rig.render (48000);
    const auto noteAt = [&x] (double seconds)
    {
        const std::vector<float> window (x.begin() + (std::ptrdiff_t) (seconds * hostRate), x.begin() + (std::ptrdiff_t) ((seconds + 0.15) * hostRate));
        return std::make_pair (measuredNote (window), rmsOf (window));
    };

    // Each step sounds for a little under half its length, then its key is released.
    EXPECT_NEAR (noteAt (0.05).first, 57.0, 0.1);
    EXPECT_LT (noteAt (0.30).second, 1.0e-3);
    EXPECT_NEAR (noteAt (0.55).first, 64.0, 0.1);
    EXPECT_LT (noteAt (0.80).second, 1.0e-3);
    EXPECT_NE (rig.synthesiser->lastAllocatedVoice.getValue(), nullptr);
}
} // namespace
