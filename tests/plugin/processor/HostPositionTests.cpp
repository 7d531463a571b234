// A sequence that follows the transport of a host whose song position does not simply run on:
// it stands still while the host plays, one block repeats the position of the one before, a
// loop is one host call long, the position wanders by the host's rounding or jumps a little.
// A held position sounds no step the song already played; only a host that says it loops
// (its loop flag and points) plays a block's steps again from the same position.
// The host is scripted block by block; every step is checked by its note (none doubled, none
// skipped) and, where silence comes before it, by its onset in the audio, to the sample.

#include "ProcessorTestSupport.h"

#include "engine/SequencerNoteTarget.h"
#include "parameters/ParameterIDs.h"

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <vector>

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;
namespace ids = ParameterIDs;

// 120 BPM at 48 kHz with steps of 1/16: a beat is 24000 samples, a step 6000, its gate 2970.
constexpr double samplesPerBeat = 24000.0;
constexpr double beatsPerStep = 0.25;
constexpr int stepSamples = 6000;
constexpr int randomBlocks = 0; // block sizes drawn at random, 1 to 2048 samples

int stepNote (juce::int64 songStep) { return 48 + 2 * (int) (songStep % 16); }

double samples (double beats) { return beats * samplesPerBeat; }
double beats (double samples) { return samples / samplesPerBeat; }
int samplesBetween (double fromBeat, double toBeat) { return (int) std::lround (samples (toBeat - fromBeat)); }

/** The loop a host reports: its flag and its points (none when the end is not after the
    start). */
struct LoopReport
{
    bool looping = false;
    double startBeat = 0.0, endBeat = 0.0;
};

/** One call of the host: where the song is at its first sample, for how many samples, the
    position the host reports (where the song is, or a rounding of it) and its loop. */
struct HostBlock
{
    double songBeat;
    int numSamples;
    double reportedBeat;
    LoopReport loop = {};
};

/** The blocks a host plays, built part by part. */
class HostScript
{
public:
    HostScript (int blockSizeToUse, int seed)
        : blockSize (blockSizeToUse)
        , random (seed)
    {
    }

    /** The song runs from a beat for a number of samples, in blocks, the last one cut at the
        part's end. After the script's first block every position the host reports is off by
        up to wanderSamples either way (the song starts where the host first says it is). */
    HostScript& play (double fromBeat, int numSamples, double wanderSamples = 0.0)
    {
        for (int done = 0; done < numSamples;)
        {
            const auto n = std::min (nextBlockSize(), numSamples - done);
            const auto beat = fromBeat + beats (done);
            const auto wander = blocks.empty() ? 0.0 : wanderSamples * (2.0 * random.nextDouble() - 1.0);
            blocks.push_back ({ beat, n, beat + beats (wander) });
            done += n;
        }

        return *this;
    }

    /** The host reports playing at one beat, block after block, with this loop: the song
        stands there, or goes round a loop one block long where the host says so. */
    HostScript& standStill (double beat, int numSamples, LoopReport loop = {})
    {
        for (int done = 0; done < numSamples;)
        {
            const auto n = std::min (nextBlockSize(), numSamples - done);
            blocks.push_back ({ beat, n, beat, loop });
            done += n;
        }

        return *this;
    }

    /** One more block from the position of the last one. */
    HostScript& holdOneBlock()
    {
        blocks.push_back (blocks.back());
        return *this;
    }

    std::vector<HostBlock> blocks;

private:
    int nextBlockSize() { return blockSize == randomBlocks ? 1 + random.nextInt (2048) : blockSize; }

    const int blockSize;
    juce::Random random;
};

struct Step
{
    juce::int64 sample;
    int note;
};

/** Whether the song stands still at a block: it starts where the one before it started, and
    the host does not say it went round a loop (ran to the loop's end and came back into it). */
