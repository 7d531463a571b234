#include "EffectsTestSupport.h"

#include "engine/MatrixReverb.h"
#include "engine/ReverbPresets.h"
#include "engine/SimpleDelay.h"
#include "parameters/ParameterIDs.h"
#include "support/AllocationCounter.h"
#include "support/SignalAnalysis.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
using namespace vellix::test::effects;
namespace sig = vellix::test::signal;

struct Settings
{
    float predelay, size, decay, damping;
};

/** The left wet output of a fresh reverb for a unit impulse at sample 0. */
std::vector<float> impulseResponse (int samples, const Settings& s)
{
    MatrixReverb reverb;
    reverb.setSampleRate ((float) sampleRate);
    std::vector<float> in ((size_t) samples, 0.0f), out ((size_t) samples, 0.0f);
    in[0] = 1.0f;

    for (int start = 0; start < samples; start += subBlock)
        reverb.process (in.data() + start, nullptr, out.data() + start, nullptr, std::min (subBlock, samples - start),
                        s.predelay, s.size, s.decay, s.damping);

    return out;
}

/** Reverberation time of the 1 kHz band: Schroeder backward integration of the
    band-passed response, and a straight line through its -5 ... -25 dB part. */
double decayTimeAtOneKilohertz (std::vector<float> ir)
{
    juce::dsp::IIR::Filter<float> band (juce::dsp::IIR::Coefficients<float>::makeBandPass (sampleRate, 1000.0f, 1.0f));
    for (auto& x : ir)
        x = band.processSample (x);

    std::vector<double> remaining (ir.size());
    double sum = 0.0;
    for (size_t i = ir.size(); i-- > 0;)
        remaining[i] = (sum += (double) ir[i] * ir[i]);

    double n = 0, st = 0, sy = 0, stt = 0, sty = 0;
    for (size_t i = 0; i < ir.size(); i += 48)
    {
        const auto db = 10.0 * std::log10 (remaining[i] / remaining[0]);

        if (db <= -5.0 && db >= -25.0)
        {
            const auto t = (double) i / sampleRate;
            n += 1;
            st += t;
            sy += db;
            stt += t * t;
            sty += t * db;
        }
    }

    return -60.0 / ((n * sty - st * sy) / (n * stt - st * st));
}

/** The network's own decay time: every pass through a line multiplies the circulating
    energy's amplitude by g = feedback x sqrt 8 (the Hadamard matrix scaled by its norm),
    and an average pass lasts (1 + 9 size) x 18.75 ms, the mean of the eight base times. */
double nominalDecayTime (float size, float decay)
{
    const auto g = MatrixReverb::feedbackGain (decay) * std::sqrt (8.0);
    const auto meanPass = (1.0 + 9.0 * size) * 0.01875;
    return 60.0 / (-20.0 * std::log10 (g)) * meanPass;
}

Settings presetSettings (int index)
{
    const auto tree = ReverbPresets::createPresetTree (index);
    auto value = [&] (const juce::String& id)
    {
        return (float) tree.getChildWithProperty ("id", id).getProperty ("value").toString().getDoubleValue();
    };

    return { value (ParameterIDs::ReverbPreDelay), value (ParameterIDs::ReverbSize), value (ParameterIDs::ReverbDecay),
             value (ParameterIDs::ReverbDamping) };
}

//==============================================================================
TEST (MatrixReverb, EveryPresetDecaysAndStartsWhenItsValuesSay)
{
    // Measured deviation from the nominal decay time: -1 %, +8 %, 0 %, -2 %, -10 %; the
    // damping filters and the interpolation add a little loss per pass. The predelay is
    // checked against the same settings without predelay; the 0.3 ms line modulation
    // moves the onset by up to 15 samples.
    for (int index = 0; index < ReverbPresets::numPresets; ++index)
    {
        const auto settings = presetSettings (index);
        const auto nominal = nominalDecayTime (settings.size, settings.decay);
        const auto length = (int) (std::max (1.0, 1.2 * nominal) * sampleRate);
        const auto ir = impulseResponse (length, settings);

        EXPECT_NEAR (decayTimeAtOneKilohertz (ir) / nominal, 1.0, 0.12) << "preset " << index << ", nominal " << nominal << " s";

        auto undelayed = settings;
        undelayed.predelay = 0.0f;
        const auto reference = impulseResponse (16384, undelayed);
        const auto onset = (int) sig::firstSampleAbove (ir.data(), ir.size(), 1.0e-4f);
        const auto referenceOnset = (int) sig::firstSampleAbove (reference.data(), reference.size(), 1.0e-4f);

        EXPECT_NEAR (onset - referenceOnset, std::floor (settings.predelay * sampleRate), 16.0) << "preset " << index;
    }
}

