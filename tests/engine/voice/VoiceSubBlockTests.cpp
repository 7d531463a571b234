#include "VoiceTestSupport.h"

#include "support/AllocationCounter.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

namespace
{
using namespace vellix::test::voice;
namespace sig = vellix::test::signal;

/** A held note whose envelope the LFO (restarted by the note) re-triggers at every cycle
    start and releases at every half cycle. */
void setRepeatingEnvelope (VoiceRig& rig, float lfoHz, float releaseSeconds)
{
    rig.set ("ADSRAttack", 0.005f);
    rig.set ("ADSRDecay", 0.005f);
    rig.set ("ADSRSustain", 1.0f);
    rig.set ("ADSRRelease", releaseSeconds);
    rig.set ("LFOFreq", lfoHz);
    rig.set ("ADSRRepeat", 2.0f);
    rig.set ("LFORetrigger", 1.0f);
}

/** The repeating envelope with a release longer than half a cycle: the voice renders all the
    time (an idle envelope would stop the oscillators wherever the last run ended), and
    nothing but the envelope's restarts and releases happens at a run's start, so the output
    depends only on where the LFO events fall. */
void setAlwaysSoundingRepeat (VoiceRig& rig)
{
    rig.setPlainSaw();
    setRepeatingEnvelope (rig, 5.3f, 0.3f);
}

/** Delivers the parameters set so far and brings the amplifier and source levels to their
    settings with a first note, then starts the note. A change takes effect one run after it
    is drained, and the levels only move while the voice renders, so a first note from
    unsettled values would depend on the first runs' lengths. */
void startSettledNote (VoiceRig& rig, int note)
{
    rig.noteOn (note);
    rig.render (4096, 1024);
    rig.releaseKey (note);
    rig.render (samplesIn (0.5), 1024);
    ASSERT_FALSE (rig.voice->isActive);
    rig.noteOn (note);
}

/** Samples where the level first climbs through half its peak after having been below a
    tenth of it. */
std::vector<int> onsets (const std::vector<float>& x)
{
    const auto top = sig::peak (x.data(), x.size());
    std::vector<int> result;
    auto armed = true;

    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto level = std::abs (x[i]);

        if (level < 0.1 * top)
            armed = true;
        else if (armed && level >= 0.5 * top)
        {
            result.push_back ((int) i);
            armed = false;
        }
    }

    return result;
}

//==============================================================================
TEST (VoiceSubBlocks, HostBlockLengthDoesNotChangeTheOutput)
{
    std::vector<float> reference;

    for (const auto hostBlock : { 64, 32, 256, 1024, 100 })
    {
        VoiceRig rig;
        rig.build();
        setAlwaysSoundingRepeat (rig);
        startSettledNote (rig, 60);
        const auto out = rig.render (samplesIn (1.2), hostBlock).left;

        if (reference.empty())
        {
            reference = out;
            ASSERT_GT (sig::peak (out.data(), out.size()), 0.1);
            continue;
        }

        EXPECT_LT (maxAbsDifference (out, reference), 1.0e-5) << "host blocks of " << hostBlock;
    }
}

TEST (VoiceSubBlocks, EnvelopeRestartsFallExactlyOnTheLfoCycleStarts)
{
    // Note 0 holds the sub-oscillator's square at a constant level, so the output is the
    // envelope itself. At 20 Hz a cycle lasts 2400 samples, not a multiple of any sub-block.
    for (const auto hostBlock : { 64, 1024, 77 })
    {
        VoiceRig rig;
        rig.build();
        rig.set ("SubOscAmp", 1.0f);
        setRepeatingEnvelope (rig, 20.0f, 0.005f);
        startSettledNote (rig, 0);
        const auto found = onsets (rig.render (samplesIn (0.5), hostBlock).left);

        ASSERT_GE (found.size(), 8u) << "host blocks of " << hostBlock;

        // The first attack still rides on the rising source level.
        for (size_t k = 2; k < found.size(); ++k)
            EXPECT_NEAR (found[k] - found[k - 1], 2400, 1) << "host blocks of " << hostBlock << ", cycle " << k;
    }
}

