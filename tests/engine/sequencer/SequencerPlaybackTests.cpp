#include "SequencerTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using namespace vellix::test;
namespace ids = ParameterIDs;

constexpr int rate1_16 = 9;
constexpr int rate1_64 = 13;

/** Seq mode, free running, steps 1..length on notes 60, 61, ... */
std::unique_ptr<SequencerRig> makeRunningSequence (int length, int rate, float sampleRate = 44100.0f, double tempo = 120.0)
{
    auto rig = std::make_unique<SequencerRig> (sampleRate, tempo);
    rig->set (ids::SeqArpMode, SequencerRig::seq);
    rig->set (ids::SequencerRate, (float) rate);
    rig->fillSteps (length);
    rig->log.clear(); // the step notes released by the mode change
    return rig;
}

//==============================================================================
struct TimingCase
{
    float sampleRate;
    double tempo;
    int rate;
    juce::int64 stepLength;
};

TEST (SequencerTiming, StepsStartOnTheStepLengthAndEndAfterTheGate)
{
    const TimingCase cases[] = {
        { 44100.0f, 120.0, rate1_16, 5513 }, // the next integer above 44100 / 2 x 0.25
        { 48000.0f, 120.0, rate1_16, 6000 },
        { 44100.0f, 120.7, rate1_16, 5513 }, // whole beats per minute
        { 44100.0f, 120.0, 12, 1838 }, // 1/48
        { 96000.0f, 90.0, 3, 64000 }, // 1/4
        { 44100.0f, 0.5, rate1_16, 661500 }, // below 1 BPM the step is that of 1 BPM, never 0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, " + juce::String (c.tempo) + " BPM, rate " + juce::String (c.rate));
        auto rig = makeRunningSequence (16, c.rate, c.sampleRate, c.tempo);
        rig->run (2 * c.stepLength + 1);

        EXPECT_EQ (rig->log.onTimes(), (std::vector<juce::int64> { 0, c.stepLength, 2 * c.stepLength }));
        EXPECT_EQ (rig->log.notesOn(), (std::vector<int> { 60, 61, 62 }));
        EXPECT_EQ (rig->log.releaseTimes (60), (std::vector<juce::int64> { (juce::int64) (0.495 * (double) c.stepLength) }));

        for (const auto& e : rig->log.events)
            EXPECT_EQ (e.channel, 1);
    }
}

TEST (SequencerTiming, TempoChangeTakesEffectAtTheNextBlock)
{
    auto rig = makeRunningSequence (16, rate1_16);
    rig->processorData.setProperty (Constants::StateNodes::GlobalTempo, 60.0, nullptr);
    EXPECT_EQ (rig->sequencer->getSequence().stepLength, 5513);

    rig->deliver();
    EXPECT_EQ (rig->sequencer->getSequence().stepLength, 11025);

    // A stored tempo that is no tempo (as a damaged session may hold) leaves the step length
    // alone, as it leaves the time units alone; a huge one is limited as they limit it.
    struct StoredTempo
    {
        juce::var value;
        int stepLength;
    };

    const StoredTempo stored[] = {
        { std::numeric_limits<double>::quiet_NaN(), 11025 },
        { 0.0, 11025 },
        { -120.0, 11025 },
        { juce::var ("fast"), 11025 },
        { 5000.0, 663 }, // 999 BPM
        { 60.0, 11025 },
    };

    for (const auto& t : stored)
    {
        SCOPED_TRACE (t.value.toString());
        rig->processorData.setProperty (Constants::StateNodes::GlobalTempo, t.value, nullptr);
        rig->deliver();
        EXPECT_EQ (rig->sequencer->getSequence().stepLength, t.stepLength);
    }
}

TEST (SequencerTiming, SwingDelaysOddStepsAndShortensTheGates)
{
    {
        auto rig = makeRunningSequence (16, rate1_16);
        rig->setAndDeliver (ids::SequencerSwing, 1.0f);
        rig->run (11027);

        // Odd step at trunc(5513 + 5513 / 3); the even step's gate ends at trunc(0.5 x 5513).
        EXPECT_EQ (rig->log.onTimes(), (std::vector<juce::int64> { 0, 7350, 11026 }));
        EXPECT_EQ (rig->log.releaseTimes (60), (std::vector<juce::int64> { 2756 }));
        EXPECT_EQ (rig->log.releaseTimes (61), (std::vector<juce::int64> { 7350 + 2728 }));
    }

    {
        // 2/4 at 60 BPM: 88200-sample steps; the odd step ends 0.25 s after it starts.
        auto rig = makeRunningSequence (16, 0, 44100.0f, 60.0);
        rig->setAndDeliver (ids::SequencerSwing, 1.0f);
        rig->run (130000);

        EXPECT_EQ (rig->log.onTimes(), (std::vector<juce::int64> { 0, 117600 }));
        EXPECT_EQ (rig->log.releaseTimes (61), (std::vector<juce::int64> { 117600 + 11025 }));
    }
}

