#include "engine/GeneratorStage.h"
#include "engine/NoiseGen.h"

#include "DspTestHelpers.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

using namespace vellix::test;

namespace
{
// Noise runs at the oscillators' rate, twice a 48 kHz host rate. Every test uses the
// same rate, since the first rate seen fixes the colour filters' second poles.
constexpr float noiseRate = 96000.0f;

/** Power spectral density averaged over many segments (Welch), one value per bin. */
std::vector<double> averagedPower (const std::vector<float>& x, int order)
{
    const auto segment = std::size_t (1) << order;
    std::vector<double> sum ((segment / 2) + 1, 0.0);
    std::size_t count = 0;

    for (std::size_t start = 0; start + segment <= x.size(); start += segment / 2, ++count)
    {
        const auto s = signal::magnitudeSpectrum (x.data() + start, segment, order);
        for (std::size_t i = 0; i < sum.size(); ++i)
            sum[i] += s[i] * s[i];
    }

    for (auto& v : sum)
        v /= double (count);
    return sum;
}

/** Mean level in dB of the averaged power over one octave around a centre frequency. */
double octaveLevelDb (const std::vector<double>& power, double rate, double centre)
{
    const double binHz = rate / double ((power.size() - 1) * 2);
    const auto lo = std::size_t (centre / std::sqrt (2.0) / binHz);
    const auto hi = std::size_t (centre * std::sqrt (2.0) / binHz);

    double sum = 0.0;
    for (auto i = lo; i <= hi; ++i)
        sum += power[i];
    return 10.0 * std::log10 (sum / double (hi - lo + 1));
}

/** Least-squares slope in dB per octave of the octave levels at the given centres. */
double slopePerOctave (const std::vector<double>& power, double rate, std::vector<double> centres)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto c : centres)
    {
        const double x = std::log2 (c), y = octaveLevelDb (power, rate, c);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double n = double (centres.size());
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

std::vector<float> renderNoise (GeneratorStage& core, std::size_t numSamples)
{
    std::vector<float> out (numSamples);
    for (std::size_t done = 0; done < numSamples; done += 128)
        core.render_noise (out.data() + done, long (std::min<std::size_t> (128, numSamples - done)));
    return out;
}
} // namespace

TEST (NoiseGen, RawValuesAreBuiltFromTheGeneratorsBits)
{
    NoiseGen noise;
    noise.set_sample_freq (noiseRate);

    std::vector<float> raw (100000);
    noise.process_block (raw.data(), long (raw.size()));

    EXPECT_EQ (raw[0], 0.5f); // seed 1: only the pattern's bits

    // The same generator computed independently with 64-bit arithmetic reduced to 32 bits.
    std::uint64_t seed = 1;
    double sum = 0.0;
    for (std::size_t i = 0; i < raw.size(); ++i)
    {
        const double magnitude = 0.5 + double ((seed >> 16) & 0x7f) / 256.0;
        const double expected = (seed & 0x80000000u) != 0 ? -magnitude : magnitude;
        ASSERT_EQ (double (raw[i]), expected) << "sample " << i;

        seed = (seed * 1234567u + 890123u) & 0xffffffffu;
        sum += raw[i];
    }

    EXPECT_NEAR (sum / double (raw.size()), 0.0, 0.01);

    std::vector<float> none { 3.0f };
    noise.process_block (none.data(), 0);
    EXPECT_EQ (none[0], 3.0f);
}

TEST (NoiseGen, RawNoiseIsWhite)
{
    NoiseGen noise;
    noise.set_sample_freq (noiseRate);

    std::vector<float> raw (std::size_t (1) << 21);
    noise.process_block (raw.data(), long (raw.size()));
    const auto power = averagedPower (raw, 12);

    double lo = 1000.0, hi = -1000.0;
    for (double centre = 100.0; centre < 33000.0; centre *= 2.0)
    {
        const auto level = octaveLevelDb (power, noiseRate, centre);
        lo = std::min (lo, level);
        hi = std::max (hi, level);
    }

    std::printf ("[ measured ] raw noise: octave levels 100 Hz .. 32 kHz within %.2f dB\n", hi - lo);
    EXPECT_LT (hi - lo, 0.5);
}