TEST (MatrixReverb, SizeScalesTheLinesAndPredelayShiftsTheOnset)
{
    // The first output arrives through line 0: (1 + 9 size) x 7 ms - 0.5 ms (left offset),
    // +- 0.3 ms of modulation, after the predelay.
    struct Case
    {
        float predelay, size, expectedMs;
    };

    for (const auto& c : { Case { 0.0f, 0.0f, 6.5f }, Case { 0.0f, 1.0f, 69.5f }, Case { 0.0f, 2.0f, 132.5f },
                           Case { 0.25f, 0.0f, 256.5f }, Case { 1.0f, 0.0f, 1006.5f } })
    {
        const auto ir = impulseResponse (60000, { c.predelay, c.size, 0.5f, 0.0f });
        const auto onsetMs = (double) sig::firstSampleAbove (ir.data(), ir.size(), 1.0e-4f) * 1000.0 / sampleRate;
        EXPECT_NEAR (onsetMs, c.expectedMs, 0.35) << "predelay " << c.predelay << ", size " << c.size;
    }
}

TEST (MatrixReverb, DecayZeroPassesTheInputThroughEachLineOnce)
{
    // Without feedback only line 0's single pass is heard: after it, nothing but the decay of
    // the 20 Hz high-pass (time constant 8 ms).
    const auto ir = impulseResponse (19200, { 0.0f, 0.0f, 0.0f, 0.0f });
    EXPECT_GT (sig::peak (ir.data(), 480), 0.1);
    EXPECT_LT (sig::peak (ir.data() + 4800, 19200 - 4800), 1.0e-7);
}

TEST (MatrixReverb, DampingDarkensBelowZeroAndThinsAboveZero)
{
    double previousRatio = 0.0;

    for (const float damping : { -0.6f, 0.0f, 0.8f })
    {
        const auto ir = impulseResponse (1 << 16, { 0.0f, 0.5f, 0.6f, damping });
        const auto spectrum = sig::magnitudeSpectrum (ir.data(), ir.size(), 16);
        const auto highOverLow = sig::bandEnergy (spectrum, sampleRate, 2000.0, 20000.0) / sig::bandEnergy (spectrum, sampleRate, 20.0, 500.0);

        EXPECT_GT (highOverLow, previousRatio * 3.0) << "damping " << damping;
        previousRatio = highOverLow;
    }
}

TEST (MatrixReverb, LeftAndRightCoresDiffer)
{
    MatrixReverb reverb;
    reverb.setSampleRate ((float) sampleRate);
    std::vector<float> in (9600, 0.0f), left (9600), right (9600);
    in[0] = 1.0f;

    reverb.process (in.data(), in.data(), left.data(), right.data(), 9600, 0.0f, 0.3f, 0.5f, 0.0f);

    // The opposite 0.5 ms offsets decorrelate the sides: the first arrivals are 1 ms apart.
    const auto leftOnset = (double) sig::firstSampleAbove (left.data(), left.size(), 1.0e-4f);
    const auto rightOnset = (double) sig::firstSampleAbove (right.data(), right.size(), 1.0e-4f);
    EXPECT_NEAR (rightOnset - leftOnset, 48.0, 2.0);
}

TEST (MatrixReverb, ResetEmptiesCoresAndPredelays)
{
    MatrixReverb reverb;
    reverb.setSampleRate ((float) sampleRate);
    std::vector<float> in (4800, 0.0f), out (4800);
    in[0] = 1.0f;

    reverb.process (in.data(), nullptr, out.data(), nullptr, 4800, 0.05f, 0.5f, 0.9f, 0.0f);
    reverb.reset();

    std::fill (in.begin(), in.end(), 0.0f);
    reverb.process (in.data(), nullptr, out.data(), nullptr, 4800, 0.05f, 0.5f, 0.9f, 0.0f);
    EXPECT_EQ (sig::peak (out.data(), out.size()), 0.0);
}