TEST (SequencerTiming, SwingStaysExactFarIntoALongHostSession)
{
    // Beyond 2^24 samples single precision cannot hold an odd sample count: the swung step
    // must still land on the same offset as at the start of the session. Following the song,
    // a step of 1/16 at 120 BPM is 5512.5 samples: the third step starts at 11025.
    constexpr juce::int64 stepLength = 5513;
    constexpr juce::int64 start = 2 * stepLength * 2000; // about 8 minutes 20 s at 44.1 kHz
    static_assert (start > (1 << 24));

    auto rig = makeRunningSequence (16, rate1_16);
    rig->setPlayMode (1);
    rig->setAndDeliver (ids::SequencerSwing, 1.0f);

    {
        const zandrel::ScopedAudioThread audioThread;
        rig->sequencer->setSongPosition (0.0);
        rig->sequencer->setIsTransportPlaying (true);
    }

    rig->hostPosition = start;
    rig->run (2 * stepLength + 1);

    EXPECT_EQ (rig->log.onTimes(), (std::vector<juce::int64> { 0, 7350, 11025 }));
    ASSERT_EQ (rig->log.notesOn().size(), 3u);
    // The releases at 0 are the transport start's.
    EXPECT_EQ (rig->log.releaseTimes (rig->log.notesOn()[0], 1), (std::vector<juce::int64> { 2756 }));
}

//==============================================================================
struct OrderCase
{
    int order, length;
    std::vector<int> steps; // 1-based, in playing order
};

