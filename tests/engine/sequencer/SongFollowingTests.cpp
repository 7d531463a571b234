// A sequence that follows the host transport plays every step where the song position puts
// it: driven block by block as a host drives the processor (the song position and the
// transport with every block), each step's start is checked to the sample against the song.

#include "SequencerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

namespace
{
using namespace vellix::test;
namespace ids = ParameterIDs;

constexpr int rate1_4 = 3;
constexpr int rate1_16 = 9;
constexpr int rate1_16t = 10;
constexpr int rate1_64 = 13;
constexpr int rate1_8t = 7;

// A block size of 0 stands for sizes drawn at random, 1 to 2048 samples.
constexpr int randomBlocks = 0;

// The rates are whole 48ths of a beat; the triplets' thirds are exact on the song's grid.
double beatsForRate (int rate) { return std::round (Kortan_Sequence::beatsForRate (rate) * 48.0) / 48.0; }

/** A stretch of the song the host plays without a jump: from a beat, for a number of
    samples, at one tempo. */
struct SongPart
{
    double fromBeat;
    juce::int64 samples;
    double tempo;
};

struct StepStart
{
    juce::int64 sample; // the rig's clock
    int note;

    bool operator== (const StepStart& other) const { return sample == other.sample && note == other.note; }
};

/** How the transport start reaches the sequencer when the song starts before its beat 0
    (a count-in, a pre-roll). */
enum class StartReport
{
    withTheFirstBlock, // the transport plays from the first block on
    withTheBlockReachingBeatZero // as the processor reports it: from the block that holds beat 0
};

/** The host: plays the parts one after the other in blocks (a part ends a block, as a host
    splits its block at a loop's end), reporting the song position and that it plays with
    every block. The host's sample position runs on over jumps and starts at songOffset
    samples before the song's beat 0. */
class HostSong
{
public:
    HostSong (SequencerRig& rigToUse, double sampleRateToUse, int blockSizeToUse, juce::int64 songOffsetToUse = 0,
              StartReport startReportToUse = StartReport::withTheFirstBlock)
        : rig (rigToUse)
        , sampleRate (sampleRateToUse)
        , blockSize (blockSizeToUse)
        , songOffset (songOffsetToUse)
        , startReport (startReportToUse)
    {
    }

    void play (const SongPart& part)
    {
        const auto samplesPerBeat = sampleRate * 60.0 / part.tempo;

        if (! playing)
            rig.hostPosition = songOffset + (juce::int64) std::llround (part.fromBeat * samplesPerBeat);

        for (juce::int64 done = 0; done < part.samples;)
        {
            const auto size = blockSize == randomBlocks ? 1 + random.nextInt (2048) : blockSize;
            const auto n = std::min ((juce::int64) size, part.samples - done);
            const auto blockStart = part.fromBeat + (double) done / samplesPerBeat;
            const auto reachesBeatZero = part.fromBeat + (double) (done + n) / samplesPerBeat > 0.0;

            if (playing || startReport == StartReport::withTheFirstBlock || reachesBeatZero)
            {
                const zandrel::ScopedAudioThread audioThread;

                if (part.tempo != tempo)
                {
                    rig.sequencer->setHostTempo (part.tempo);
                    tempo = part.tempo;
                }

                rig.sequencer->setSongPosition (blockStart);
                rig.sequencer->setIsTransportPlaying (true);
                rig.deliver();
                playing = true;
            }

            rig.run (n);
            done += n;
        }
    }

    void stop()
    {
        const zandrel::ScopedAudioThread audioThread;
        rig.sequencer->setIsTransportPlaying (false);
        playing = false;
    }