TEST (VoiceSubBlocks, AnLfoEventShortensTheRestOfTheCall)
{
    // The LFO, restarted by the note, reaches its half cycle 1263.16 samples in: the run that
    // starts at 1216 stops 47 samples later, at the event, and every later run of the same
    // call is at most 47 long. Pitch modulation by the LFO is sampled once per run, so the
    // output tells the runs apart.
    const auto renderWith = [] (const std::vector<int>& hostBlocks)
    {
        VoiceRig rig;
        rig.build();
        rig.setPlainSaw();
        rig.set ("LFOFreq", 19.0f);
        rig.set ("LFORetrigger", 1.0f);
        rig.set ("SineLfo", 0.05f);
        startSettledNote (rig, 60);
        return rig.renderInBlocks (samplesIn (0.1), hostBlocks).left;
    };

    const auto inLongBlocks = renderWith ({ 1024 });

    // The same runs, each handed over as a block of its own; from 2048 on, long blocks again.
    std::vector<int> runs { 1024, 64, 64, 64 };
    runs.insert (runs.end(), 17, 47);
    runs.push_back (33);
    runs.push_back (1024);
    const auto runByRun = renderWith (runs);

    const auto inShortBlocks = renderWith ({ 64 });

    EXPECT_LT (maxAbsDifference (inLongBlocks, runByRun), 1.0e-6);
    EXPECT_GT (maxAbsDifference (inLongBlocks, inShortBlocks), 1.0e-3);
}

//==============================================================================
TEST (VoiceSubBlocks, BlocksLongerThanTheScratchBuffersAreRenderedInTurns)
{
    constexpr int longBlock = 3 * PelmontVoice::maxBlockSize + 1000;
    constexpr float untouched = 123.0f;

    const auto makeRig = []
    {
        auto rig = std::make_unique<VoiceRig>();
        rig->build();
        setAlwaysSoundingRepeat (*rig);
        startSettledNote (*rig, 60);
        return rig;
    };

    auto oneCall = makeRig();
    std::vector<float> left (longBlock + 64, untouched), right (longBlock + 64, untouched);
    {
        const zandrel::ScopedAudioThread audioThread;
        oneCall->voice->processBlock (longBlock, left.data(), right.data());
    }

    for (size_t i = longBlock; i < left.size(); ++i)
        ASSERT_TRUE (left[i] == untouched && right[i] == untouched);

    left.resize (longBlock);
    const auto inSmallBlocks = makeRig()->render (longBlock, 1000).left;
    EXPECT_LT (maxAbsDifference (left, inSmallBlocks), 1.0e-5);
    EXPECT_GT (sig::peak (left.data() + 2 * PelmontVoice::maxBlockSize, longBlock - 2 * PelmontVoice::maxBlockSize), 0.05);
}

TEST (VoiceSubBlocks, ASubBlockSettingBeyondTheOversampledBuffersIsCapped)
{
    // The double-rate buffers hold maxBlockSize samples, so a longer setting must render
    // exactly as the longest run they can hold.
    std::vector<float> reference;

    for (const auto setting : { PelmontVoice::maxSubBlockSize, PelmontVoice::maxBlockSize })
    {
        VoiceRig rig;
        rig.build();
        setAlwaysSoundingRepeat (rig);
        startSettledNote (rig, 60);
        rig.voice->subBlockSize = setting;
        const auto out = rig.render (PelmontVoice::maxBlockSize, PelmontVoice::maxBlockSize).left;

        if (reference.empty())
            reference = out;
        else
            EXPECT_EQ (maxAbsDifference (out, reference), 0.0);
    }
}

TEST (VoiceSubBlocks, RenderingAllocatesNothing)
{
    VoiceRig rig;
    rig.build();
    rig.setPlainSaw();
    rig.set ("NoiseAmp", 0.3f);
    rig.set ("PulseAmp", 0.5f);
    rig.set ("SubOscAmp", 0.5f);
    rig.set ("VCFEnvModDepth", 0.3f);
    rig.set ("VCFModDepth", 0.5f);
    rig.set ("SineLfo", 0.1f);
    rig.set ("VCO1FmShDepth", 0.2f);
    rig.set ("PanMode", 1.0f);
    rig.set ("PanSpread", 1.0f);

    // Every cross-modulation LFO of the layout running.
    for (auto* p : rig.host->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID().endsWith ("LfoDepth"))
            ranged->setValueNotifyingHost (0.3f);

    rig.noteOn (60);
    rig.render (4096);

    Stereo out { std::vector<float> (20000), std::vector<float> (20000) };
    const vellix::test::ScopedAllocationCheck check;

    rig.noteOn (64, 1.5f);
    rig.renderInto (out, 0, 5000, 256);
    rig.voice->bend.moveTo (2.0f);
    rig.renderInto (out, 5000, 5000, 1000);
    rig.releaseKey (64);
    rig.renderInto (out, 10000, 10000, 10000);
    {
        const zandrel::ScopedAudioThread audioThread;
        rig.voice->setAllNotesOff (0.0f);
    }
    rig.renderInto (out, 0, 4096, 512);

    EXPECT_EQ (check.allocations(), 0u);
    EXPECT_EQ (check.deallocations(), 0u);
}
} // namespace
