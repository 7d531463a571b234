// A sequence that follows the host transport plays every step where the song position puts
// it: driven block by block as a host drives the processor (the song position and the
// transport with every block), each step's start is checked to the sample against the song.

#include "SequencerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace
{
using namespace vellix::test;
namespace ids = ParameterIDs;

constexpr int rate1_16 = 9;
constexpr int rate1_64 = 13;
constexpr int rate1_8t = 7;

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

/** The host: plays the parts one after the other in blocks (a part ends a block, as a host
    splits its block at a loop's end), reporting the song position and that it plays with
    every block. The host's sample position runs on over jumps and starts at songOffset
    samples before the song's beat 0. */
class HostSong
{
public:
    HostSong (SequencerRig& rigToUse, double sampleRateToUse, int blockSizeToUse, juce::int64 songOffsetToUse = 0)
        : rig (rigToUse)
        , sampleRate (sampleRateToUse)
        , blockSize (blockSizeToUse)
        , songOffset (songOffsetToUse)
    {
    }

    void play (const SongPart& part)
    {
        const auto samplesPerBeat = sampleRate * 60.0 / part.tempo;

        if (! playing)
            rig.hostPosition = songOffset + (juce::int64) std::llround (part.fromBeat * samplesPerBeat);

        for (juce::int64 done = 0; done < part.samples;)
        {
            const auto n = std::min ((juce::int64) blockSize, part.samples - done);

            {
                const zandrel::ScopedAudioThread audioThread;

                if (part.tempo != tempo)
                {
                    rig.sequencer->setHostTempo (part.tempo);
                    tempo = part.tempo;
                }

                rig.sequencer->setSongPosition (part.fromBeat + (double) done / samplesPerBeat);
                rig.sequencer->setIsTransportPlaying (true);
                rig.deliver();
            }

            playing = true;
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
        first sample at or after each step's beat. partStart is the rig's clock at its start. */
    static std::vector<StepStart> expectedSteps (const SongPart& part, juce::int64 partStart, double sampleRate,
                                                 double beatsPerStep, int length = 16, double swing = 0.0)
    {
        std::vector<StepStart> steps;
        const auto samplesPerBeat = sampleRate * 60.0 / part.tempo;

        for (auto n = (juce::int64) std::floor (part.fromBeat / beatsPerStep) - 1;; ++n)
        {
            const auto beat = (double) n * beatsPerStep + ((n & 1) != 0 ? swing * beatsPerStep / 3.0 : 0.0);
            const auto offset = (juce::int64) std::ceil ((beat - part.fromBeat) * samplesPerBeat - 1.0e-6);

            if (offset < 0)
                continue;

            if (offset >= part.samples)
                break;

            steps.push_back ({ partStart + offset, 60 + (int) (((n % length) + length) % length) });
        }

        return steps;
    }

private:
    SequencerRig& rig;
    const double sampleRate;
    const int blockSize;
    const juce::int64 songOffset;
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

void PrintTo (const SongCase& c, std::ostream* os)
{
    *os << c.sampleRate << " Hz, " << c.tempo << " BPM, rate " << c.rate << ", blocks of " << c.blockSize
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
                                             SongCase { 44100.0, 133.0, rate1_16, 441, 1234, 180.0, 0.7 }));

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

TEST (SongFollowing, ALoopPlaysItsStepsAgainOnEveryPass)
{
    // Beats 1 to 3 looped four times: the loop's end falls inside a block of the host.
    auto rig = makeFollowingSequence (44100.0f, rate1_16);
    HostSong host (*rig, 44100.0, 512, 2900);
    const SongPart pass { 1.0, 2 * 22050, 120.0 };

    std::vector<StepStart> expected;

    for (int i = 0; i < 4; ++i)
    {
        const auto steps = HostSong::expectedSteps (pass, rig->now, 44100.0, 0.25);
        expected.insert (expected.end(), steps.begin(), steps.end());
        host.play (pass);
    }

    ASSERT_EQ (expected.size(), 32u);
    EXPECT_EQ (differences (playedSteps (rig->log), expected), "");
}

TEST (SongFollowing, ALocatePlaysOnFromWhereTheSongNowIs)
{
    struct LocateCase
    {
        double to;
    };

    // Forwards past a few steps, back to the song's start, and a little way back into a step.
    for (const auto& c : { LocateCase { 9.6 }, LocateCase { 0.0 }, LocateCase { 2.05 } })
    {
        SCOPED_TRACE ("locate to beat " + juce::String (c.to));
        auto rig = makeFollowingSequence (48000.0f, rate1_16);
        HostSong host (*rig, 48000.0, 480, 2900);

        const SongPart before { 0.0, (juce::int64) (2.1 * 24000.0), 120.0 };
        const SongPart after { c.to, 48000 * 2, 120.0 };

        auto expected = HostSong::expectedSteps (before, rig->now, 48000.0, 0.25);
        host.play (before);

        const auto more = HostSong::expectedSteps (after, rig->now, 48000.0, 0.25);
        expected.insert (expected.end(), more.begin(), more.end());
        host.play (after);

        EXPECT_EQ (differences (playedSteps (rig->log), expected), "");

        // The step sounding at the locate still ends: nothing is left held.
        const auto ons = rig->log.of (NoteEvent::on);
        ASSERT_FALSE (ons.empty());
        const auto last = ons.back();
        rig->run (24000);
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