TEST (MatrixReverb, LongDecayingTailStaysFreeOfSubnormals)
{
    // A short decay reaches the bottom of the float range within the minute.
    MatrixReverb reverb;
    reverb.setSampleRate ((float) sampleRate);
    std::vector<float> inL (subBlock, 0.0f), inR (subBlock, 0.0f), outL (subBlock), outR (subBlock);
    inL[0] = inR[3] = 1.0f;

    int subnormals = 0;
    double lastPeak = 1.0;

    for (int start = 0; start < 60 * (int) sampleRate; start += subBlock)
    {
        reverb.process (inL.data(), inR.data(), outL.data(), outR.data(), subBlock, 0.01f, 0.2f, 0.3f, -0.5f);
        subnormals += countSubnormals (outL.data(), subBlock) + countSubnormals (outR.data(), subBlock);
        lastPeak = std::max (sig::peak (outL.data(), subBlock), sig::peak (outR.data(), subBlock));
        inL[0] = inR[3] = 0.0f;
    }

    EXPECT_EQ (subnormals, 0);
    EXPECT_EQ (lastPeak, 0.0) << "the tail ends in exact silence";
}

TEST (MatrixReverb, ATailThroughTheRestMatchesOneRenderedWithoutIt)
{
    // A burst, its tail down to rest, a second burst arriving while the network rests, and
    // that burst's tail: rendered through the rest and by a network that never rests, the two
    // agree to well below a 24-bit step, and the rest began only after the first tail died.
    struct Case
    {
        Settings settings;
        bool stereo;
    };

    for (const auto& c : { Case { { 0.05f, 0.0f, 0.5f, 0.0f }, true },
                           Case { { 0.3f, 0.1f, 0.6f, -0.6f }, true },
                           Case { { 0.0f, 0.2f, 0.0f, 0.8f }, false } })
    {
        const auto& s = c.settings;
        MatrixReverb resting, running;

        for (auto* reverb : { &resting, &running })
            reverb->setSampleRate ((float) sampleRate);

        running.setRestsWhenSilent (false);

        const auto burstLength = (int) sampleRate / 5;
        const auto left = sig::sine (330.0, sampleRate, (size_t) burstLength, 0.5f);
        const auto right = sig::sine (550.0, sampleRate, (size_t) burstLength, 0.5f);
        std::vector<float> inL (subBlock), inR (subBlock), restL (subBlock), restR (subBlock), runL (subBlock), runR (subBlock);

        double largestDifference = 0.0, tailPeak = 0.0;
        int restedBlocks = 0, blocksBeforeRest = 0;

        // One sub-block through both networks; the burst sounds from `burstStart` on.
        const auto renderBlock = [&] (int position, int burstStart)
        {
            for (int k = 0; k < subBlock; ++k)
            {
                const auto i = position + k - burstStart;
                inL[(size_t) k] = i >= 0 && i < burstLength ? left[(size_t) i] : 0.0f;
                inR[(size_t) k] = i >= 0 && i < burstLength ? right[(size_t) i] : 0.0f;
            }

            const auto* r = c.stereo ? inR.data() : nullptr;
            const auto wrote = resting.process (inL.data(), r, restL.data(), c.stereo ? restR.data() : nullptr, subBlock,
                                                s.predelay, s.size, s.decay, s.damping);
            running.process (inL.data(), r, runL.data(), c.stereo ? runR.data() : nullptr, subBlock,
                             s.predelay, s.size, s.decay, s.damping);

            restedBlocks += wrote ? 0 : 1;
            tailPeak = std::max (tailPeak, sig::peak (runL.data(), subBlock));

            for (int k = 0; k < subBlock; ++k)
            {
                largestDifference = std::max (largestDifference, (double) std::abs (restL[(size_t) k] - runL[(size_t) k]));

                if (c.stereo)
                    largestDifference = std::max (largestDifference, (double) std::abs (restR[(size_t) k] - runR[(size_t) k]));
            }
        };

        auto position = 0;
        const auto limit = 90 * (int) sampleRate;

        for (; position < limit && (position == 0 || ! resting.isResting()); position += subBlock)
            renderBlock (position, 0);

        blocksBeforeRest = position / subBlock;
        ASSERT_TRUE (resting.isResting()) << "the tail never came to rest";
        EXPECT_EQ (restedBlocks, 0);
        EXPECT_GT (position, (int) sampleRate + burstLength) << "a network remembers a second";

        const auto secondBurst = position + (int) sampleRate + 7;
        tailPeak = 0.0;

        for (; position < secondBurst + subBlock; position += subBlock)
            renderBlock (position, secondBurst);

        EXPECT_GT (restedBlocks, (int) sampleRate / subBlock - 1);
        EXPECT_FALSE (resting.isResting()) << "the burst wakes the network";

        for (; position < secondBurst + 3 * (int) sampleRate; position += subBlock)
            renderBlock (position, secondBurst);

        EXPECT_GT (tailPeak, 0.01) << "the second burst reverberates";
        EXPECT_LT (largestDifference, 0x1p-24) << s.predelay << " " << s.size << " " << s.decay << " " << s.damping << " after "
                                               << blocksBeforeRest << " blocks";
    }
}