    /** Where the steps of a part belong, Forwards over length steps from note 60: at the
        first sample at or after each step's beat, none before the song's beat 0. partStart is
        the rig's clock at its start. */
    static std::vector<StepStart> expectedSteps (const SongPart& part, juce::int64 partStart, double sampleRate,
                                                 double beatsPerStep, int length = 16, double swing = 0.0)
    {
        std::vector<StepStart> steps;
        const auto samplesPerBeat = sampleRate * 60.0 / part.tempo;

        for (auto n = (juce::int64) std::floor (part.fromBeat / beatsPerStep) - 1;; ++n)
        {
            const auto beat = (double) n * beatsPerStep + ((n & 1) != 0 ? swing * beatsPerStep / 3.0 : 0.0);
            const auto offset = (juce::int64) std::ceil ((beat - part.fromBeat) * samplesPerBeat - 1.0e-6);

            if (offset < 0 || n < 0)
                continue;

            if (offset >= part.samples)
                break;

            steps.push_back ({ partStart + offset, 60 + (int) (n % length) });
        }

        return steps;
    }

private:
    SequencerRig& rig;
    const double sampleRate;
    const int blockSize;
    const juce::int64 songOffset;
    const StartReport startReport;
    juce::Random random { 64 };
    double tempo = 0.0;
    bool playing = false;
};

std::vector<StepStart> playedSteps (const NoteLog& log)
{
    std::vector<StepStart> steps;

    for (const auto& e : log.of (NoteEvent::on))
        steps.push_back ({ e.sample, e.note });

    return steps;
}

/** Empty when they agree; else how many differ and the first difference. */
std::string differences (const std::vector<StepStart>& played, const std::vector<StepStart>& expected)
{
    if (played == expected)
        return {};

    size_t differing = 0, first = std::max (played.size(), expected.size());

    for (size_t i = 0; i < std::max (played.size(), expected.size()); ++i)
    {
        if (i < played.size() && i < expected.size() && played[i] == expected[i])
            continue;

        ++differing;
        first = std::min (first, i);
    }

    std::ostringstream out;
    out << played.size() << " steps played, " << expected.size() << " expected, " << differing << " differ; first at step " << first;

    if (first < expected.size())
        out << ": expected note " << expected[first].note << " at " << expected[first].sample;

    if (first < played.size())
        out << ", played note " << played[first].note << " at " << played[first].sample;

    return out.str();
}

std::unique_ptr<SequencerRig> makeFollowingSequence (float sampleRate, int rate, double swing = 0.0)
{
    auto rig = std::make_unique<SequencerRig> (sampleRate, 120.0);
    rig->set (ids::SeqArpMode, SequencerRig::seq);
    rig->set (ids::SequencerRate, (float) rate);
    rig->set (ids::SequencerSwing, (float) swing);
    rig->fillSteps (16);
    rig->setPlayMode (1);
    rig->run (1); // takes the play mode
    rig->log.clear();
    return rig;
}

//==============================================================================
struct SongCase
{
    double sampleRate, tempo;
    int rate, blockSize;
    juce::int64 songOffset;
    double seconds;
    double swing = 0.0;
};

std::string describeBlocks (int blockSize)
{
    return blockSize == randomBlocks ? std::string ("random blocks") : "blocks of " + std::to_string (blockSize);
}

void PrintTo (const SongCase& c, std::ostream* os)
{
    *os << c.sampleRate << " Hz, " << c.tempo << " BPM, rate " << c.rate << ", " << describeBlocks (c.blockSize)
        << ", beat 0 at host sample " << c.songOffset << ", swing " << c.swing;
}

class StepsOnTheSongsGrid : public ::testing::TestWithParam<SongCase>
{
};

TEST_P (StepsOnTheSongsGrid, EveryStepStartsWhereTheSongPutsIt)
{
    const auto& c = GetParam();
    auto rig = makeFollowingSequence ((float) c.sampleRate, c.rate, c.swing);
    HostSong host (*rig, c.sampleRate, c.blockSize, c.songOffset);

    const SongPart song { 0.0, (juce::int64) (c.seconds * c.sampleRate), c.tempo };
    const auto start = rig->now;
    host.play (song);

    const auto expected = HostSong::expectedSteps (song, start, c.sampleRate, beatsForRate (c.rate), 16, c.swing);
    EXPECT_EQ (differences (playedSteps (rig->log), expected), "");
}

INSTANTIATE_TEST_SUITE_P (Settings, StepsOnTheSongsGrid,
                          ::testing::Values (SongCase { 44100.0, 120.0, rate1_64, 512, 0, 180.0 },
                                             SongCase { 44100.0, 120.0, rate1_16, 512, 0, 900.0 },
                                             SongCase { 48000.0, 120.0, rate1_16, 512, 2900, 180.0 },
                                             SongCase { 48000.0, 120.0, rate1_16, 480, 2900, 180.0 },
                                             SongCase { 44100.0, 140.0, rate1_8t, 256, 0, 180.0 },
                                             SongCase { 44100.0, 140.0, rate1_8t, 256, 2900, 180.0 },
                                             SongCase { 44100.0, 133.0, rate1_16, 441, 1234, 180.0, 0.7 },
                                             SongCase { 48000.0, 120.0, rate1_16, randomBlocks, 2900, 180.0 },
                                             // Beats of 1/16t steps fall exactly on samples here.
                                             SongCase { 44100.0, 133.7, rate1_16t, 512, 0, 600.0 },
                                             SongCase { 44100.0, 133.7, rate1_16t, randomBlocks, 0, 600.0 }));

//==============================================================================
TEST (SongFollowing, ATempoChangeKeepsTheStepsOnTheSongsGrid)
{
    auto rig = makeFollowingSequence (44100.0f, rate1_16);
    HostSong host (*rig, 44100.0, 512);

    // 120 BPM for 64.3 beats, then 97 BPM from there on.
    const SongPart first { 0.0, (juce::int64) (64.3 * 22050.0), 120.0 };
    const SongPart second { first.fromBeat + (double) first.samples / 22050.0, 44100 * 60, 97.0 };

    auto expected = HostSong::expectedSteps (first, rig->now, 44100.0, 0.25);
    host.play (first);

    const auto more = HostSong::expectedSteps (second, rig->now, 44100.0, 0.25);
    expected.insert (expected.end(), more.begin(), more.end());
    host.play (second);

    EXPECT_EQ (differences (playedSteps (rig->log), expected), "");
}

TEST (SongFollowing, TempoChangesInsideBlocksPlayEveryStepOnceAndInOrder)
{
    // A host reports one tempo a block, the one at its start, while the song's tempo changes
    // between two samples of a block (up and down, 60 to 180 BPM): the next block's song
    // position then lies off where the last block's tempo would have taken the song. That is
    // playback, not a jump: no step is played twice or passed over.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 2048;
    constexpr juce::int64 songSamples = 48000 * 180;

    struct Change
    {
        juce::int64 sample;
        double beat, tempo;
    };

    std::vector<Change> changes { { 0, 0.0, 120.0 } };
    juce::Random random (12);

    for (auto at = (juce::int64) random.nextInt (40000);;)
    {
        at += 5000 + random.nextInt (40000);

        if (at >= songSamples)
            break;

        const auto& last = changes.back();
        changes.push_back ({ at, last.beat + (double) (at - last.sample) * last.tempo / 60.0 / sampleRate, 60.0 + random.nextInt (121) });
    }

    const auto changeAt = [&] (juce::int64 sample)
    {
        return *std::prev (std::upper_bound (changes.begin(), changes.end(), sample, [] (juce::int64 s, const Change& c)
                                             { return s < c.sample; }));
    };

    auto rig = makeFollowingSequence ((float) sampleRate, rate1_16);
    const auto start = rig->now;

    for (juce::int64 done = 0; done < songSamples; done += blockSize)
    {
        const auto change = changeAt (done);
        const zandrel::ScopedAudioThread audioThread;
        rig->sequencer->setHostTempo (change.tempo);
        rig->sequencer->setSongPosition (change.beat + (double) (done - change.sample) * change.tempo / 60.0 / sampleRate);
        rig->sequencer->setIsTransportPlaying (true);
        rig->deliver();
        rig->run (std::min ((juce::int64) blockSize, songSamples - done));
    }

    // Where each step belongs on the song's tempo map. A step in a block that holds a change,
    // or in the block after it, may sound off its sample, by less than a block.
    std::set<juce::int64> blocksWithAChange;

    for (const auto& c : changes)
        if (c.sample % blockSize != 0)
            blocksWithAChange.insert (c.sample / blockSize);

    std::vector<int> expectedNotes;
    const auto played = playedSteps (rig->log);

    for (juce::int64 n = 0;; ++n)
    {
        const auto beat = (double) n * 0.25;
        const auto change = *std::prev (std::upper_bound (changes.begin(), changes.end(), beat, [] (double b, const Change& c)
                                                          { return b < c.beat; }));
        const auto sample = change.sample + (juce::int64) std::ceil ((beat - change.beat) * sampleRate * 60.0 / change.tempo - 1.0e-6);

        if (sample >= songSamples)
            break;

        expectedNotes.push_back (60 + (int) (n % 16));
        const auto i = expectedNotes.size() - 1;

        if (i >= played.size())
            continue;

        const auto block = sample / blockSize;
        const auto late = played[i].sample - (start + sample);

        if (blocksWithAChange.count (block) == 0 && blocksWithAChange.count (block - 1) == 0)
            EXPECT_EQ (late, 0) << "step " << n << " at beat " << beat;
        else if (std::abs (late) >= blockSize)
            ADD_FAILURE() << "step " << n << " at beat " << beat << " sounds " << late << " samples off";
    }

    ASSERT_GT (blocksWithAChange.size(), 100u);
    EXPECT_EQ (rig->log.notesOn(), expectedNotes);
}

TEST (SongFollowing, AStartPlaysFromTheNextStepOfTheSong)
{
    struct StartCase
    {
        double beat;
        juce::int64 songOffset;
    };

    // Before, on and past the middle of a step, with the song's beat 0 anywhere in the host.
    for (const auto& c : { StartCase { 1.1, 0 }, StartCase { 1.0, 2900 }, StartCase { 1.2, 2900 }, StartCase { 7.001, 777 } })
    {
        SCOPED_TRACE ("start at beat " + juce::String (c.beat) + ", offset " + juce::String (c.songOffset));
        auto rig = makeFollowingSequence (48000.0f, rate1_16);
        HostSong host (*rig, 48000.0, 512, c.songOffset);

        const SongPart part { c.beat, 48000 * 4, 120.0 };
        const auto expected = HostSong::expectedSteps (part, rig->now, 48000.0, 0.25);
        host.play (part);

        EXPECT_EQ (differences (playedSteps (rig->log), expected), "");
    }
}

TEST (SongFollowing, AStopEndsTheStepsAndTheNextStartPlacesThemAgain)
{
    auto rig = makeFollowingSequence (48000.0f, rate1_16);
    HostSong host (*rig, 48000.0, 512, 2900);

    const SongPart before { 0.0, 48000 * 2 + 3000, 120.0 };
    auto expected = HostSong::expectedSteps (before, rig->now, 48000.0, 0.25);
    host.play (before);
    host.stop();

    // Every step note ends at the stop, and nothing plays while the transport stands.
    for (int note = 60; note < 76; ++note)
        EXPECT_FALSE (rig->log.releaseTimes (note, rig->now).empty()) << note;

    const auto stoppedAt = rig->log.of (NoteEvent::on).size();
    rig->run (48000);
    EXPECT_EQ (rig->log.of (NoteEvent::on).size(), stoppedAt);

    // Started again elsewhere in the song, off the old grid of host samples.
    const SongPart after { 13.37, 48000 * 2, 120.0 };
    const auto more = HostSong::expectedSteps (after, rig->now, 48000.0, 0.25);
    expected.insert (expected.end(), more.begin(), more.end());
    host.play (after);

    EXPECT_EQ (differences (playedSteps (rig->log), expected), "");
}

TEST (SongFollowing, ACountInPlaysNothingAndTheStepOnBeatZeroOnItsSample)
{
    struct CountInCase
    {
        double fromBeat, sampleRate;
        int blockSize;
        StartReport report;
    };

    std::vector<CountInCase> cases;

    for (const auto report : { StartReport::withTheBlockReachingBeatZero, StartReport::withTheFirstBlock })
        for (const auto fromBeat : { -1.0, -2.0 })
            for (const auto sampleRate : { 44100.0, 48000.0 })
                for (const auto blockSize : { 256, 1024, 2048, randomBlocks })
                    cases.push_back ({ fromBeat, sampleRate, blockSize, report });

    // Pre-rolls of a fraction of a beat, whose block holding beat 0 starts anywhere.
    cases.push_back ({ -0.37, 44100.0, 2048, StartReport::withTheBlockReachingBeatZero });
    cases.push_back ({ -0.021, 48000.0, 1024, StartReport::withTheBlockReachingBeatZero });

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("from beat " + std::to_string (c.fromBeat) + " at " + std::to_string ((int) c.sampleRate) + " Hz, "
                      + describeBlocks (c.blockSize) + (c.report == StartReport::withTheFirstBlock ? ", started with the count-in" : ""));
        auto rig = makeFollowingSequence ((float) c.sampleRate, rate1_16);
        HostSong host (*rig, c.sampleRate, c.blockSize, 0, c.report);

        const SongPart song { c.fromBeat, (juce::int64) (c.sampleRate * 4.0), 120.0 };
        const auto expected = HostSong::expectedSteps (song, rig->now, c.sampleRate, 0.25);
        host.play (song);

        ASSERT_FALSE (expected.empty());
        EXPECT_EQ (differences (playedSteps (rig->log), expected), "");
    }
}

