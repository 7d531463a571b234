/*
 * Checks that the processor's block rendering stays finite, free of subnormals and audible across
 * sample rates, odd block sizes, mono output, random parameter values and typed texts, automation
 * from another thread, empty buffers and whatever the host's buffer held on arrival. The fixture
 * builds on ProcessorFixture: SetUp leaves a poly saw voice sounding, and each test that calls
 * create again repeats makeAudible, and often turnEffectsUp, on the new processor before it
 * renders. Rendering, chords, rms and the finite, subnormal and peak checks come from the support
 * headers. The last test reads and sets the SSE control register around processBlock.
 */
#include "ProcessorTestSupport.h"

#include "parameters/ParameterIDs.h"
#include "support/SignalAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <thread>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace vellix::test
{
namespace
{
namespace ids = ParameterIDs;

class BlockProcessing : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        makeAudible();
    }

    /** Poly, saw at full level, the effects left as they start (on, without amount). */
    void makeAudible()
    {
        setPlain (ids::KeyboardMode, 3.0f);
        setPlain (ids::SawAmp, 1.0f);
        setPlain (ids::ADSRSustain, 1.0f);
    }

    /** Distortion, delay and reverb audibly on. */
    void turnEffectsUp()
    {
        setPlain (ids::DistortionGain, 0.7f);
        setPlain (ids::DelayAmount, 0.6f);
        setPlain (ids::DelayFeedback, 0.7f);
        setPlain (ids::ReverbMix, 0.5f);
        setPlain (ids::ReverbDecay, 0.8f);
    }

    /** Every parameter but the record switch at a random value. */
    void randomiseEveryParameter (juce::Random& random)
    {
        for (auto* param : p().getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);

            if (ranged != nullptr && ranged->getParameterID() != ids::Record)
                ranged->setValueNotifyingHost (random.nextFloat());
        }
    }

    // Texts as a host's text field or a validator sends them: numbers in and far out of range,
    // units, beat fractions, non-numbers and junk.
    static juce::String randomText (juce::Random& random)
    {
        // Each entry must still read as a normalised value in 0 to 1. The entries include the
        // empty string, degenerate fractions such as "3/0" and "0/0", numbers that overflow a
        // float, a hexadecimal subnormal, a note name and units with no number.
        static const char* const words[] = { "", "-INF dB", "inf", "-inf", "nan", "1/16", "3/0", "0/0", "Off", "On",
                                             "dB", "Hz", "kHz", "%", "S", "ms", "1e39", "-1e39", "0x1p-149", "C#4", "---" };

        // Four kinds of text, each with equal chance: a listed word, a bare number over many
        // magnitudes, a whole number followed by a space and a listed word, or random characters.
        switch (random.nextInt (4))
        {
            case 0:
                return words[random.nextInt ((int) std::size (words))];
            case 1:
                // nextDouble lies in [0, 1), so the factor lies in [-0.5, 0.5); times 10 to a
                // power from 0 to 11 the number can reach about plus or minus 5e10, well outside
                // most ranges.
                return juce::String ((random.nextDouble() - 0.5) * std::pow (10.0, random.nextInt (12)));
            case 2:
                return juce::String (random.nextInt (200) - 100) + " " + words[random.nextInt ((int) std::size (words))];
            default:
            {
                juce::String junk;

                // Up to eleven characters with code points from 1 to 0x2fff; the character zero
                // never occurs.
                for (int i = random.nextInt (12); --i >= 0;)
                    junk << juce::String::charToString ((juce::juce_wchar) (1 + random.nextInt (0x2fff)));

                return junk;
            }
        }
    }

    void typeRandomTextIntoEveryParameter (juce::Random& random)
    {
        for (auto* param : p().getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);

            if (ranged == nullptr || ranged->getParameterID() == ids::Record)
                continue;

            const auto text = randomText (random);
            const auto value = ranged->getValueForText (text);
            // Whatever the text, the parsed value must be finite and within 0 to 1 before it is
            // handed to the host.
            ASSERT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f)
                << ranged->getParameterID() << " read \"" << text << "\" as " << value;
            ranged->setValueNotifyingHost (value);
        }
    }
};
} // namespace

