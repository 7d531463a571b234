// The built VST3's sequencer following a playing host: the Init patch with sixteen distinct
// step notes in the play mode that follows the transport, rendered block by block with the
// song position a host reports, over minutes of song, after a count-in and round loops cut on
// the sample. Every step is read from the audio (its onset and its pitch) and checked against
// the song position: none skipped, none repeated, none before beat 0, each on the sample of
// its beat; a position the host holds without saying it loops sounds no step again. Skipped
// while the bundle is not built.

#include "tools/vellixhost/HostedPlugin.h"
#include "tools/vellixhost/tests/SavedSessions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <vector>

namespace
{
using namespace vellix::host;
using namespace vellix::host::test;

constexpr int rate1_4 = 3;
constexpr int rate1_16 = 9;
constexpr int rate1_16t = 10;
constexpr int rate1_64 = 13;
constexpr int rate1_8t = 7;

// A block size of 0 stands for sizes drawn at random, 1 to 2048 samples.
constexpr int randomBlocks = 0;
constexpr int largestRandomBlock = 2048;

double beatsForRate (int rate)
{
    switch (rate)
    {
        case rate1_4:
            return 1.0;
        case rate1_16:
            return 0.25;
        case rate1_16t:
            return 1.0 / 6.0;
        case rate1_64:
            return 0.0625;
        case rate1_8t:
            return 1.0 / 3.0;
        default:
            return 0.0;
    }
}

// The sixteen step notes, two semitones apart (E4 up to a little above C7).
int stepNote (int step) { return 64 + 2 * step; }

/** The Init patch with the steps, the rate and the play mode that follows the transport. A
    short release keeps each step's note apart from the next one's onset. */
bool storeSequenceSession (HostedPlugin& plugin, int rate)
{
    InstanceSettings session (plugin);
    const auto patch = juce::parseXML (juce::File (VELLIXHOST_FACTORY_PATCHES).getChildFile ("Init.xml"));

    if (session.getSession() == nullptr || session.get() == nullptr || patch == nullptr || patch->getChildByName ("parameter_data") == nullptr)
        return false;

    std::map<juce::String, juce::String> values;

    for (auto* parameter : patch->getChildByName ("parameter_data")->getChildIterator())
        values[parameter->getStringAttribute ("id")] = parameter->getStringAttribute ("value");

    values["SeqArpMode"] = "0";
    values["SequencerRate"] = juce::String (rate);
    values["ADSRRelease"] = "0.001";

    for (int step = 0; step < 16; ++step)
    {
        values["Step" + juce::String (step + 1) + "Note"] = juce::String (stepNote (step));
        values["Step" + juce::String (step + 1) + "Velocity"] = "100";
    }

    for (auto* parameter : session.getSession()->getChildByName ("parameter_data")->getChildIterator())
        if (const auto found = values.find (parameter->getStringAttribute ("id")); found != values.end())
            parameter->setAttribute ("value", found->second);

    session.get()->setAttribute ("SequencerPlayMode", "1");
    return session.storeInto (plugin);
}

/** How a host reports a part that does not start where the last one ended. */
enum class Report
{
    jump, // a locate, or a loop's pass without the host's loop flag
    looped, // a loop's pass: the loop flag on, the loop points the part's start and end
    held // the position the host reported last, without a loop: the song stands still
};

/** A stretch of song the host plays at one tempo, from a beat, for a number of samples. A
    part that does not start where the last one ended is reported as the part says. */
struct SongPart
{
    double fromBeat;
    juce::int64 samples;
    double tempo;
    Report report = Report::jump;
};

/** A loop cut on the sample, as a host plays it: the same part, pass after pass. */
std::vector<SongPart> loop (double fromBeat, juce::int64 samples, double tempo, int passes)
{
    return std::vector<SongPart> ((size_t) passes, SongPart { fromBeat, samples, tempo, Report::looped });
}

/** A host that plays while its position stands still: one block after another from there. */
std::vector<SongPart> hold (double atBeat, juce::int64 blockSize, double tempo, int blocks)
{
    return std::vector<SongPart> ((size_t) blocks, SongPart { atBeat, blockSize, tempo, Report::held });
}

/** Parts one after the other. */
std::vector<SongPart> song (std::initializer_list<std::vector<SongPart>> pieces)
{
    std::vector<SongPart> parts;

    for (const auto& piece : pieces)
        parts.insert (parts.end(), piece.begin(), piece.end());

    return parts;
}

struct Step
{
    juce::int64 sample; // in the rendered audio
    int note;
    juce::int64 sounding = 0; // samples from the onset to the last one that is not silent
};

/** Where the steps of the parts belong: at the first sample at or after each step's beat,
    none before beat 0 and none already played where the song is held, the step's note by its
    number in the song (Forwards over sixteen steps). */
std::vector<Step> expectedSteps (const std::vector<SongPart>& parts, double sampleRate, double beatsPerStep)
{
    std::vector<Step> steps;
    juce::int64 partStart = 0, lastPlayed = -1;

    for (const auto& part : parts)
    {
        const auto samplesPerBeat = sampleRate * 60.0 / part.tempo;

        for (auto n = (juce::int64) std::floor (part.fromBeat / beatsPerStep) - 1;; ++n)
        {
            const auto offset = (juce::int64) std::ceil (((double) n * beatsPerStep - part.fromBeat) * samplesPerBeat - 1.0e-6);

            if (offset < 0 || n < 0 || (part.report == Report::held && n <= lastPlayed))
                continue;

            if (offset >= part.samples)
                break;

            steps.push_back ({ partStart + offset, stepNote ((int) (n % 16)) });
            lastPlayed = n;
        }

        partStart += part.samples;
    }

    return steps;
}

/** Reads the steps from the first channel as it is rendered: an onset is the first sample
    that is not silent after a stretch of silence (a step's note ends well before the next one
    starts), its pitch the period between the upward zero crossings of a window after the
    note's attack, and how long it sounds (a step started again while it sounds shows there,
    not as an onset). */
class StepReader
{
public:
    StepReader (double sampleRateToUse, int windowStart, int windowLength)
        : sampleRate (sampleRateToUse)
        , start (windowStart)
        , length (windowLength)
    {
        window.reserve ((size_t) windowLength);
    }

