#include "EffectsTestSupport.h"

#include "engine/DelayCore.h"
#include "parameters/TimeUnit.h"
#include "support/AllocationCounter.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
using namespace vellix::test::effects;
namespace sig = vellix::test::signal;

/** A delay core at 48 kHz, settled on its times so that echoes are steady taps. */
struct DelayFixture
{
    DelayFixture (float leftSeconds, float rightSeconds, float amount = 1.0f, float feedback = 0.0f)
    {
        core.setSampleRate ((float) sampleRate);
        core.setAmount (amount);
        core.setFeedback (feedback);
        core.setDelayTimes (leftSeconds, rightSeconds);
        render (512); // the first block moves the lines from their initial tap to the set times
    }

    juce::AudioBuffer<float> render (int samples, int channels = 2, const std::function<void (juce::AudioBuffer<float>&)>& fill = {})
    {
        auto buffer = makeBuffer (channels, samples);

        if (fill)
            fill (buffer);

        processInSubBlocks (buffer, subBlock, [this] (auto& b, int start, int n)
                            { core.process (b, start, n); });
        return buffer;
    }

    /** Renders an impulse of height 1 at `at` on the given channel. */
    juce::AudioBuffer<float> impulse (int samples, int channel, int at = 0, int channels = 2)
    {
        return render (samples, channels, [=] (auto& b)
                       { b.setSample (channel, at, 1.0f); });
    }

    DelayCore core;
};

float secondsForBeats (double beats, double bpm)
{
    return (float) (beats * 60.0 / bpm);
}

//==============================================================================
TEST (DelayCore, QuarterBeatAtOneHundredTwentyLandsOnTheExactSampleOnEachSide)
{
    // 1/4 beat at 120 BPM = 0.125 s = 6000 samples at 48 kHz.
    zandrel::ohm::mppi::TimeUnit unit;
    unit.set_tempo (120.0);
    unit.set_is_synced (true);
    const auto seconds = secondsForBeats (0.25, unit.get_tempo());

    for (const int channel : { 0, 1 })
    {
        DelayFixture delay (seconds, seconds);
        const auto out = delay.impulse (12000, channel, 100);
        const auto* echo = out.getReadPointer (channel);

        EXPECT_NEAR (echo[100 + 6000], 1.0f, 1.0e-6f) << "channel " << channel;
        EXPECT_NEAR (echo[100 + 5999], 0.0f, 1.0e-6f);
        EXPECT_NEAR (echo[100 + 6001], 0.0f, 1.0e-6f);
        EXPECT_EQ (sig::firstSampleAbove (echo + 101, 11899, 1.0e-3f), (size_t) 5999) << "nothing before the echo";
        EXPECT_LT (sig::peak (out.getReadPointer (1 - channel), 12000), 1.0e-6) << "no crosstalk without ping-pong";
    }
}

TEST (DelayCore, EachRepeatIsScaledByTheFeedback)
{
    struct Case
    {
        float feedback;
        float expectedRatio;
    };

    // Feedback 1 is held at 0.999, so echoes always die away.
    for (const auto& c : { Case { 0.25f, 0.25f }, Case { 0.5f, 0.5f }, Case { 0.9f, 0.9f }, Case { 1.0f, 0.999f } })
    {
        DelayFixture delay (0.05f, 0.05f, 0.8f, c.feedback);
        const int period = 2400;
        const auto out = delay.impulse (period * 6, 0, 10);
        const auto* x = out.getReadPointer (0);

        EXPECT_NEAR (x[10 + period], 0.8f, 1.0e-5f) << "first echo at the wet level";

        for (int repeat = 2; repeat <= 5; ++repeat)
            EXPECT_NEAR (x[10 + repeat * period] / x[10 + (repeat - 1) * period], c.expectedRatio, 1.0e-4f)
                << "feedback " << c.feedback << ", repeat " << repeat;
    }
}

TEST (DelayCore, PingPongAlternatesTheSides)
{
    // Different times on each side show which line each echo went through.
    const int left = 3000, right = 2000;
    DelayFixture delay ((float) left / (float) sampleRate, (float) right / (float) sampleRate, 1.0f, 0.5f);
    delay.core.setCrossFeed (true);
    delay.render (256); // the swap takes 44100 / (0.02 x 48000) = 46 samples

    const auto out = delay.impulse (12000, 0, 0);
    const auto* l = out.getReadPointer (0);
    const auto* r = out.getReadPointer (1);

    // left in -> left line -> right out and into the right line -> left out -> ...
    EXPECT_NEAR (r[left], 1.0f, 1.0e-5f);
    EXPECT_NEAR (l[left], 0.0f, 1.0e-5f);
    EXPECT_NEAR (l[left + right], 0.5f, 1.0e-5f);
    EXPECT_NEAR (r[left + right], 0.0f, 1.0e-5f);
    EXPECT_NEAR (r[2 * left + right], 0.25f, 1.0e-5f);
    EXPECT_NEAR (l[2 * left + 2 * right], 0.125f, 1.0e-5f);

    // Nothing else is heard: the energy is the dry impulse's and the four echoes'.
    const auto energy = sig::rms (l, 12000) * sig::rms (l, 12000) + sig::rms (r, 12000) * sig::rms (r, 12000);
    const auto expected = (1.0 + 1.0 + 0.25 + 0.0625 + 0.015625) / 12000.0;
    EXPECT_NEAR (energy, expected, expected * 1.0e-3);
}