TEST_F (BlockProcessing, HeldChordIsAudibleAndFinite)
{
    const auto out = render (48000, 256, chord ({ 60, 64, 67, 71 }));

    const auto result = check (out);
    EXPECT_TRUE (result.finite);
    EXPECT_TRUE (result.subnormalFree);
    // The second half second, after the attack, must carry level on both channels.
    EXPECT_GT (rms (out, 24000, 24000, 0), 0.01f);
    EXPECT_GT (rms (out, 24000, 24000, 1), 0.01f);
}

TEST_F (BlockProcessing, EveryRateAndBlockSizeGivesCleanAudio)
{
    struct Case
    {
        double sampleRate;
        int blockSize;
    };

    // Block sizes of 1, 37, 100, 8193 and 12000 do not divide the usual buffer lengths evenly;
    // 8193 lies one past a power of two.
    const Case cases[] {
        { 44100.0, 1 },
        { 44100.0, 37 },
        { 44100.0, 4096 },
        { 48000.0, 64 },
        { 48000.0, 100 },
        { 48000.0, 8193 },
        { 96000.0, 256 },
        { 96000.0, 12000 },
    };

    for (const auto& c : cases)
    {
        create (c.sampleRate, c.blockSize);
        makeAudible();
        turnEffectsUp();

        // For example 44100 * 0.3 gives 13230 samples; the lowest note is released at 6615, and
        // the three notes still held must sound through the second half.
        const auto numSamples = (int) (c.sampleRate * 0.3);
        juce::MidiBuffer midi = chord ({ 48, 55, 60, 64 });
        midi.addEvent (juce::MidiMessage::noteOff (1, 48), numSamples / 2);
        const auto out = render (numSamples, c.blockSize, midi);

        const auto result = check (out);
        EXPECT_TRUE (result.finite) << c.sampleRate << " / " << c.blockSize;
        EXPECT_TRUE (result.subnormalFree) << c.sampleRate << " / " << c.blockSize;
        EXPECT_GT (rms (out, numSamples / 2, numSamples / 2), 0.005f) << c.sampleRate << " / " << c.blockSize;
        // The turned-up distortion, delay feedback and reverb must not let the peak run away.
        EXPECT_LT (result.peak, 16.0f) << c.sampleRate << " / " << c.blockSize;
    }
}

TEST_F (BlockProcessing, TailsDecayWithoutSubnormals)
{
    turnEffectsUp();
    setPlain (ids::ReverbDecay, 0.95f);
    juce::MidiBuffer midi = chord ({ 60, 67 });
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 2400);
    midi.addEvent (juce::MidiMessage::noteOff (1, 67), 2400);

    // Long enough for the feedback paths to fall far below the smallest normal float.
    render (48000, 512, midi);
    // Twenty seconds at 48 kHz, 960000 samples of silence in, with only the decaying tails of
    // delay and reverb left to produce output.
    const auto tail = render (48000 * 20, 512);
    const auto result = check (tail);
    EXPECT_TRUE (result.finite);
    EXPECT_TRUE (result.subnormalFree);
}

TEST_F (BlockProcessing, RandomParameterValuesAndTextsWhilePlayingKeepTheOutputFinite)
{
    // A fixed seed makes every run draw the same values and texts, so a failing round repeats.
    juce::Random random (20240611);
    render (1024, 256, chord ({ 36, 60, 72 }));

    for (int round = 0; round < 40; ++round)
    {
        if (round % 2 == 0)
            randomiseEveryParameter (random);
        else
            typeRandomTextIntoEveryParameter (random);

        juce::MidiBuffer midi;
        // Notes from 24 to 107 and a pitch-wheel value over the full 14-bit range 0 to 16383, each
        // at an offset within the first 512 samples.
        midi.addEvent (juce::MidiMessage::noteOn (1, 24 + random.nextInt (84), 1.0f), random.nextInt (512));
        midi.addEvent (juce::MidiMessage::pitchWheel (1, random.nextInt (16384)), random.nextInt (512));
        // Tempi from 20 to 319 BPM reach the tempo-synced paths through the play head.
        playHead.info.setBpm (20.0 + random.nextInt (300));

        // Block sizes from 1 to 700, so no two rounds need share a block size.
        const auto out = render (2048, 1 + random.nextInt (700), midi);
        const auto result = check (out);
        ASSERT_TRUE (result.finite) << "round " << round;
        EXPECT_TRUE (result.subnormalFree) << "round " << round;
    }
}