    void read (const float* samples, int n)
    {
        for (int i = 0; i < n; ++i, ++position)
        {
            const auto x = samples[i];
            const auto loud = std::abs (x) > threshold;

            if (loud && quietFor >= quietBeforeOnset)
            {
                finishStep();
                steps.push_back ({ position, 0 });
                sinceOnset = 0;
                window.clear();
            }

            if (loud && ! steps.empty())
                steps.back().sounding = position - steps.back().sample + 1;

            quietFor = loud ? 0 : quietFor + 1;

            if (sinceOnset >= start && sinceOnset < start + length)
                window.push_back (x);

            ++sinceOnset;
        }
    }

    std::vector<Step> takeSteps()
    {
        finishStep();
        return steps;
    }

private:
    void finishStep()
    {
        if (steps.empty() || steps.back().note != 0)
            return;

        // Upward zero crossings, placed between samples.
        std::vector<double> crossings;

        for (size_t i = 1; i < window.size(); ++i)
            if (window[i - 1] < 0.0f && window[i] >= 0.0f)
                crossings.push_back ((double) i - 1.0 + (double) window[i - 1] / (double) (window[i - 1] - window[i]));

        if (crossings.size() < 2)
        {
            steps.back().note = -1;
            return;
        }

        const auto period = (crossings.back() - crossings.front()) / (double) (crossings.size() - 1);
        steps.back().note = (int) std::lround (69.0 + 12.0 * std::log2 (sampleRate / period / 440.0));
    }

    // Far below a note's first sample wherever its oscillator stands, far above the silence
    // between steps: an onset is read to the sample.
    static constexpr float threshold = 1.0e-9f;
    static constexpr int quietBeforeOnset = 200;