TEST (NoiseGen, ColourFiltersGiveAFlatAndAMinusThreeDecibelPerOctaveSlope)
{
    // The two-pole prototypes only approximate their target slopes. Over the measured
    // octaves the ideal prototype deviates by less than 0.3 dB/octave (flat: -0.2 between
    // 400 Hz and 3.2 kHz; falling: -3.0 between 707 Hz and 2.8 kHz), and averaging ~2000
    // spectra puts the estimate's own scatter well under 0.1 dB: hence +-0.5 dB/octave.
    GeneratorStage white, pink;
    for (auto* core : { &white, &pink })
        core->noiseGen.set_sample_freq (noiseRate);

    white.noiseFilter = &white.noiseGen.get_filter_b(); // NoiseType on: corners 200 Hz / 6 kHz
    pink.noiseFilter = &pink.noiseGen.get_filter_a(); // NoiseType off: corners 430 Hz / 4 kHz

    const std::size_t n = std::size_t (1) << 22;
    const auto whitePower = averagedPower (renderNoise (white, n), 12);
    const auto pinkPower = averagedPower (renderNoise (pink, n), 12);

    const auto whiteSlope = slopePerOctave (whitePower, noiseRate, { 400, 800, 1600, 3200 });
    const auto pinkSlope = slopePerOctave (pinkPower, noiseRate, { 707, 1414, 2828 });

    std::printf ("[ measured ] noise slopes: filter B %.2f dB/octave (400 Hz .. 3.2 kHz), filter A %.2f dB/octave (707 Hz .. 2.8 kHz)\n",
                 whiteSlope, pinkSlope);

    EXPECT_NEAR (whiteSlope, 0.0, 0.5);
    EXPECT_NEAR (pinkSlope, -3.0, 0.5);

    // Outside their bands both fall off: above the upper corners, and B also below 200 Hz.
    EXPECT_LT (octaveLevelDb (whitePower, noiseRate, 24000) - octaveLevelDb (whitePower, noiseRate, 1600), -9.0);
    EXPECT_LT (octaveLevelDb (whitePower, noiseRate, 50) - octaveLevelDb (whitePower, noiseRate, 1600), -6.0);
    EXPECT_LT (octaveLevelDb (pinkPower, noiseRate, 24000) - octaveLevelDb (pinkPower, noiseRate, 2828), -15.0);
}

TEST (NoiseGen, EveryVoiceStartsFromTheSameSeedAndClearedFiltersStartAgain)
{
    GeneratorStage a, b;
    for (auto* core : { &a, &b })
        core->noiseGen.set_sample_freq (noiseRate);

    const auto first = renderNoise (a, 1000);
    const auto second = renderNoise (b, 1000);
    EXPECT_EQ (first, second); // every voice starts from seed 1

    // Cleared filter states make the same raw input give the same coloured output again.
    NoiseGen fresh, used;
    fresh.set_sample_freq (noiseRate);
    used.set_sample_freq (noiseRate);

    std::vector<float> x (512, 0.25f), y (512, 0.25f), z (512, 0.25f);
    used.get_filter_a().process_block (x.data(), 512);
    used.clear_filters();
    used.get_filter_a().process_block (y.data(), 512);
    fresh.get_filter_a().process_block (z.data(), 512);
    EXPECT_EQ (y, z);
}

TEST (NoiseGen, SkippingContinuesTheSequenceWhereProducingItWouldHave)
{
    NoiseGen produced, skipped;
    std::vector<float> a (70000), b (70000);

    // Lengths from one sample to beyond a whole block, in odd steps.
    for (const long n : { 1L, 2L, 3L, 255L, 8192L, 65537L })
    {
        produced.process_block (a.data(), n);
        skipped.skip (n);
        produced.process_block (a.data(), 16);
        skipped.process_block (b.data(), 16);

        for (size_t i = 0; i < 16; ++i)
            ASSERT_EQ (b[i], a[i]) << "after skipping " << n << ", sample " << i;
    }
}