TEST (SongFollowing, ALoopPlaysItsStepsAgainOnEveryPass)
{
    struct LoopCase
    {
        const char* name;
        double sampleRate;
        int rate, blockSize;
        double fromBeat;
        juce::int64 samples; // one pass, cut on the sample as the host cuts it
        int passes;
        size_t stepsPerPass;
    };

    // The loop's end falls inside a block of the host. The short loops send the song back to
    // the beat of the step last played.
    const LoopCase cases[] = {
        { "beats 1 to 3 at 1/16", 44100.0, rate1_16, 512, 1.0, 2 * 22050, 4, 8 },
        { "one beat at 1/4", 44100.0, rate1_4, 512, 4.0, 22050, 40, 1 },
        { "one beat at 1/4, random blocks", 48000.0, rate1_4, randomBlocks, 4.0, 24000, 40, 1 },
        { "one 1/16 step", 48000.0, rate1_16, 512, 2.0, 6000, 160, 1 },
        { "one 1/16 step, random blocks", 48000.0, rate1_16, randomBlocks, 2.0, 6000, 160, 1 },
        { "beats 0 to 0.52 at 1/4", 44100.0, rate1_4, 1024, 0.0, 11466, 76, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto rig = makeFollowingSequence ((float) c.sampleRate, c.rate);
        HostSong host (*rig, c.sampleRate, c.blockSize, 2900);
        const SongPart pass { c.fromBeat, c.samples, 120.0 };

        std::vector<StepStart> expected;

        for (int i = 0; i < c.passes; ++i)
        {
            const auto steps = HostSong::expectedSteps (pass, rig->now, c.sampleRate, beatsForRate (c.rate));
            expected.insert (expected.end(), steps.begin(), steps.end());
            host.play (pass);
        }

        ASSERT_EQ (expected.size(), (size_t) c.passes * c.stepsPerPass);
        EXPECT_EQ (differences (playedSteps (rig->log), expected), "");
    }
}

TEST (SongFollowing, ALocatePlaysOnFromWhereTheSongNowIs)
{
    struct LocateCase
    {
        int rate;
        double playedTo, to;
    };

    const LocateCase cases[] = {
        // Forwards past a few steps, back to the song's start, and a little way back into a step.
        { rate1_16, 2.1, 9.6 },
        { rate1_16, 2.1, 0.0 },
        { rate1_16, 2.1, 2.05 },
        // Back by less than half a step, to before the step last played: it plays again.
        { rate1_4, 2.1, 1.8 },
        { rate1_4, 3.2, 2.75 },
        // Forwards over the next step's beat: that step is not played late at the landing; the
        // one after it plays on its beat.
        { rate1_4, 2.5, 3.068 },
        { rate1_16, 2.1, 2.26 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("rate " + std::to_string (c.rate) + ", locate at beat " + std::to_string (c.playedTo) + " to beat " + std::to_string (c.to));
        auto rig = makeFollowingSequence (48000.0f, c.rate);
        HostSong host (*rig, 48000.0, 480, 2900);

        const SongPart before { 0.0, (juce::int64) (c.playedTo * 24000.0), 120.0 };
        const SongPart after { c.to, 48000 * 4, 120.0 };
        const auto beatsPerStep = beatsForRate (c.rate);

        auto expected = HostSong::expectedSteps (before, rig->now, 48000.0, beatsPerStep);
        host.play (before);

        const auto more = HostSong::expectedSteps (after, rig->now, 48000.0, beatsPerStep);
        expected.insert (expected.end(), more.begin(), more.end());
        host.play (after);

        EXPECT_EQ (differences (playedSteps (rig->log), expected), "");

        // The step sounding at the locate still ends: nothing is left held.
        const auto ons = rig->log.of (NoteEvent::on);
        ASSERT_FALSE (ons.empty());
        const auto last = ons.back();
        rig->run (48000);
        EXPECT_FALSE (rig->log.releaseTimes (last.note, last.sample + 1).empty());
    }
}

TEST (SongFollowing, EveryNoteOrderFollowsTheSong)
{
    struct OrderCase
    {
        int order, length;
        std::vector<int> steps; // 1-based, from song step 0
    };

    const OrderCase cases[] = {
        { 1, 4, { 4, 3, 2, 1, 4, 3, 2, 1 } },
        { 2, 4, { 1, 2, 3, 4, 3, 2, 1, 2, 3, 4, 3 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("order " + juce::String (c.order));
        auto rig = makeFollowingSequence (48000.0f, rate1_16);
        rig->setAndDeliver (ids::SequencerNoteOrder, (float) c.order);
        rig->setAndDeliver (ids::SequencerLength, (float) c.length);
        rig->log.clear();

        HostSong host (*rig, 48000.0, 512, 2900);
        host.play ({ 0.0, (juce::int64) c.steps.size() * 6000 - 10, 120.0 });

        std::vector<int> expected;

        for (auto s : c.steps)
            expected.push_back (59 + s);

        EXPECT_EQ (rig->log.notesOn(), expected);
    }
}
} // namespace