    const double sampleRate;
    const int start, length;
    std::vector<float> window;
    std::vector<Step> steps;
    juce::int64 position = 0, sinceOnset = 0;
    int quietFor = quietBeforeOnset;
};

struct SongCase
{
    const char* name;
    double sampleRate;
    int rate, blockSize;
    juce::int64 songOffset; // host sample of the song's beat 0
    std::vector<SongPart> parts;
};

/** The song's position in the host's samples: where a host puts its play head on a jump. */
juce::int64 hostSampleOf (double beat, juce::int64 songOffset, double samplesPerBeat)
{
    return songOffset + (juce::int64) std::llround (beat * samplesPerBeat);
}

void PrintTo (const SongCase& c, std::ostream* os) { *os << c.name; }

class SequencerFollowsTheSong : public ::testing::TestWithParam<SongCase>
{
};

TEST_P (SequencerFollowsTheSong, EveryStepSoundsOnItsBeat)
{
    const auto& c = GetParam();
    const juce::File bundle (VELLIXHOST_VST3_BUNDLE);

    if (! bundle.exists())
        GTEST_SKIP() << "VST3 bundle not built";

    juce::String error;
    auto plugin = loadPlugin (bundle, 2, error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (storeSequenceSession (*plugin, c.rate));
    ASSERT_TRUE (plugin->prepare (c.sampleRate, c.blockSize == randomBlocks ? largestRandomBlock : c.blockSize));

    // The onset's window: after the 5 ms attack, before the gate of the shortest step ends.
    const auto stepSamples = beatsForRate (c.rate) * c.sampleRate * 60.0 / c.parts.front().tempo;
    StepReader reader (c.sampleRate, (int) (0.006 * c.sampleRate), (int) (0.45 * stepSamples) - (int) (0.006 * c.sampleRate));

    juce::AudioBuffer<float> buffer (2, c.blockSize == randomBlocks ? largestRandomBlock : c.blockSize);
    juce::MidiBuffer noMidi;
    std::minstd_rand random (64);
    juce::int64 hostPosition = 0;
    auto first = true;
    auto songEnd = 0.0;

    for (const auto& part : c.parts)
    {
        const auto samplesPerBeat = c.sampleRate * 60.0 / part.tempo;

        // The play head moves with the song on a jump, as a host's does.
        if (first || std::abs (part.fromBeat - songEnd) > 1.0e-9)
            hostPosition = hostSampleOf (part.fromBeat, c.songOffset, samplesPerBeat);

        for (juce::int64 done = 0; done < part.samples;)
        {
            const auto size = c.blockSize == randomBlocks ? 1 + (int) (random() % largestRandomBlock) : c.blockSize;
            const auto n = (int) std::min ((juce::int64) size, part.samples - done);

            TransportState transport;
            transport.tempo = part.tempo;
            transport.playing = true;
            transport.positionInSamples = hostPosition;
            transport.positionInQuarterNotes = part.fromBeat + (double) done / samplesPerBeat;

            if (part.report == Report::looped)
            {
                transport.looping = true;
                transport.loopPoints = juce::AudioPlayHead::LoopPoints { part.fromBeat, part.fromBeat + (double) part.samples / samplesPerBeat };
            }

            ASSERT_TRUE (plugin->setTransport (transport));

            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
            block.clear();
            ASSERT_TRUE (plugin->process (block, noMidi));
            reader.read (block.getReadPointer (0), n);

            done += n;
            hostPosition += n;
        }

        first = false;
        songEnd = part.fromBeat + (double) part.samples / samplesPerBeat;
    }

    const auto played = reader.takeSteps();
    const auto expected = expectedSteps (c.parts, c.sampleRate, beatsForRate (c.rate));
    ASSERT_GT (expected.size(), 100u);

    // A step's envelope starts from 0 on the step's own sample: its sound shows from the next.
    constexpr juce::int64 onsetLag = 1;

    // A step's note ends at its gate, half a step, and its release is short: one that sounds
    // for a whole step was started again while it sounded.
    const auto longestNote = (juce::int64) stepSamples;
    size_t wrong = 0;
    std::ostringstream firstWrong;

    for (size_t i = 0; i < std::max (played.size(), expected.size()); ++i)
    {
        const auto late = i < played.size() && i < expected.size() ? played[i].sample - expected[i].sample : -1000;

        if (i < played.size() && i < expected.size() && late == onsetLag && played[i].note == expected[i].note
            && played[i].sounding < longestNote)
            continue;

        if (wrong++ == 0)
        {
            firstWrong << "step " << i << " (" << (i < expected.size() ? (double) expected[i].sample / c.sampleRate : 0.0) << " s)";

            if (i < expected.size())
                firstWrong << ": expected note " << expected[i].note << " at " << expected[i].sample;

            if (i < played.size())
                firstWrong << ", played note " << played[i].note << " at " << played[i].sample << " for " << played[i].sounding << " samples";
        }
    }

    EXPECT_EQ (played.size(), expected.size());
    EXPECT_EQ (wrong, 0u) << "first: " << firstWrong.str();
}

juce::int64 minutes (double m, double sampleRate) { return (juce::int64) (m * 60.0 * sampleRate); }

// At 48 kHz and 120 BPM: 100 samples past the 1/16 step on beat 1, the next step 5900 away.
constexpr double pastBeat1 = 1.0 + 100.0 / 24000.0;

// A block that repeats the position of the one before, which holds no step: the step after
// it is due 200 samples into the next block.
constexpr double heldEnd = 1.25 - 200.0 / 24000.0;
constexpr double beforeHold = heldEnd - 30.0 * 512.0 / 24000.0;
constexpr double heldAt = beforeHold + 29.0 * 512.0 / 24000.0; // to the bit, as the last block's

// 100 samples before the 1/16 step on beat 1: the first block standing there holds that step.
constexpr double beforeBeat1 = 1.0 - 100.0 / 24000.0;

/** The song up to 100 samples before beat 1, standing there for about a second in blocks of
    blockSize, then playing on from there for a minute. */
std::vector<SongPart> standingStillFromAStep (int blockSize)
{
    return song ({ { { 0.0, 23900, 120.0 } }, hold (beforeBeat1, blockSize, 120.0, 48000 / blockSize), { { beforeBeat1, minutes (1.0, 48000.0), 120.0, Report::held } } });
}

/** Blocks of blockSize up to 200 samples after the step on beat 1.25, one block that repeats
    the position of the one before (which holds that step), then on for a minute. */
std::vector<SongPart> oneHeldBlockHoldingAStep (int blockSize)
{
    const auto heldEnd = 1.25 + 200.0 / 24000.0;
    const auto from = heldEnd - 30.0 * blockSize / 24000.0;
    const auto heldAt = from + 29.0 * blockSize / 24000.0; // to the bit, as the last block's
    return { { from, 30 * blockSize, 120.0 }, { heldAt, blockSize, 120.0, Report::held }, { heldEnd, minutes (1.0, 48000.0) - 1000, 120.0 } };
}

INSTANTIATE_TEST_SUITE_P (
    HostSettings, SequencerFollowsTheSong,
    ::testing::Values (
        SongCase { "At44k1_120bpm_1_64_blocksOf512_3min", 44100.0, rate1_64, 512, 0, { { 0.0, minutes (3.0, 44100.0), 120.0 } } },
        SongCase { "At44k1_120bpm_1_16_blocksOf512_15min", 44100.0, rate1_16, 512, 0, { { 0.0, minutes (15.0, 44100.0), 120.0 } } },
        SongCase { "At48k_120bpm_1_16_blocksOf512_beat0AtSample2900", 48000.0, rate1_16, 512, 2900, { { 0.0, minutes (6.0, 48000.0), 120.0 } } },
        SongCase { "At48k_120bpm_1_16_blocksOf480_beat0AtSample2900", 48000.0, rate1_16, 480, 2900, { { 0.0, minutes (6.0, 48000.0), 120.0 } } },
        SongCase { "At44k1_140bpm_1_8t_blocksOf256", 44100.0, rate1_8t, 256, 0, { { 0.0, minutes (4.0, 44100.0), 140.0 } } },
        SongCase { "At44k1_140bpm_1_8t_blocksOf256_beat0AtSample2900", 44100.0, rate1_8t, 256, 2900, { { 0.0, minutes (4.0, 44100.0), 140.0 } } },
        // 120 BPM for 150.3 beats, then 93 BPM from there on.
        SongCase { "At44k1_tempoChangeFrom120To93_1_16_blocksOf512", 44100.0, rate1_16, 512, 0, { { 0.0, 3314115, 120.0 }, { 150.3, minutes (2.0, 44100.0), 93.0 } } },
        // Beats of 1/16t steps fall exactly on samples here, every 191st step.
        SongCase { "At44k1_133_7bpm_1_16t_blocksOf512", 44100.0, rate1_16t, 512, 0, { { 0.0, minutes (4.0, 44100.0), 133.7 } } },
        // Count-ins: the block that holds beat 0 starts before it, by up to a block.
        SongCase { "At44k1_countInOf1Beat_1_16_blocksOf1024", 44100.0, rate1_16, 1024, 0, { { -1.0, minutes (1.0, 44100.0), 120.0 } } },
        SongCase { "At44k1_countInOf2Beats_1_16_blocksOf2048", 44100.0, rate1_16, 2048, 0, { { -2.0, minutes (1.0, 44100.0), 120.0 } } },
        SongCase { "At48k_countInOf1Beat_1_16_blocksOf2048", 48000.0, rate1_16, 2048, 2900, { { -1.0, minutes (1.0, 48000.0), 120.0 } } },
        SongCase { "At48k_countInOf2Beats_1_16_blocksOf1024", 48000.0, rate1_16, 1024, 2900, { { -2.0, minutes (1.0, 48000.0), 120.0 } } },
        SongCase { "At48k_countInOf2Beats_1_16_randomBlocks", 48000.0, rate1_16, randomBlocks, 0, { { -2.0, minutes (1.0, 48000.0), 120.0 } } },
        // Loops cut on the sample that send the song back to the beat of the step last played.
        SongCase { "At44k1_oneBeatLoop_1_4_blocksOf512", 44100.0, rate1_4, 512, 0, loop (4.0, 22050, 120.0, 120) },
        SongCase { "At48k_loopOfOne1_16Step_randomBlocks", 48000.0, rate1_16, randomBlocks, 2900, loop (2.0, 6000, 120.0, 160) },
        SongCase { "At44k1_loopOfBeats0To0_52_1_4_blocksOf1024", 44100.0, rate1_4, 1024, 0, loop (0.0, 11466, 120.0, 120) },
        // The host plays while its position stands still for a second, block after block (the
        // song ends far enough after its last step for that step's pitch to be read).
        SongCase { "At48k_positionStandingStillForASecond_1_16_blocksOf512", 48000.0, rate1_16, 512, 2900,
                   song ({ { { 0.0, 24100, 120.0 } }, hold (pastBeat1, 512, 120.0, 94), { { pastBeat1, minutes (1.0, 48000.0) - 1000, 120.0, Report::held } } }) },
        SongCase { "At48k_oneHeldBlock_1_16_blocksOf512", 48000.0, rate1_16, 512, 2900,
                   song ({ { { beforeHold, 30 * 512, 120.0 }, { heldAt, 512, 120.0, Report::held }, { heldEnd, minutes (1.0, 48000.0), 120.0 } } }) },
        // The first block of the held position holds a step: it sounds once, not on every
        // held block.
        SongCase { "At48k_positionStandingStillFromAStep_1_16_blocksOf512", 48000.0, rate1_16, 512, 2900, standingStillFromAStep (512) },
        SongCase { "At48k_positionStandingStillFromAStep_1_16_blocksOf1000", 48000.0, rate1_16, 1000, 2900, standingStillFromAStep (1000) },
        SongCase { "At48k_positionStandingStillFromAStep_1_16_blocksOf4096", 48000.0, rate1_16, 4096, 2900, standingStillFromAStep (4096) },
        // Long enough for a step sounded twice to show as two onsets.
        SongCase { "At48k_oneHeldBlockHoldingAStep_1_16_blocksOf4096", 48000.0, rate1_16, 4096, 2900, oneHeldBlockHoldingAStep (4096) },
        // A loop one host call long, with the loop flag and points, that holds one step 100
        // samples into every pass.
        SongCase { "At48k_loopOneCallLong_1_16_blocksOf4096", 48000.0, rate1_16, 4096, 0,
                   song ({ { { 0.0, 23900, 120.0 } }, loop (1.0 - 100.0 / 24000.0, 4096, 120.0, 120) }) }),
    [] (const ::testing::TestParamInfo<SongCase>& info)
    { return std::string (info.param.name); });
} // namespace