TEST (DelayCore, TimeChangesGlideOrCrossfadeWithoutClicks)
{
    // A steady tone through the wet path; any jump of the read position would be a step far
    // larger than the tone's own slope (0.2 x 2 pi x 300 / 48000 = 0.008 per sample).
    struct Case
    {
        const char* name;
        float toSeconds;
        int expectedMode;
    };

    const float from = 0.25f;

    for (const auto& c : { Case { "small lengthening glides", from + 300.0f / 48000.0f, DelayLine::glide },
                           Case { "small shortening glides", from - 100.0f / 48000.0f, DelayLine::glide },
                           Case { "large jump crossfades", 0.6f, DelayLine::crossfade },
                           Case { "large shortening crossfades", 0.05f, DelayLine::crossfade } })
    {
        DelayFixture delay (from, from, 1.0f, 0.0f);
        const auto tone = sig::sine (300.0, sampleRate, 96000, 0.2f);
        auto buffer = makeBuffer (2, 96000);
        buffer.copyFrom (0, 0, tone.data(), 96000);

        int modeSeen = DelayLine::steady;

        for (int start = 0; start < 96000; start += subBlock)
        {
            if (start == 48000)
                delay.core.requestDelayTime (DelayCore::left, c.toSeconds);

            delay.core.process (buffer, start, subBlock);
            modeSeen = std::max (modeSeen, delay.core.getLine (DelayCore::left).getMode());
        }

        EXPECT_EQ (modeSeen, c.expectedMode) << c.name;

        // The wet output alone: output minus the dry tone.
        std::vector<float> wet (96000);
        for (int i = 0; i < 96000; ++i)
            wet[(size_t) i] = buffer.getSample (0, i) - tone[(size_t) i];

        // Skip the onset of the tone itself (at 0.25 s); a glide may at most triple the slope.
        EXPECT_LT (largestStep (wet.data() + 20000, 76000), 0.03) << c.name;

        // Once the change is through, the echo sits at the new delay.
        const auto d = (int) std::lround (c.toSeconds * sampleRate);
        for (int i = 90000; i < 90010; ++i)
            EXPECT_NEAR (wet[(size_t) i], tone[(size_t) (i - d)], 1.0e-4f) << c.name;
    }
}

TEST (DelayCore, DelayTimesAreHeldBetweenOneBlockAndTheRing)
{
    // Shorter than one 128-sample block would read what the segment has not written yet;
    // longer than 4 s would read wrapped ring content.
    struct Case
    {
        float seconds;
        int expectedSamples;
    };

    for (const auto& c : { Case { 0.0f, 128 }, Case { 0.001f, 128 }, Case { 0.5f, 24000 }, Case { 10.0f, 192000 },
                           Case { std::numeric_limits<float>::infinity(), 192000 } })
    {
        DelayFixture delay (c.seconds, c.seconds);
        const auto out = delay.impulse (200000, 0, 64);
        const auto* x = out.getReadPointer (0);

        EXPECT_EQ (sig::firstSampleAbove (x + 65, 200000 - 65, 1.0e-3f) + 1, (size_t) c.expectedSamples) << c.seconds << " s";
        EXPECT_NEAR (x[64 + c.expectedSamples], 1.0f, 1.0e-5f) << c.seconds << " s";
    }
}

TEST (DelayCore, ASteadyLineRepeatsEverySampleAsTheReadsWrapAroundTheRing)
{
    // Seven seconds of noise pass the ring's end (4 s and one block, rounded up to 2^18
    // samples) with the reads at every position within a block: each output sample is its
    // input plus the input one delay earlier, for a whole delay and a fractional one (both
    // exact in seconds as a float).
    for (const auto delaySamples : { 6000.0, 6000.732421875 })
    {
        DelayFixture delay ((float) (delaySamples / sampleRate), (float) (delaySamples / sampleRate));
        const int samples = 7 * (int) sampleRate;
        juce::Random random (5);
        auto input = makeBuffer (2, samples);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < samples; ++i)
                input.setSample (ch, i, random.nextFloat() - 0.5f);

        const auto out = delay.render (samples, 2, [&] (auto& b)
                                       { b.makeCopyOf (input, true); });
        const auto whole = (int) delaySamples;
        const auto fraction = (float) (1.0 - (delaySamples - whole)); // of the way from the older sample

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* x = input.getReadPointer (ch);
            const auto* y = out.getReadPointer (ch);

            for (int i = whole + 1; i < samples; ++i)
            {
                const auto older = x[i - whole - 1], newer = x[i - whole];
                const auto delayed = fraction == 1.0f ? newer : older + (newer - older) * fraction;
                ASSERT_NEAR (y[i] - x[i], delayed, 1.0e-5f) << delaySamples << " samples, channel " << ch << ", sample " << i;
            }
        }
    }
}