TEST (SequencerOrder, StepsFollowTheNoteOrder)
{
    const OrderCase cases[] = {
        { 0, 4, { 1, 2, 3, 4, 1, 2 } },
        { 1, 4, { 4, 3, 2, 1, 4, 3 } },
        { 2, 5, { 1, 2, 3, 4, 5, 4, 3, 2, 1, 2 } },
        { 2, 4, { 1, 2, 3, 4, 3, 2, 1, 2, 3 } },
        // Short walks never leave the active steps.
        { 2, 2, { 1, 2, 1, 2, 1, 2 } },
        { 2, 1, { 1, 1, 1, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("order " + juce::String (c.order) + ", length " + juce::String (c.length));
        auto rig = makeRunningSequence (c.length, rate1_64);
        rig->setAndDeliver (ids::SequencerNoteOrder, (float) c.order);

        const auto stepLength = rig->sequencer->getSequence().stepLength;
        rig->run ((juce::int64) stepLength * (juce::int64) c.steps.size());

        std::vector<int> expected;

        for (auto s : c.steps)
            expected.push_back (59 + s);

        EXPECT_EQ (rig->log.notesOn(), expected);
    }
}

TEST (SequencerOrder, RandomOrderStaysWithinTheLengthAndReachesEveryStep)
{
    auto rig = makeRunningSequence (5, rate1_64);
    rig->setAndDeliver (ids::SequencerNoteOrder, 3.0f);
    rig->run ((juce::int64) rig->sequencer->getSequence().stepLength * 300);

    const auto notes = rig->log.notesOn();
    ASSERT_EQ (notes.size(), 300u);

    const std::set<int> played (notes.begin(), notes.end());
    EXPECT_EQ (played, (std::set<int> { 60, 61, 62, 63, 64 }));
}

TEST (SequencerOrder, ShorterLengthRestartsAPositionBeyondIt)
{
    auto rig = makeRunningSequence (8, rate1_64);
    const auto stepLength = rig->sequencer->getSequence().stepLength;
    rig->run (6 * (juce::int64) stepLength); // steps 1..6 played, step 7 next

    rig->setAndDeliver (ids::SequencerLength, 4.0f);
    rig->log.clear();
    rig->run (3 * (juce::int64) stepLength);

    EXPECT_EQ (rig->log.notesOn(), (std::vector<int> { 60, 61, 62 }));
}

TEST (SequencerSteps, SilentStepStillTakesItsTime)
{
    auto rig = makeRunningSequence (4, rate1_64);
    rig->setAndDeliver (ids::StepVelocities[1], 0.0f);

    const juce::int64 stepLength = rig->sequencer->getSequence().stepLength;
    rig->run (5 * stepLength);

    EXPECT_EQ (rig->log.notesOn(), (std::vector<int> { 60, 62, 63, 60 }));
    EXPECT_EQ (rig->log.onTimes(), (std::vector<juce::int64> { 0, 2 * stepLength, 3 * stepLength, 4 * stepLength }));
}

TEST (SequencerSteps, HostChangesReachTheNextStep)
{
    auto rig = makeRunningSequence (4, rate1_64);
    const juce::int64 stepLength = rig->sequencer->getSequence().stepLength;
    rig->run (stepLength);

    rig->setAndDeliver (ids::StepNotes[1], 90.0f);
    rig->setAndDeliver (ids::StepVelocities[1], 33.0f);
    rig->run (stepLength);

    ASSERT_EQ (rig->log.of (NoteEvent::on).size(), 2u);
    EXPECT_EQ (rig->log.of (NoteEvent::on)[1].note, 90);
    EXPECT_EQ (rig->log.of (NoteEvent::on)[1].velocity, 33);
}

//==============================================================================
TEST (SequencerClock, ModeOffStopsTheClockAndItsCounter)
{
    SequencerRig rig;
    rig.set (ids::SequencerRate, (float) rate1_64);
    rig.fillSteps (4);
    rig.log.clear();
    rig.run (1000);
    EXPECT_TRUE (rig.log.events.empty());

    rig.setAndDeliver (ids::SeqArpMode, SequencerRig::seq);
    rig.log.clear();
    rig.run (10);

    // The own counter restarts where it stopped (0), so the first step starts at once.
    EXPECT_EQ (rig.log.onTimes(), (std::vector<juce::int64> { 1000 }));
}

TEST (SequencerClock, RecordingHoldsTheStepsButTheCounterRuns)
{
    auto rig = makeRunningSequence (4, rate1_64);
    const juce::int64 stepLength = rig->sequencer->getSequence().stepLength;

    rig->setAndDeliver (ids::Record, 1.0f);
    rig->run (stepLength + 10);
    EXPECT_TRUE (rig->log.of (NoteEvent::on).empty());

    rig->setAndDeliver (ids::Record, 0.0f);
    rig->run (stepLength);
    EXPECT_EQ (rig->log.onTimes(), (std::vector<juce::int64> { 2 * stepLength }));
}

TEST (SequencerClock, FollowingTheHostPlaysOnlyWhileTheTransportRuns)
{
    auto rig = makeRunningSequence (16, rate1_16);
    rig->setPlayMode (1);
    rig->run (20000);
    EXPECT_TRUE (rig->log.of (NoteEvent::on).empty());

    {
        const zandrel::ScopedAudioThread audioThread;
        rig->sequencer->setSongPosition (0.0);
        rig->sequencer->setIsTransportPlaying (true);
    }

    rig->hostPosition = 0;
    rig->run (5514);
    EXPECT_EQ (rig->log.notesOn(), (std::vector<int> { 60, 61 }));

    {
        const zandrel::ScopedAudioThread audioThread;
        rig->sequencer->setIsTransportPlaying (false);
    }

    // Stopping releases every step note on the channel the notes were started on.
    for (int note = 60; note < 76; ++note)
        EXPECT_FALSE (rig->log.releaseTimes (note, rig->now).empty()) << note;

    rig->log.clear();
    rig->run (20000);
    EXPECT_TRUE (rig->log.of (NoteEvent::on).empty());
}

struct PlacementCase
{
    int order;
    double songPosition; // beats
    int expectedStep; // 0-based
};

TEST (SequencerClock, TransportStartPlacesThePositionFromTheSongPosition)
{
    const PlacementCase cases[] = {
        { 0, 1.0, 4 }, // four sixteenths into the pattern
        { 0, 1.2, 5 }, // more than half way to the next step
        { 0, 4.0, 0 }, // a whole pattern later
        { 1, 1.0, 11 }, // backwards from the last step
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("order " + juce::String (c.order) + " at " + juce::String (c.songPosition));
        auto rig = makeRunningSequence (16, rate1_16);
        rig->setAndDeliver (ids::SequencerNoteOrder, (float) c.order);
        rig->setPlayMode (1);
        rig->run (1);

        {
            const zandrel::ScopedAudioThread audioThread;
            rig->sequencer->setSongPosition (c.songPosition);
            rig->sequencer->setIsTransportPlaying (true);
        }

        rig->hostPosition = (juce::int64) (c.songPosition * 22050.0);
        rig->run (5513);

        ASSERT_EQ (rig->log.notesOn().size(), 1u);
        EXPECT_EQ (rig->log.notesOn()[0], 60 + c.expectedStep);
    }
}

TEST (SequencerClock, AResetLeftWaitingByAStopLeavesTheStartToTheSongPosition)
{
    // Reset while step 1 sounds waits for its gate end; the stop ends the step instead.
    const PlacementCase cases[] = {
        { 0, 1.0, 4 },
        { 1, 1.0, 11 },
        { 2, 1.0, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("order " + juce::String (c.order) + " at " + juce::String (c.songPosition));
        auto rig = makeRunningSequence (16, rate1_16);
        rig->setAndDeliver (ids::SequencerNoteOrder, (float) c.order);
        rig->setPlayMode (1);
        rig->run (1);

        const auto transport = [&rig] (bool playing, double beats)
        {
            const zandrel::ScopedAudioThread audioThread;
            rig->sequencer->setSongPosition (beats);
            rig->sequencer->setIsTransportPlaying (playing);
        };

        transport (true, 0.0);
        rig->hostPosition = 0;
        rig->run (1000);
        ASSERT_EQ (rig->log.notesOn().size(), 1u) << "no step sounds";

        rig->sequencer->resetPlayPosition();
        rig->deliver();
        transport (false, 1000.0 / 22050.0);

        rig->log.clear();
        transport (true, c.songPosition);
        rig->hostPosition = (juce::int64) (c.songPosition * 22050.0);
        rig->run (5513);

        ASSERT_EQ (rig->log.notesOn().size(), 1u);
        EXPECT_EQ (rig->log.notesOn()[0], 60 + c.expectedStep);
    }
}

TEST (SequencerClock, AHostJumpNeverLeavesAStepSounding)
{
    auto rig = makeRunningSequence (16, rate1_16);
    rig->setPlayMode (1);

    {
        const zandrel::ScopedAudioThread audioThread;
        rig->sequencer->setSongPosition (0.0);
        rig->sequencer->setIsTransportPlaying (true);
    }

    rig->hostPosition = 0;
    rig->run (1); // the play-mode change stops every step note, then step 1 starts
    rig->log.clear();
    rig->run (999); // step 1 sounds; its gate ends at 2728

    // Forwards past the gate time: released at once, and the position moves on.
    const auto jumpForward = rig->now;
    rig->hostPosition = 4000;
    rig->run (1);
    EXPECT_EQ (rig->log.releaseTimes (60), (std::vector<juce::int64> { jumpForward }));

    rig->run (5513 - 4001 + 1);
    EXPECT_EQ (rig->log.notesOn(), (std::vector<int> { 61 }));

    // Backwards (a loop) while step 2 sounds: released at the jump.
    const auto loop = rig->now;
    rig->hostPosition = 100;
    rig->run (1);
    EXPECT_EQ (rig->log.releaseTimes (61), (std::vector<juce::int64> { loop }));
}

//==============================================================================
TEST (SequencerLeds, StepsAndResetReportTheirLeds)
{
    auto rig = makeRunningSequence (4, rate1_64);
    rig->drainLeds();
    rig->run (1);

    auto leds = rig->drainLeds();
    ASSERT_EQ (leds.size(), 17u);

    for (int s = 0; s < 16; ++s)
        EXPECT_TRUE (leds[(size_t) s].step == s && ! leds[(size_t) s].lit);

    EXPECT_TRUE (leds[16].step == 0 && leds[16].lit);

    rig->run (rig->sequencer->getSequence().stepLength);
    leds = rig->drainLeds();
    ASSERT_EQ (leds.size(), 18u);
    EXPECT_TRUE (leds[16].step == 1 && leds[16].lit);
    EXPECT_TRUE (leds[17].step == 0 && ! leds[17].lit);

    // From the message thread the reset waits for the audio thread's next block.
    rig->sequencer->resetSequencer();
    EXPECT_TRUE (rig->drainLeds().empty());

    rig->deliver();
    leds = rig->drainLeds();
    ASSERT_EQ (leds.size(), 16u);

    for (const auto& led : leds)
        EXPECT_FALSE (led.lit);

    rig->log.clear();
    rig->run (rig->sequencer->getSequence().stepLength);
    EXPECT_EQ (rig->log.notesOn()[0], 60);
}
} // namespace