TEST_F (BlockProcessing, ParametersSetFromAnotherThreadWhileProcessing)
{
    turnEffectsUp();
    std::atomic<bool> running { true };

    // Writes random values as fast as it can until the render below ends, skipping the record
    // switch, while the audio is rendered on this thread.
    std::thread automation ([this, &running]
                            {
                                juce::Random random (7);
                                const auto& all = p().getParameters();

                                while (running.load())
                                {
                                    auto* param = all[random.nextInt (all.size())];

                                    if (dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID() != ids::Record)
                                        param->setValueNotifyingHost (random.nextFloat());
                                } });

    const auto out = render (48000 * 2, 128, chord ({ 48, 60, 63, 67 }));
    // The flag is cleared only after rendering has finished, and the join waits for the writer to
    // stop before the output is checked.
    running = false;
    automation.join();

    EXPECT_TRUE (check (out).finite);
}

TEST_F (BlockProcessing, MonoOutputCarriesTheWholeChain)
{
    create (48000.0, 256, 1);
    makeAudible();
    turnEffectsUp();
    ASSERT_EQ (p().getTotalNumOutputChannels(), 1);

    const auto out = render (24000, 256, chord ({ 60, 64 }));
    const auto result = check (out);
    EXPECT_TRUE (result.finite);
    EXPECT_GT (rms (out, 12000, 12000), 0.01f);
}

TEST_F (BlockProcessing, EmptyBlocksAndBlocksWithoutChannelsAreHarmless)
{
    juce::MidiBuffer midi = chord ({ 60 });
    // Two channels of zero samples: the test expects the MIDI buffer to come back empty
    // afterwards.
    juce::AudioBuffer<float> empty (2, 0);
    p().processBlock (empty, midi);
    EXPECT_TRUE (midi.isEmpty());

    // Zero channels of 256 samples; the render that follows checks that the processor still
    // produces finite output after both.
    juce::AudioBuffer<float> noChannels (0, 256);
    midi = chord ({ 62 });
    p().processBlock (noChannels, midi);

    const auto out = render (9600, 256);
    EXPECT_TRUE (check (out).finite);
}

TEST_F (BlockProcessing, OutputLevelRampsInOverTheFirstBlock)
{
    // The drone path of the amplifier holds the voice at full level from its note's first
    // sample, so the ramp shows on its own.
    create();
    setPlain (ids::SawAmp, 1.0f);
    setPlain (ids::VCAGain, 1.0f);
    setPlain (ids::DistortionState, 0.0f);

    // A single block of 4096 covers the whole ramp, and the second block shows the steady level
    // for comparison.
    const auto first = render (4096, 4096, chord ({ 60 }));
    const auto second = render (4096, 4096);

    // The first block starts from silence: its first part is much quieter than its last.
    EXPECT_LT (rms (first, 0, 512), 0.25f * rms (first, 3584, 512));
    EXPECT_GT (rms (second, 0, 512), 0.5f * rms (second, 3584, 512));
}