TEST (DelayCore, MonoBufferHearsBothLines)
{
    DelayFixture delay (0.02f, 0.03f);
    const auto out = delay.impulse (4000, 0, 10, 1);
    const auto* x = out.getReadPointer (0);

    EXPECT_NEAR (x[10 + 960], 1.0f, 1.0e-5f);
    EXPECT_NEAR (x[10 + 1440], 1.0f, 1.0e-5f);
}

TEST (DelayCore, AmountsBelowTheThresholdSilenceTheWetPath)
{
    DelayFixture delay (0.01f, 0.01f, 0.0005f);
    const auto out = delay.impulse (2000, 0, 10);
    EXPECT_NEAR (out.getSample (0, 10 + 480), 0.0f, 1.0e-6f);
}

TEST (DelayCore, TheLinesRunOnForOneAndAHalfSecondsAfterTheWetLevelFallsSilent)
{
    // Echoes (feedback 0.9) keep circulating while the lines run; after 1.5 s of silent wet
    // level the stage goes idle and raising the level again starts from cleared lines with
    // the input faded in.
    const auto tail = (int) std::floor (1.5 * sampleRate + 0.5);

    for (const int waited : { tail - 2048, tail + 2048 })
    {
        DelayFixture delay (0.1f, 0.1f, 1.0f, 0.9f);
        delay.impulse (4800, 0, 10);

        delay.core.setAmount (0.0f);
        delay.render (waited);
        EXPECT_EQ (delay.core.isIdle(), waited > tail) << waited;

        delay.core.setAmount (1.0f);
        const auto out = delay.render (9600);
        const auto echoes = sig::peak (out.getReadPointer (0), 9600);

        if (waited < tail)
            EXPECT_GT (echoes, 0.01) << "old echoes still circulate";
        else
            EXPECT_LT (echoes, 1.0e-6) << "old echoes were dropped";
    }
}

TEST (DelayCore, LeavingIdleFadesTheFirstSegmentIn)
{
    DelayFixture delay (0.01f, 0.01f, 0.0f);
    delay.render (80000);
    ASSERT_TRUE (delay.core.isIdle());

    delay.core.setAmount (1.0f);
    auto buffer = makeBuffer (2, 1024);
    for (int i = 0; i < 1024; ++i)
        buffer.setSample (0, i, 0.5f);

    processInSubBlocks (buffer, subBlock, [&] (auto& b, int start, int n)
                        { delay.core.process (b, start, n); });

    // The echo of the constant input (480 samples later) rises over the first 32 samples.
    const auto* x = buffer.getReadPointer (0);
    EXPECT_NEAR (x[480] - 0.5f, 0.0f, 1.0e-5f);
    EXPECT_NEAR (x[480 + 16] - 0.5f, 0.5f * 16.0f / 32.0f, 0.02f);
    EXPECT_NEAR (x[480 + 100] - 0.5f, 0.5f, 0.02f);
}

TEST (DelayCore, ClearEmptiesBothLinesAtOnce)
{
    DelayFixture delay (0.05f, 0.05f, 1.0f, 0.9f);
    delay.impulse (1000, 0, 0);
    delay.impulse (1000, 1, 0);
    delay.core.clear();

    const auto out = delay.render (24000);
    EXPECT_LT (sig::peak (out.getReadPointer (0), 24000), 1.0e-6);
    EXPECT_LT (sig::peak (out.getReadPointer (1), 24000), 1.0e-6);
}

TEST (DelayCore, LongDecayingTailStaysFreeOfSubnormals)
{
    DelayFixture delay (0.05f, 0.07f, 1.0f, 0.5f);
    delay.impulse (256, 0, 10);

    int subnormals = 0;

    for (int second = 0; second < 60; ++second)
    {
        const auto out = delay.render ((int) sampleRate);
        subnormals += countSubnormals (out.getReadPointer (0), out.getNumSamples());
        subnormals += countSubnormals (out.getReadPointer (1), out.getNumSamples());
    }

    EXPECT_EQ (subnormals, 0);
}