bool songHeldAt (const HostBlock& block, const HostBlock* before)
{
    if (before == nullptr || block.songBeat != before->songBeat)
        return false;

    const auto& loop = block.loop;
    const auto ranTo = before->songBeat + beats (before->numSamples);
    return ! (loop.looping && loop.endBeat > loop.startBeat && ranTo >= loop.endBeat && block.songBeat >= loop.startBeat);
}

/** Where the steps belong: at the first sample at or after each step's beat of the song the
    blocks play, none before beat 0, and none the song already played while it stands still. */
std::vector<Step> expectedSteps (const std::vector<HostBlock>& blocks)
{
    std::vector<Step> steps;
    juce::int64 blockStart = 0, lastPlayed = -1;
    const HostBlock* before = nullptr;

    for (const auto& block : blocks)
    {
        const auto held = songHeldAt (block, before);

        for (auto n = juce::jmax ((juce::int64) 0, (juce::int64) std::floor (block.songBeat / beatsPerStep) - 1);; ++n)
        {
            const auto offset = (juce::int64) std::ceil (samples ((double) n * beatsPerStep - block.songBeat) - 1.0e-6);

            if (offset >= block.numSamples)
                break;

            if (offset >= 0 && ! (held && n <= lastPlayed))
            {
                steps.push_back ({ blockStart + offset, stepNote (n) });
                lastPlayed = n;
            }
        }

        blockStart += block.numSamples;
        before = &block;
    }

    return steps;
}

/** Hears every step note the sequence starts and passes it on to where it was going. */
struct StepNoteLog final : SequencerNoteTarget
{
    void handleSequencerNoteOn (int midiChannel, int note, int velocity) override
    {
        notes.push_back (note);
        target->handleSequencerNoteOn (midiChannel, note, velocity);
    }

    void releaseSequencerNote (int midiChannel, int note) override { target->releaseSequencerNote (midiChannel, note); }
    void releaseAllVoices() override { target->releaseAllVoices(); }

    SequencerNoteTarget* target = nullptr;
    std::vector<int> notes;
};

class HostPosition : public ProcessorFixture
{
protected:
    // A step's note ends well before the next one starts: an onset follows this much silence.
    static constexpr int quietBeforeOnset = 200;

    // A note starts from silence on the step's own sample: its sound shows from the next.
    static constexpr juce::int64 onsetLag = 1;

    void SetUp() override
    {
        ProcessorFixture::SetUp();
        setPlain (ids::SawAmp, 1.0f);
        setPlain (ids::ADSRSustain, 1.0f);
        setPlain (ids::ADSRRelease, 0.001f);
        setPlain (ids::SequencerRate, 9.0f);
        setPlain (ids::SeqArpMode, 0.0f);

        // The effects work in sub-blocks: only the voices start a note on its own sample.
        for (const auto& id : { ids::DistortionState, ids::DelayState, ids::ReverbState })
            setPlain (id, 0.0f);

        for (int step = 0; step < 16; ++step)
        {
            setPlain (ids::StepVelocities[(size_t) step], 100.0f);
            setPlain (ids::StepNotes[(size_t) step], (float) stepNote (step));
        }

        p().getProcessorState().setProperty (SN::SequencerPlayMode, 1, nullptr);
        playHead.info.setBpm (120.0);

        log.target = p().getSequencer().getSequence().getNoteTarget();
        p().getSequencer().setNoteTarget (&log);

        // Parameters and play mode taken, the output level risen: the song starts from here.
        render (4096, 512);
        ASSERT_LT (rms (render (4096, 512), 0, 4096), 1.0e-6f);
    }

    void TearDown() override { p().getSequencer().setNoteTarget (log.target); }

