#include "EffectsTestSupport.h"

#include "engine/DistortionCore.h"
#include "engine/DistortionOversampler.h"
#include "engine/ZD_Arctan.h"
#include "support/AllocationCounter.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

namespace
{
using namespace vellix::test::effects;
namespace sig = vellix::test::signal;

juce::AudioBuffer<float> sineBuffer (double hz, float amplitude, int samples, int channels = 2)
{
    const auto input = sig::sine (hz, sampleRate, (size_t) samples, amplitude);
    auto buffer = makeBuffer (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        buffer.copyFrom (ch, 0, input.data(), samples);

    return buffer;
}

void runOn (DistortionCore& core, juce::AudioBuffer<float>& buffer, int blockSize = subBlock)
{
    processInSubBlocks (buffer, blockSize, [&] (auto& b, int start, int n)
                        { core.process (b, start, n, true); });
}

/** A sine through a freshly prepared distortion at the given gain and tone; returns the
    last 2^15 samples of the left channel, well past the drive ramp and filter settling. */
std::vector<float> distortedSine (double hz, float amplitude, float gain, float tone)
{
    DistortionCore core;
    core.prepare (sampleRate);
    core.setGain (gain);
    core.setTone (tone);

    const int samples = 1 << 16;
    auto buffer = sineBuffer (hz, amplitude, samples);
    runOn (core, buffer);
    return channelCopy (buffer, 0, samples - (1 << 15));
}

//==============================================================================
TEST (ArctanShaper, AntiAliasedOutputHasTheOddHarmonicsOfTheCurve)
{
    // At four times 48 kHz a 1 kHz sine is slow enough for the antiderivative method to
    // reproduce the static curve's Fourier series.
    const double rate = 4.0 * sampleRate, hz = 1000.0;
    const int n = 1 << 15;

    for (const double amplitude : { 0.3, 1.0, 4.0 })
    {
        ZD_Arctan shaper;
        std::vector<float> out ((size_t) n);

        for (int i = 0; i < n; ++i)
            out[(size_t) i] = (float) shaper.processSample (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));

        // Reference: sine coefficients of 2/pi atan(1.8 x) driven by the same sine.
        auto curveHarmonic = [amplitude] (int k)
        {
            const int points = 1 << 14;
            double sum = 0.0;

            for (int i = 0; i < points; ++i)
            {
                const auto theta = 2.0 * juce::MathConstants<double>::pi * i / points;
                sum += 2.0 / juce::MathConstants<double>::pi * std::atan (1.8 * amplitude * std::sin (theta)) * std::sin (k * theta);
            }

            return std::abs (2.0 * sum / points);
        };

        const auto spectrum = sig::magnitudeSpectrum (out.data(), out.size(), 15);

        for (const int k : { 1, 3, 5, 7 })
        {
            const auto expected = sig::toDecibels (curveHarmonic (k));
            EXPECT_NEAR (sig::toDecibels (sig::magnitudeAt (spectrum, rate, k * hz)), expected, 0.2)
                << "amplitude " << amplitude << ", harmonic " << k;
        }

        for (const int k : { 2, 4, 6 })
            EXPECT_LT (sig::toDecibels (sig::magnitudeAt (spectrum, rate, k * hz)), sig::toDecibels (curveHarmonic (1)) - 100.0)
                << "even harmonic " << k << " at amplitude " << amplitude;
    }
}

TEST (ArctanShaper, SecondAntiderivativeIntegratesTheFirst)
{
    ZD_Arctan shaper;
    const double h = 1.0e-4;

    for (const double x : { -3.0, -0.5, 0.0, 0.2, 1.0, 5.0 })
        EXPECT_NEAR ((shaper.func_AD2 (x + h) - shaper.func_AD2 (x - h)) / (2.0 * h), shaper.func_AD1 (x), 1.0e-3) << x;
}

TEST (ArctanShaper, CurveAndAntiderivativeMatchTheLibraryFunctionsToTheLastDigits)
{
    // The antiderivative's differences are divided by input steps down to 1e-5: its own
    // error must stay near double precision across the range the drive reaches.
    ZD_Arctan shaper;

    for (double x = -200.0; x <= 200.0; x += 0.0137)
    {
        const auto curve = std::atan (1.8 * x) * 0.6366197723675814;
        const auto antiderivative = (x * std::atan (1.8 * x) - 0.277776 * std::log (1.0 + 3.24 * x * x)) * 0.6366197723675814;
        ASSERT_NEAR (shaper.func (x), curve, 4.0e-16 * std::max (1.0, std::abs (curve))) << x;
        ASSERT_NEAR (shaper.func_AD1 (x), antiderivative, 1.0e-15 * std::max (1.0, std::abs (x))) << x;
    }
}

/** How far a run's output for a close step may lie from the curve at the midpoint of its
    two inputs: a few units in the last place of the curve's larger value at either input. */
double closeStepTolerance (const ZD_Arctan& shaper, double x, double before)
{
    return 4.0 * std::numeric_limits<double>::epsilon() * std::max (std::abs (shaper.func (x)), std::abs (shaper.func (before)))
        + std::numeric_limits<double>::denorm_min();
}

TEST (ArctanShaper, AStepTooCloseForTheQuotientGivesTheCurveAtTheMidpoint)
{
    // Each pair alternates as a run (before, x, before, x, ...), so that every step after the
    // first is close, in both directions, at every lane of a group and in the one-by-one rest.
    struct Pair
    {
        const char* what;
        double before, x;
    };

    std::vector<Pair> pairs {
        { "equal", 0.3, 0.3 },
        { "equal at zero", 0.0, 0.0 },
        { "equal and heavy", -2.0, -2.0 },
        { "across zero", -4.0e-6, 4.0e-6 },
        { "across zero, just under the tolerance", -4.99e-6, 4.99e-6 },
        { "across zero, tiny", -1.0e-300, 1.0e-300 },
        { "denormal", 1.0e-310, 3.0e-310 },
        { "zero and the smallest denormal", 0.0, std::numeric_limits<double>::denorm_min() },
        { "denormals across zero", -2.0e-320, 5.0e-321 },
        { "large", 1.0e6, 1.0e6 + 5.0e-6 },
        { "very large, negative", -3.0e8, -3.0e8 + 4.0e-6 },
    };

    // Nearly equal at several scales and gaps, both signs, and across each edge where the
    // arc tangent or the logarithm changes form: slope x at 0.64, where 1 + (slope x)^2
    // reaches sqrt (2), at 0.66 and at tan (3 pi / 8).
    for (const double scale : { 1.0e-3, 0.05, 0.2, 0.35, 0.5, 2.0, 50.0, 1.0e4 })
        for (const double gap : { 9.9e-6, 1.0e-6, 1.0e-9, 1.0e-12 })
            for (const double sign : { 1.0, -1.0 })
                pairs.push_back ({ "nearly equal", sign * scale, sign * (scale + gap) });

    for (const double slopeTimesX : { 0.64, 0.6435942529055827, 0.66, 2.414213562373095 })
        for (const double sign : { 1.0, -1.0 })
            pairs.push_back ({ "across an edge of the curve's forms", sign * (slopeTimesX / 1.8 - 3.0e-6), sign * (slopeTimesX / 1.8 + 3.0e-6) });

    for (const auto& pair : pairs)
    {
        const int n = 11;
        std::vector<double> input ((size_t) n), output ((size_t) n);

        for (size_t i = 0; i < input.size(); ++i)
            input[i] = i % 2 == 0 ? pair.before : pair.x;

        // A group's lanes and the rest after them, and every step one by one.
        ZD_Arctan inRun, oneByOne;
        inRun.processBlock (input.data(), output.data(), n);

        for (size_t i = 0; i < input.size(); ++i)
        {
            double single = 0.0;
            oneByOne.processBlock (input.data() + i, &single, 1);
            ASSERT_EQ (single, output[i]) << pair.what << " " << pair.before << ", " << pair.x << ", sample " << i;

            if (i > 0)
            {
                ASSERT_NEAR (output[i], inRun.func (0.5 * (input[i] + input[i - 1])), closeStepTolerance (inRun, input[i], input[i - 1]))
                    << pair.what << " " << pair.before << ", " << pair.x << ", sample " << i;
            }
        }
    }
}

TEST (ArctanShaper, ARunEqualsItsSamplesOneByOne)
{
    // Runs of every length up to past the vector width and the chunk. The inputs include
    // steps below the tolerance, where the curve at the midpoint takes over, and stretches
    // of light drive, where whole groups stay below the arc tangent's middle range, mixed
    // with heavy inputs at every position of a group.
    const auto wide = [] (juce::Random& random)
    { return (random.nextDouble() * 2.0 - 1.0) * 20.0; };
    const auto light = [] (juce::Random& random)
    { return (random.nextDouble() * 2.0 - 1.0) * 0.36; };

    // Runs of close inputs of every length up to past three groups, starting at every place
    // in a group and ending at every place in a group or a run, after one to three far inputs
    // (light or wide by turns). The close runs' inputs need no antiderivative of their own
    // except the last, which the next quotient takes.
    const auto closeRuns = [&]
    {
        juce::Random random (5);
        std::vector<double> v;

        for (int length = 1, gap = 1, run = 0; v.size() < 3000; length = length % 13 + 1, gap = gap % 3 + 1, ++run)
        {
            for (int i = 0; i < gap; ++i)
                v.push_back (run % 2 == 0 ? light (random) : wide (random));

            for (int i = 0; i < length; ++i)
                v.push_back (v.back() + 1.0e-6);
        }

        return v;
    }();

    const std::vector<std::pair<const char*, std::function<double (size_t, juce::Random&)>>> inputs {
        { "close runs of every length", [&] (size_t i, juce::Random&)
          { return closeRuns[i]; } },
        { "close all along", [&] (size_t i, juce::Random&)
          { return -0.7 + 3.0e-6 * (double) i; } },
        { "wide with close steps", [&] (size_t i, juce::Random& r)
          { return i % 7 < 3 ? 0.3 + 1.0e-6 * (double) (i % 7) : wide (r); } },
        { "light", [&] (size_t, juce::Random& r)
          { return light (r); } },
        { "light with close steps", [&] (size_t i, juce::Random& r)
          { return i % 5 < 2 ? -0.2 - 1.0e-6 * (double) (i % 5) : light (r); } },
        { "light with a heavy input now and then", [&] (size_t i, juce::Random& r)
          { return i % 11 == 0 ? wide (r) : light (r); } },
        { "around the middle range's edge", [&] (size_t, juce::Random& r)
          { return (0.66 + (r.nextDouble() - 0.5) * 1.0e-3) / 1.8 * (r.nextBool() ? 1.0 : -1.0); } },
    };

    for (const auto& [name, inputAt] : inputs)
    {
        ZD_Arctan perSample, inRuns;
        juce::Random random (3);
        std::vector<double> input (3000), output (3000);

        for (size_t i = 0; i < input.size(); ++i)
            input[i] = inputAt (i, random);

        for (size_t start = 0, length = 1; start < input.size(); start += length, length = length % 300 + 1)
        {
            length = std::min (length, input.size() - start);
            inRuns.processBlock (input.data() + start, output.data() + start, (int) length);
        }

        // Steps too close for the quotient take the curve at their midpoint by another form,
        // equal to the one-by-one form's within rounding; every other step exactly as it.
        for (size_t i = 0; i < input.size(); ++i)
        {
            const auto before = i == 0 ? 0.0 : input[i - 1];
            const auto expected = perSample.processSample (input[i]);

            if (std::abs (input[i] - before) < 1.0e-5)
            {
                ASSERT_NEAR (output[i], expected, closeStepTolerance (perSample, input[i], before)) << name << ", sample " << i;
            }
            else
            {
                ASSERT_EQ (output[i], expected) << name << ", sample " << i;
            }
        }

        // Runs of any length give the same results as runs of one.
        ZD_Arctan oneByOne;

        for (size_t i = 0; i < input.size(); ++i)
        {
            double single = 0.0;
            oneByOne.processBlock (input.data() + i, &single, 1);
            ASSERT_EQ (output[i], single) << name << ", sample " << i;
        }
    }
}

//==============================================================================
TEST (DistortionOversampler, ARunThroughTheFilterEqualsItsSamplesOneByOne)
{
    // Two channels at different rates, each noise then a long silence that takes the states
    // through the flush of tiny values.
    std::array<DistortionOversampler::Filter, 2> perSample, inRuns, inPairs;
    const double rates[] = { 48000.0, 44100.0 };
    std::array<std::vector<float>, 2> input;
    juce::Random random (7);

    for (size_t c = 0; c < 2; ++c)
    {
        for (auto* filter : { &perSample[c], &inRuns[c], &inPairs[c] })
            filter->setCoefficients (4, rates[c]);

        input[c].assign (4000, 0.0f);

        for (size_t i = 0; i < 1000; ++i)
            input[c][i] = random.nextFloat() * 2.0f - 1.0f;
    }

    auto runs = input, pairs = input;

    // Runs of uneven lengths, an empty one included, carry the state across exactly.
    for (size_t start = 0, length = 0; start < input[0].size(); start += length, length = (length * 7 + 3) % 97)
    {
        length = std::min (length, input[0].size() - start);

        for (size_t c = 0; c < 2; ++c)
            inRuns[c].processBlock (runs[c].data() + start, (int) length);

        DistortionOversampler::Filter::processBlockPair (inPairs[0], pairs[0].data() + start, inPairs[1], pairs[1].data() + start, (int) length);
    }

    for (size_t c = 0; c < 2; ++c)
    {
        SCOPED_TRACE (c);

        for (size_t i = 0; i < input[c].size(); ++i)
        {
            // A run flushes tiny states at its end rather than after every sample: the
            // forms may differ only below the flush level.
            const auto expected = perSample[c].processSample (input[c][i]);
            ASSERT_NEAR (runs[c][i], expected, 1.0e-6f * std::abs (expected) + 1.0e-18f) << i;
            ASSERT_EQ (pairs[c][i], runs[c][i]) << i;
        }

        EXPECT_EQ (inPairs[c].lowPass, inRuns[c].lowPass);
        EXPECT_EQ (inPairs[c].bandPass, inRuns[c].bandPass);

        for (size_t s = 0; s < inRuns[c].lowPass.size(); ++s)
        {
            EXPECT_NEAR (inRuns[c].lowPass[s], perSample[c].lowPass[s], 1.0e-18f);
            EXPECT_NEAR (inRuns[c].bandPass[s], perSample[c].bandPass[s], 1.0e-18f);
        }
    }

    EXPECT_EQ (perSample[0].lowPass[3], 0.0f) << "the silence reached the flush";
}

TEST (DistortionOversampler, FourTimesUpAndDownMatchTheFilterRunSampleBySample)
{
    // At a factor of four the oversampler steps a host sample at a time; its results must
    // stay those of the filter's own steps up to float rounding, across runs of any length,
    // for a stereo pair and a lone channel alike, and bring silence to the flush.
    const double rates[] = { 48000.0, 44100.0 };
    const int numInput = 3000;
    std::vector<float> input ((size_t) numInput, 0.0f);
    juce::Random random (11);

    for (size_t i = 0; i < 1000; ++i)
        input[i] = random.nextFloat() * 2.0f - 1.0f;

    for (const auto rate : rates)
    {
        SCOPED_TRACE (rate);
        std::array<DistortionOversampler, 2> pair;
        DistortionOversampler mono;
        DistortionOversampler::Filter upReference, downReference;

        for (auto* oversampler : { &pair[0], &pair[1], &mono })
            oversampler->prepare (4, rate);

        upReference.setCoefficients (4, rate);
        downReference.setCoefficients (4, rate);

        // The reference: zero-stuffing with gain 4 through the filter, and the filter with
        // every fourth output kept.
        std::vector<float> upExpected ((size_t) numInput * 4), downExpected ((size_t) numInput);

        for (size_t i = 0; i < upExpected.size(); ++i)
            upExpected[i] = upReference.processSample (i % 4 == 0 ? 4.0f * input[i / 4] : 0.0f);

        for (size_t i = 0; i < upExpected.size(); ++i)
        {
            const auto y = downReference.processSample (upExpected[i]);

            if (i % 4 == 0)
                downExpected[i / 4] = y;
        }

        // The second channel carries the input negated: each lane must keep to its own.
        std::vector<float> negated (input.size());
        std::transform (input.begin(), input.end(), negated.begin(), [] (float x)
                        { return -x; });
        std::array<std::vector<float>, 2> up { std::vector<float> (upExpected.size()), std::vector<float> (upExpected.size()) };
        std::array<std::vector<float>, 2> down { std::vector<float> (input.size()), std::vector<float> (input.size()) };
        std::vector<float> monoUp (upExpected.size()), monoDown (input.size()), scratch (upExpected.size());

        for (int start = 0, length = 1; start < numInput; start += length, length = length % 70 + 1)
        {
            length = std::min (length, numInput - start);
            const auto s = (size_t) start;
            DistortionOversampler::upsamplePair (pair, { input.data() + s, negated.data() + s }, length, { up[0].data() + 4 * s, up[1].data() + 4 * s });
            mono.upsample (input.data() + s, length, monoUp.data() + 4 * s);

            // Downsampling overwrites its input: it gets copies of the expected upsampled signal.
            std::array<std::vector<float>, 2> oversampled;

            for (size_t c = 0; c < 2; ++c)
            {
                oversampled[c].assign (upExpected.begin() + (long) (4 * s), upExpected.begin() + (long) (4 * (s + (size_t) length)));

                if (c == 1)
                    for (auto& x : oversampled[c])
                        x = -x;
            }

            DistortionOversampler::downsamplePair (pair, { oversampled[0].data(), oversampled[1].data() }, 4 * length, { down[0].data() + s, down[1].data() + s });
            std::copy (upExpected.begin() + (long) (4 * s), upExpected.begin() + (long) (4 * (s + (size_t) length)), scratch.begin());
            mono.downsample (scratch.data(), 4 * length, monoDown.data() + s);
        }

        const auto check = [] (const std::vector<float>& actual, const std::vector<float>& expected, float sign, const char* what)
        {
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_NEAR (actual[i], sign * expected[i], 2.0e-6f + 2.0e-5f * std::abs (expected[i])) << what << " at " << i;
        };

        check (up[0], upExpected, 1.0f, "up, first channel");
        check (up[1], upExpected, -1.0f, "up, second channel");
        check (down[0], downExpected, 1.0f, "down, first channel");
        check (down[1], downExpected, -1.0f, "down, second channel");
        EXPECT_EQ (monoUp, up[0]);
        EXPECT_EQ (monoDown, down[0]);

        for (const auto* oversampler : { &pair[0], &pair[1], &mono })
        {
            EXPECT_EQ (oversampler->up.lowPass, upReference.lowPass) << "the silence reached the flush";
            EXPECT_EQ (oversampler->down.bandPass, downReference.bandPass) << "the silence reached the flush";
        }
    }
}

TEST (DistortionCore, SineGainsOddHarmonicsThatGrowWithDrive)
{
    const double hz = 1000.0;
    double previousThird = -1000.0, previousFifth = -1000.0;

    for (const float gain : { 0.0f, 0.25f, 1.0f })
    {
        const auto out = distortedSine (hz, 0.5f, gain, 1.0f);
        const auto spectrum = sig::magnitudeSpectrum (out.data(), out.size(), 15);
        const auto relativeDb = [&] (int k)
        {
            return sig::toDecibels (sig::magnitudeAt (spectrum, sampleRate, k * hz))
                - sig::toDecibels (sig::magnitudeAt (spectrum, sampleRate, hz));
        };

        EXPECT_GT (relativeDb (3), previousThird + 1.0) << "more drive, stronger 3rd harmonic: gain " << gain;
        EXPECT_GT (relativeDb (5), previousFifth + 1.0) << "more drive, stronger 5th harmonic: gain " << gain;
        previousThird = relativeDb (3);
        previousFifth = relativeDb (5);

        // The curve is odd-symmetric: no even harmonics.
        for (const int k : { 2, 4 })
            EXPECT_LT (relativeDb (k), -90.0) << "gain " << gain << ", harmonic " << k;
    }

    // Full drive (measured: 3rd at -10.9 dB, 5th at -24.6 dB, 7th at -36 dB).
    EXPECT_GT (previousThird, -15.0);
    EXPECT_GT (previousFifth, -30.0);
}

TEST (DistortionCore, AliasesOfAFiveKilohertzSineAtFullDriveStayFarDown)
{
    // Measured: 51.6 dB at tone 1 and 51.3 dB at tone 0. The limit is the oversampler's
    // filter (four two-pole sections at 17.5 kHz): the first image of 5 kHz, at 43 kHz,
    // reaches the shaper only 56 dB down and intermodulates into 3 kHz.
    for (const float tone : { 0.0f, 1.0f })
    {
        const auto out = distortedSine (5000.0, 1.0f, 1.0f, tone);
        const auto spectrum = sig::magnitudeSpectrum (out.data(), out.size(), 15);
        const auto fundamental = sig::magnitudeAt (spectrum, sampleRate, 5000.0);
        const auto worstAlias = std::max (sig::peakMagnitude (spectrum, sampleRate, 20.0, 4850.0),
                                          sig::peakMagnitude (spectrum, sampleRate, 5150.0, 10000.0));
        const auto rejection = sig::toDecibels (fundamental) - sig::toDecibels (worstAlias);

        EXPECT_GT (rejection, 51.0) << "tone " << tone;
        std::printf ("[ figure   ] tone %.0f: strongest alias below 10 kHz is %.1f dB under the 5 kHz fundamental\n", tone, rejection);
    }
}

TEST (DistortionCore, BrighterToneRaisesTheSpectralCentroid)
{
    double previous = 0.0;

    for (const float tone : { 0.0f, 0.5f, 1.0f })
    {
        const auto out = distortedSine (440.0, 0.5f, 1.0f, tone);
        const auto centroid = sig::spectralCentroid (sig::magnitudeSpectrum (out.data(), out.size(), 15), sampleRate);
        EXPECT_GT (centroid, previous * 1.02) << "tone " << tone;
        previous = centroid;
    }
}

//==============================================================================
TEST (DistortionCore, PassesTheBufferUnchangedWhenOffOrSilent)
{
    struct Case
    {
        const char* name;
        bool on;
        float amplitude;
        bool markedClear;
    };

    for (const auto& c : { Case { "off", false, 0.5f, false },
                           Case { "below the silence threshold", true, 2.0e-6f, false },
                           Case { "marked clear", true, 0.0f, true } })
    {
        DistortionCore core;
        core.prepare (sampleRate);
        core.setGain (1.0f);

        auto buffer = c.markedClear ? makeBuffer (2, 256) : sineBuffer (700.0, c.amplitude, 256);
        const auto before = channelCopy (buffer, 0);

        processInSubBlocks (buffer, subBlock, [&] (auto& b, int start, int n)
                            { core.process (b, start, n, c.on); });

        EXPECT_EQ (channelCopy (buffer, 0), before) << c.name;
        EXPECT_EQ (buffer.hasBeenCleared(), c.markedClear) << c.name;
    }
}

TEST (DistortionCore, ProcessesSubBlocksWhoseChannelsTogetherPassTheSilenceThreshold)
{
    // Each channel's level (and each sample) alone stays below the threshold; the two
    // channels' levels summed pass it, so the sub-blocks are shaped.
    struct Case
    {
        const char* name;
        float amplitude;
        int channels;
        bool shaped;
    };

    for (const auto& c : { Case { "both channels", 1.0e-5f, 2, true }, Case { "one channel", 1.0e-5f, 1, false } })
    {
        DistortionCore core;
        core.prepare (sampleRate);
        core.setGain (1.0f);

        auto buffer = sineBuffer (700.0, c.amplitude, 256, c.channels);
        const auto before = channelCopy (buffer, 0);

        processInSubBlocks (buffer, subBlock, [&] (auto& b, int start, int n)
                            { core.process (b, start, n, true); });

        EXPECT_EQ (channelCopy (buffer, 0) != before, c.shaped) << c.name;
    }
}

TEST (DistortionCore, SilentSubBlocksDoNotAdvanceAnyState)
{
    auto render = [] (bool withSilenceBetween)
    {
        DistortionCore core;
        core.prepare (sampleRate);
        core.setGain (0.7f);

        auto first = sineBuffer (300.0, 0.5f, 512);
        runOn (core, first);

        if (withSilenceBetween)
        {
            auto silence = makeBuffer (2, 512);
            silence.setNotClear();
            runOn (core, silence);
            EXPECT_EQ (sig::peak (silence.getReadPointer (0), 512), 0.0);
        }

        auto second = sineBuffer (300.0, 0.5f, 512);
        runOn (core, second);
        return channelCopy (second, 0);
    };

    EXPECT_EQ (render (true), render (false));
}

TEST (DistortionCore, SwitchingOnFadesTheFirstSamplesInFromZero)
{
    DistortionCore core;
    core.prepare (sampleRate);
    core.setGain (1.0f);

    auto warmUp = sineBuffer (1000.0, 0.5f, 256);
    processInSubBlocks (warmUp, subBlock, [&] (auto& b, int start, int n)
                        { core.process (b, start, n, false); });

    auto buffer = makeBuffer (1, 64);

    for (int i = 0; i < 64; ++i)
        buffer.getWritePointer (0)[i] = 0.5f;

    core.process (buffer, 0, 64, true);
    const auto* out = buffer.getReadPointer (0);

    EXPECT_EQ (out[0], 0.0f);

    // Within the 32-sample fade every sample is at most k/32 of what the stage settles to.
    const auto settled = std::abs (out[63]);
    ASSERT_GT (settled, 0.01f);

    for (int k = 1; k < 32; ++k)
        EXPECT_LE (std::abs (out[k]), settled * 1.5f * (float) k / 32.0f + 1.0e-6f) << k;
}

TEST (DistortionCore, LongSubBlocksMatchSixtyFourSampleOnes)
{
    // The per-pass drive array holds 64 host samples; longer runs are cut into passes of
    // that size, so the result is identical to 64-sample sub-blocks.
    auto render = [] (int blockSize)
    {
        DistortionCore core;
        core.prepare (sampleRate);
        core.setGain (0.8f);
        core.setTone (0.4f);

        auto buffer = sineBuffer (523.0, 0.6f, 4096);
        runOn (core, buffer, blockSize);
        return channelCopy (buffer, 1);
    };

    const auto reference = render (64);
    EXPECT_EQ (render (256), reference);
    EXPECT_EQ (render (4096), reference);
}

TEST (DistortionCore, MonoBufferMatchesTheLeftChannelOfStereo)
{
    auto render = [] (int channels)
    {
        DistortionCore core;
        core.prepare (sampleRate);
        core.setGain (0.5f);

        auto buffer = sineBuffer (800.0, 0.5f, 1024, channels);
        runOn (core, buffer);
        return channelCopy (buffer, 0);
    };

    EXPECT_EQ (render (1), render (2));
}

TEST (DistortionCore, ProcessingAllocatesNothing)
{
    DistortionCore core;
    core.prepare (sampleRate);
    auto buffer = sineBuffer (440.0, 0.5f, 2048);

    vellix::test::ScopedAllocationCheck check;

    for (int start = 0; start < buffer.getNumSamples(); start += subBlock)
    {
        core.setGain ((float) start / 2048.0f);
        core.setTone (1.0f - (float) start / 2048.0f);
        core.process (buffer, start, subBlock, (start / 512) % 2 == 0);
    }

    core.process (buffer, 0, 200, true);

    EXPECT_EQ (check.allocations(), 0u);
    EXPECT_EQ (check.deallocations(), 0u);
}
} // namespace