TEST (MatrixReverb, ProcessingAllocatesNothing)
{
    MatrixReverb reverb;
    reverb.setSampleRate ((float) sampleRate);
    const auto in = sig::sine (330.0, sampleRate, 4096, 0.5f);
    std::vector<float> left (4096), right (4096);

    vellix::test::ScopedAllocationCheck check;

    for (int start = 0; start < 4096; start += subBlock)
        reverb.process (in.data() + start, in.data() + start, left.data() + start, right.data() + start, subBlock,
                        0.1f, (float) start / 2048.0f, 0.7f, (float) start / 2048.0f - 1.0f);

    reverb.reset();

    EXPECT_EQ (check.allocations(), 0u);
    EXPECT_EQ (check.deallocations(), 0u);
}

//==============================================================================
TEST (ReverbPresets, FiveDocumentsWithTheSevenSettingsInOrder)
{
    const juce::StringArray expectedIDs { ParameterIDs::ReverbPreDelay, ParameterIDs::ReverbSize, ParameterIDs::ReverbDecay,
                                          ParameterIDs::ReverbModFreq, ParameterIDs::ReverbModDepth, ParameterIDs::ReverbDamping,
                                          ParameterIDs::ReverbMix };

    // The stored values, read as single-precision numbers.
    const float expected[5][7] = { { 0.08f, 0.0f, 0.43f, 1.92f, 0.35f, 0.28f, 0.5f },
                                   { 0.0f, 0.2f, 0.36f, 0.71f, 0.28f, -0.28f, 0.5f },
                                   { 0.08f, 0.61f, 0.45f, 1.41f, 0.25f, -0.48f, 0.49f },
                                   { 0.1f, 0.7f, 0.59f, 1.08f, 0.28f, 0.21f, 0.48f },
                                   { 0.02f, 0.35f, 0.98f, 2.44f, 0.15f, -0.21f, 0.51f } };

    for (int index = 0; index < ReverbPresets::numPresets; ++index)
    {
        const auto text = ReverbPresets::getPresetText (index);
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<savedParams>\n  <PARAM ")) << index;

        const auto tree = ReverbPresets::createPresetTree (index);
        ASSERT_TRUE (tree.hasType ("savedParams")) << index;
        ASSERT_EQ (tree.getNumChildren(), 7) << index;

        for (int i = 0; i < 7; ++i)
        {
            const auto child = tree.getChild (i);
            EXPECT_TRUE (child.hasType ("PARAM"));
            EXPECT_EQ (child.getProperty ("id").toString(), expectedIDs[i]) << index;
            EXPECT_NEAR (child.getProperty ("value").toString().getDoubleValue(), expected[index][i], 1.0e-6)
                << "preset " << index << ", " << expectedIDs[i];
        }
    }

    EXPECT_EQ (ReverbPresets::getPresetText (5), juce::String());
    EXPECT_FALSE (ReverbPresets::createPresetTree (-1).isValid());
}
} // namespace

TEST (SimpleDelay, ReadingARunGivesWhatFrameByFrameGives)
{
    // A run is read several frames at a time, in vectors where the taps sit side by side
    // and tap by tap where they straddle the ring's ends; each frame must equal its
    // frame-by-frame result, with the delay sweeping and the ring wrapping many times.
    SimpleDelay byRun, byFrame;

    for (auto* line : { &byRun, &byFrame })
    {
        line->setSampleRate (48000.0f);
        line->setMaximumTime (0.01f);
    }

    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    constexpr int runLength = 61;
    std::vector<float> in (runLength), seconds (runLength), runOut (runLength);

    for (int run = 0; run < 400; ++run)
    {
        for (int k = 0; k < runLength; ++k)
        {
            in[(size_t) k] = noise (rng);
            const auto t = (float) (run * runLength + k);
            seconds[(size_t) k] = 0.0055f + 0.004f * std::sin (t * 0.0003f) + 0.00002f * noise (rng);
        }

        byRun.readBlock (seconds.data(), runOut.data(), runLength);
        byRun.writeBlock (in.data(), runLength);

        for (int k = 0; k < runLength; ++k)
            ASSERT_EQ (runOut[(size_t) k], byFrame.processFrame (in[(size_t) k], seconds[(size_t) k])) << "run " << run << ", frame " << k;
    }
}