    /** Plays the blocks as the host reports them, the time in samples running on with the
        song and moving with it where it does not run on. */
    juce::AudioBuffer<float> play (const std::vector<HostBlock>& blocks)
    {
        auto total = 0;

        for (const auto& block : blocks)
            total += block.numSamples;

        juce::AudioBuffer<float> out (2, total);
        juce::MidiBuffer noMidi;
        auto at = 0;

        for (const auto& block : blocks)
        {
            playHead.play (block.reportedBeat, (juce::int64) std::llround (samples (block.reportedBeat)));
            playHead.info.setIsLooping (block.loop.looping);
            playHead.info.setLoopPoints (block.loop.endBeat > block.loop.startBeat
                                             ? juce::makeOptional (juce::AudioPlayHead::LoopPoints { block.loop.startBeat, block.loop.endBeat })
                                             : juce::nullopt);
            juce::AudioBuffer<float> part (out.getArrayOfWritePointers(), 2, at, block.numSamples);
            processor->processBlock (part, noMidi);
            at += block.numSamples;
        }

        return out;
    }

    /** The first sample that sounds after a stretch of silence, for every such stretch. */
    static std::vector<juce::int64> onsets (const juce::AudioBuffer<float>& out)
    {
        std::vector<juce::int64> result;
        auto quietFor = quietBeforeOnset;

        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const auto loud = std::abs (out.getSample (0, i)) > 1.0e-9f;

            if (loud && quietFor >= quietBeforeOnset)
                result.push_back (i);

            quietFor = loud ? 0 : quietFor + 1;
        }

        return result;
    }

    /** Empty when the steps started are the expected ones and every step that starts after
        silence sounds on its sample; else what differs. */
    std::string checkSteps (const std::vector<HostBlock>& blocks)
    {
        log.notes.clear();
        const auto out = play (blocks);
        const auto expected = expectedSteps (blocks);

        std::vector<int> expectedNotes;
        std::vector<juce::int64> expectedOnsets;
        auto lastStart = std::numeric_limits<juce::int64>::min() / 2;

        for (const auto& step : expected)
        {
            expectedNotes.push_back (step.note);

            // A step that starts while the one before it still sounds has no onset of its own.
            if (step.sample - lastStart >= stepSamples / 2 + quietBeforeOnset)
                expectedOnsets.push_back (step.sample + onsetLag);

            lastStart = step.sample;
        }

        std::ostringstream problems;
        describeDifference (problems, "notes started", log.notes, expectedNotes);
        describeDifference (problems, "onsets", onsets (out), expectedOnsets);
        return problems.str();
    }

    template <typename Value>
    static void describeDifference (std::ostream& out, const char* what, const std::vector<Value>& found, const std::vector<Value>& expected)
    {
        if (found == expected)
            return;

        out << what << ":";

        for (const auto& value : found)
            out << " " << value;

        out << "\nexpected:";

        for (const auto& value : expected)
            out << " " << value;

        out << "\n";
    }

    StepNoteLog log;
};

struct HostCase
{
    const char* name;
    int blockSize;
    std::function<void (HostScript&)> build;
};
} // namespace