// A host's buffer may hold anything when it arrives: the last block's output, another
// plug-in's samples, NaNs. None of it may reach the output, which is the one a buffer of zeros
// gives, bit for bit, in stereo and in mono.
TEST_F (BlockProcessing, WhatTheHostsBufferHeldOnArrivalLeavesNoTrace)
{
    struct Case
    {
        const char* name;
        float held;
    };

    const Case cases[] {
        { "negative zeros", -0.0f },
        { "stale audio", 0.75f },
        { "a subnormal", 1.0e-40f },
        { "NaN", std::numeric_limits<float>::quiet_NaN() },
        { "infinity", std::numeric_limits<float>::infinity() },
    };

    // Each call builds a fresh processor and plays 48 blocks of 64 samples: the chord starts at
    // block 2 and all notes stop at block 30. Every block's channels are appended in turn to one
    // flat vector.
    const auto play = [this] (int numChannels, float held)
    {
        create (48000.0, 64, numChannels);
        makeAudible();
        turnEffectsUp();

        std::vector<float> heard;
        juce::AudioBuffer<float> block (numChannels, 64);

        for (int b = 0; b < 48; ++b)
        {
            juce::MidiBuffer midi;

            if (b == 2)
                midi = chord ({ 48, 60, 64 }, 17);
            else if (b == 30)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 5);

            // Written through the channels: the buffer is not marked clear.
            for (int channel = 0; channel < numChannels; ++channel)
                std::fill_n (block.getWritePointer (channel), block.getNumSamples(), held);

            p().processBlock (block, midi);

            for (int channel = 0; channel < numChannels; ++channel)
                heard.insert (heard.end(), block.getReadPointer (channel), block.getReadPointer (channel) + block.getNumSamples());
        }

        return heard;
    };

    for (const auto numChannels : { 2, 1 })
    {
        // The reference run fills the buffer with positive zeros; the loud peak shows that the
        // chord really sounds before comparing.
        const auto expected = play (numChannels, 0.0f);
        ASSERT_GT (*std::max_element (expected.begin(), expected.end()), 0.01f) << "the chord sounds";

        for (const auto& c : cases)
        {
            const auto heard = play (numChannels, c.held);
            ASSERT_EQ (heard.size(), expected.size());
            // memcmp compares bits, so a negative zero where a positive zero belongs counts as a
            // difference, and NaN samples, which never equal themselves under ==, are still
            // caught.
            EXPECT_EQ (std::memcmp (heard.data(), expected.data(), heard.size() * sizeof (float)), 0) << c.name << ", " << numChannels << " channels";
        }
    }
}

#if defined(__SSE__) || defined(__x86_64__)
TEST_F (BlockProcessing, BlocksFlushSubnormalsToZeroAndGiveTheHostItsOwnFloatingPointModeBack)
{
    // The play head is asked inside the block: it sees the mode the block runs in.
    struct ModeRecordingPlayHead final : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            // The play head is asked inside processBlock, so this records the control register as
            // it stands during the block.
            modeInsideBlock = _mm_getcsr();
            return PositionInfo {};
        }

        mutable unsigned int modeInsideBlock = 0;
    } recorder;

    p().setPlayHead (&recorder);
    // Bits of the SSE control register: bit 15 flushes results to zero, bit 6 treats subnormal
    // inputs as zero, and bits 13 and 14 both set choose rounding toward zero.
    constexpr unsigned int flushToZero = 0x8000, denormalsAreZero = 0x0040, roundTowardZero = 0x6000;
    // The current mode with both subnormal flags cleared serves as the host's plain mode.
    const auto hostDefault = _mm_getcsr() & ~(flushToZero | denormalsAreZero);

    struct Case
    {
        const char* name;
        unsigned int hostMode;
    };

    const Case cases[] {
        { "both off", hostDefault },
        { "flush to zero on", hostDefault | flushToZero },
        { "denormals are zero on", hostDefault | denormalsAreZero },
        { "both on", hostDefault | flushToZero | denormalsAreZero },
        { "both off, rounding toward zero", hostDefault | roundTowardZero },
    };

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    for (const auto& c : cases)
    {
        // The test thread's own mode is restored after each block, so no case leaks into the next.
        const auto saved = _mm_getcsr();
        _mm_setcsr (c.hostMode);
        p().processBlock (buffer, midi);
        const auto after = _mm_getcsr();
        _mm_setcsr (saved);

        // During the block both subnormal flags must be set, on top of whatever else the host
        // chose, such as its rounding mode; after it the host's exact mode must be back.
        EXPECT_EQ (recorder.modeInsideBlock, c.hostMode | flushToZero | denormalsAreZero) << c.name;
        EXPECT_EQ (after, c.hostMode) << c.name;
    }

    // The recorder is a local object, so the fixture's play head has to be put back before the
    // recorder goes out of scope.
    p().setPlayHead (&playHead);
}
#endif
} // namespace vellix::test