TEST (DelayCore, ATailThroughTheRestMatchesOneRenderedWithoutIt)
{
    // A burst, its echoes down to rest, a second burst arriving while the lines rest, and its
    // echoes: rendered through the rest and by lines that never rest, the two agree to well
    // below a 24-bit step, and the rest began only after the first echoes died. A time
    // change or a ping-pong switch made during the rest takes its course as if the lines ran.
    struct Case
    {
        float left, right, feedback;
        bool pingPong;
        float restingLeft, restingRight; // requested during the rest
    };

    for (const auto& c : { Case { 0.05f, 0.07f, 0.5f, false, 0.05f, 0.07f },
                           Case { 0.25f, 0.375f, 0.7f, true, 0.25f, 0.375f },
                           Case { 0.1f, 0.1f, 0.4f, false, 0.2f, 0.3f } })
    {
        DelayFixture resting (c.left, c.right, 0.8f, c.feedback), running (c.left, c.right, 0.8f, c.feedback);
        running.core.setRestsWhenSilent (false);

        for (auto* delay : { &resting, &running })
            delay->core.setCrossFeed (c.pingPong);

        const auto burstLength = (int) sampleRate / 5;
        const auto left = sig::sine (330.0, sampleRate, (size_t) burstLength, 0.5f);
        const auto right = sig::sine (550.0, sampleRate, (size_t) burstLength, 0.5f);
        double largestDifference = 0.0, tailPeak = 0.0;

        // One sub-block through both cores; the burst sounds from `burstStart` on.
        const auto renderBlock = [&] (int position, int burstStart)
        {
            std::array<juce::AudioBuffer<float>, 2> buffers { makeBuffer (2, subBlock), makeBuffer (2, subBlock) };

            for (auto& buffer : buffers)
                for (int k = 0; k < subBlock; ++k)
                    if (const auto i = position + k - burstStart; i >= 0 && i < burstLength)
                    {
                        buffer.setSample (0, k, left[(size_t) i]);
                        buffer.setSample (1, k, right[(size_t) i]);
                    }

            resting.core.process (buffers[0], 0, subBlock);
            running.core.process (buffers[1], 0, subBlock);

            for (int ch = 0; ch < 2; ++ch)
            {
                tailPeak = std::max (tailPeak, sig::peak (buffers[1].getReadPointer (ch), subBlock));

                for (int k = 0; k < subBlock; ++k)
                    largestDifference = std::max (largestDifference, (double) std::abs (buffers[0].getSample (ch, k) - buffers[1].getSample (ch, k)));
            }
        };

        auto position = 0;
        const auto limit = 120 * (int) sampleRate;

        for (; position < limit && (position == 0 || ! resting.core.isResting()); position += subBlock)
            renderBlock (position, 0);

        ASSERT_TRUE (resting.core.isResting()) << "the echoes never came to rest";
        EXPECT_GT (position, resting.core.getLine (0).getRingLength()) << "a ring remembers its whole length";

        for (auto* delay : { &resting, &running })
        {
            delay->core.requestDelayTime (DelayCore::left, c.restingLeft);
            delay->core.requestDelayTime (DelayCore::right, c.restingRight);
            delay->core.setCrossFeed (! c.pingPong);
        }

        const auto secondBurst = position + (int) sampleRate + 7;

        for (; position + subBlock <= secondBurst; position += subBlock)
            renderBlock (position, secondBurst);

        EXPECT_TRUE (resting.core.isResting());
        tailPeak = 0.0;

        for (; position < secondBurst + 3 * (int) sampleRate; position += subBlock)
            renderBlock (position, secondBurst);

        EXPECT_FALSE (resting.core.isResting()) << "the burst wakes the lines";
        EXPECT_GT (tailPeak, 0.1) << "the second burst echoes";
        EXPECT_LT (largestDifference, 0x1p-24) << c.left << " " << c.right << " " << c.feedback;
    }
}

TEST (DelayCore, ProcessingAllocatesNothing)
{
    DelayFixture delay (0.25f, 0.375f, 0.7f, 0.6f);
    auto buffer = makeBuffer (2, 48000);
    const auto tone = sig::sine (220.0, sampleRate, 48000, 0.3f);
    buffer.copyFrom (0, 0, tone.data(), 48000);

    vellix::test::ScopedAllocationCheck check;

    for (int start = 0; start < 48000; start += subBlock)
    {
        if (start % 4800 == 0)
        {
            delay.core.requestDelayTime (DelayCore::left, 0.1f + (float) start / 96000.0f);
            delay.core.setCrossFeed ((start / 4800) % 2 == 1);
            delay.core.setFeedback ((float) start / 48000.0f);
        }

        if (start == 24000)
            delay.core.clear();

        delay.core.process (buffer, start, subBlock);
    }

    EXPECT_EQ (check.allocations(), 0u);
    EXPECT_EQ (check.deallocations(), 0u);
}
} // namespace