TEST_F (HostPosition, EveryStepSoundsOnceOnItsSampleOfTheSongTheHostPlays)
{
    // 100 samples past the step on beat 1: the next step is 5900 samples away, further than
    // any block, so a song standing there plays nothing.
    const auto still = 1.0 + beats (100);

    // 100 samples before the step on beat 1: the first block of a song standing there holds
    // that step, and no block up to 5999 samples long holds another.
    const auto beforeStepOnBeat1 = 1.0 - beats (100);
    const auto holdFromStep = [beforeStepOnBeat1] (HostScript& host, LoopReport loop = {})
    { host.play (0.5, samplesBetween (0.5, beforeStepOnBeat1)).standStill (beforeStepOnBeat1, 48000, loop).play (beforeStepOnBeat1, 48000); };

    // The held block repeats a block that holds no step; the step after it is due 200
    // samples into the next block.
    const auto heldEnd = 1.25 - beats (200);
    const auto beforeHold = heldEnd - beats (30 * 512);

    // The held block repeats a block that holds the step on beat 1.25, 312 samples in.
    const auto heldStepEnd = 1.25 + beats (200);
    const auto beforeHeldStep = heldStepEnd - beats (30 * 512);

    // The last block before a jump ends 50 samples before a step or 50 samples after one.
    const auto beforeStep = 1.0 - beats (50), afterStep = 1.0 + beats (50);
    const auto twoMilliseconds = beats (96);

    const HostCase cases[] = {
        { "standing still for a second, blocks of 512", 512, [&] (HostScript& host)
          { host.play (0.5, samplesBetween (0.5, still)).standStill (still, 48000).play (still, 48000); } },
        { "standing still for a second, random blocks", randomBlocks, [&] (HostScript& host)
          { host.play (0.5, samplesBetween (0.5, still)).standStill (still, 48000).play (still, 48000); } },
        { "one held block, then on from the held position", 512, [&] (HostScript& host)
          { host.play (beforeHold, 30 * 512).holdOneBlock().play (heldEnd, 24000); } },
        // The song stands where a step is due in its first block: that step sounds once.
        { "standing still from a block holding a step, blocks of 512", 512, [&] (HostScript& host)
          { holdFromStep (host); } },
        { "standing still from a block holding a step, blocks of 4096", 4096, [&] (HostScript& host)
          { holdFromStep (host); } },
        { "standing still from a block holding a step, random blocks", randomBlocks, [&] (HostScript& host)
          { holdFromStep (host); } },
        { "standing still from a block holding a step, loop points given but the loop off", 512, [&] (HostScript& host)
          { holdFromStep (host, { false, beforeStepOnBeat1, beforeStepOnBeat1 + beats (512) }); } },
        { "standing still from a block holding a step, inside a longer loop the host plays", 512, [&] (HostScript& host)
          { holdFromStep (host, { true, 0.5, 2.0 }); } },
        { "one held block holding a step, then on from the held position", 512, [&] (HostScript& host)
          { host.play (beforeHeldStep, 30 * 512).holdOneBlock().play (heldStepEnd, 24000); } },
        // A loop the host says it plays, one call long: its steps sound on every pass.
        { "a loop one call long holding one step", 4096, [&] (HostScript& host)
          { host.play (0.5, samplesBetween (0.5, beforeStepOnBeat1)).standStill (beforeStepOnBeat1, 4096 * 20, { true, beforeStepOnBeat1, beforeStepOnBeat1 + beats (4096) }); } },
        { "a loop one call long holding two steps", 8192, [&] (HostScript& host)
          { host.play (0.5, samplesBetween (0.5, beforeStepOnBeat1)).standStill (beforeStepOnBeat1, 8192 * 12, { true, beforeStepOnBeat1, beforeStepOnBeat1 + beats (8192) }); } },
        // Every step is due on a block's first sample (every other one with blocks of 480).
        { "a position wandering by 3 samples, blocks of 500", 500, [&] (HostScript& host)
          { host.play (0.5, 48000 * 4, 3.0); } },
        { "a position wandering by 3 samples, blocks of 480", 480, [&] (HostScript& host)
          { host.play (0.5, 48000 * 4, 3.0); } },
        { "a position wandering by 0.9 ms, blocks of 500", 500, [&] (HostScript& host)
          { host.play (0.5, 48000 * 4, 43.0); } },
        { "a position wandering by 3 samples, random blocks", randomBlocks, [&] (HostScript& host)
          { host.play (0.5, 48000 * 4, 3.0); } },
        // A move: the step jumped over is not played late, the step brought back plays again.
        { "2 ms forwards over a step", 512, [&] (HostScript& host)
          { host.play (0.5, samplesBetween (0.5, beforeStep)).play (beforeStep + twoMilliseconds, 24000); } },
        { "2 ms back over a step", 512, [&] (HostScript& host)
          { host.play (0.5, samplesBetween (0.5, afterStep)).play (afterStep - twoMilliseconds, 24000); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostScript host (c.blockSize, 67);
        c.build (host);
        EXPECT_EQ (checkSteps (host.blocks), "");

        // Between the rows the transport stops and every note ends.
        playHead.stop();
        render (24000, 512);
    }
}
} // namespace vellix::test
