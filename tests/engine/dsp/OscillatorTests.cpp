/*
 * Tests for the voice oscillators: the shared band-limited saw wavetable, saw and sub-oscillator
 * pitch, table-level choice, pulse width and its deferred updates, aliasing after the 2x
 * decimator, and bit-exact agreement between skipping, wave-only and wide reads and the one-sample
 * path. Each test builds a GeneratorStage, sets its rate with dsptest::setOscillatorRate, sets
 * notePitch and then calls compute_and_update_vco_1_final_pitch before rendering. A test that
 * needs a pulse width calls update_pulse_width before each render, as the voice does per
 * sub-block. The helpers measure rendered signals by zero crossings, duty cycle and an exact table
 * DFT.
 */
#include "engine/Downsampler2x.h"
#include "engine/GeneratorStage.h"
#include "engine/PolyphaseIir2Designer.h"

#include "DspTestHelpers.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

using namespace vellix::test;
using dsptest::hzForPitch;
using dsptest::pitchForHz;
using Data = GeneratorStage::Oscillator::Data;

namespace
{
constexpr float oscillatorRate = 96000.0f; // twice a 48 kHz host rate
// Must stay a power of two: spectrumOf reduces k*n modulo the table with a mask of tableSize - 1.
constexpr int tableSize = 4096;

// Counts each step from a non-negative to a negative sample once, so a clean pulse gives one count
// per cycle and any extra edge inside a cycle raises the count.
std::size_t countFallingCrossings (const std::vector<float>& x)
{
    std::size_t n = 0;
    for (std::size_t i = 1; i < x.size(); ++i)
        n += (x[i - 1] >= 0.0f && x[i] < 0.0f) ? 1 : 0;
    return n;
}

// Fraction of each cycle that the pulse spends below zero, over whole cycles only.
double lowFraction (const std::vector<float>& pulse)
{
    // Positions of every falling edge; measuring only between the first and the last keeps the
    // partial cycles at both ends out of the ratio.
    std::vector<std::size_t> falls;
    for (std::size_t i = 1; i < pulse.size(); ++i)
        if (pulse[i - 1] >= 0.0f && pulse[i] < 0.0f)
            falls.push_back (i);

    // With fewer than two edges there is no whole cycle, and -1 can never match an expected width.
    if (falls.size() < 2)
        return -1.0;

    std::size_t low = 0;
    for (auto i = falls.front(); i < falls.back(); ++i)
        low += pulse[i] < 0.0f ? 1 : 0;

    // Example: falls at 10 and 210 with 100 negative samples between them give 100 / 200 = 0.5.
    return double (low) / double (falls.back() - falls.front());
}

// Renders VCO 1's pulse the way the voice does: the width is offered at every sub-block.
std::vector<float> renderPulseInSubBlocks (GeneratorStage& core, std::size_t numSamples, std::size_t subBlock = 128)
{
    std::vector<float> out;
    out.reserve (numSamples);

    // The last sub-block may be shorter; two seconds at 96 kHz (192000 samples) is exactly 1500
    // blocks of 128.
    while (out.size() < numSamples)
    {
        // The width is offered before each block, not once, so any deferral in it is exercised
        // across block boundaries.
        core.update_pulse_width();
        const auto r = dsptest::render (core.vco1, std::min (subBlock, numSamples - out.size()));
        out.insert (out.end(), r.pulse.begin(), r.pulse.end());
    }

    return out;
}

struct TableSpectrum
{
    std::vector<double> re, im;
};

// Exact DFT of a 4096-sample table at bins 0 .. maxBin.
TableSpectrum spectrumOf (const short* table, int maxBin)
{
    // Built once on first use and shared by every later call; it holds one period of cosine and
    // sine at 4096 points.
    static const auto cosSin = []
    {
        std::vector<std::pair<double, double>> t (tableSize);
        for (int i = 0; i < tableSize; ++i)
            t[(size_t) i] = { std::cos (2.0 * dsptest::pi * i / tableSize), std::sin (2.0 * dsptest::pi * i / tableSize) };
        return t;
    }();

    TableSpectrum s { std::vector<double> ((size_t) maxBin + 1), std::vector<double> ((size_t) maxBin + 1) };
    for (int k = 0; k <= maxBin; ++k)
    {
        double re = 0.0, im = 0.0;
        for (int n = 0; n < tableSize; ++n)
        {
            // (k * n) & 4095 is k * n modulo 4096, and cosine and sine repeat with that period, so
            // the lookup is exact; k * n peaks near 8.4 million, well within int.
            const auto& cs = cosSin[(size_t) ((k * n) & (tableSize - 1))];
            re += table[n] * cs.first;
            // Subtracting the sine gives the usual e^(-i...) sign of a forward DFT.
            im -= table[n] * cs.second;
        }
        s.re[(size_t) k] = re;
        s.im[(size_t) k] = im;
    }
    return s;
}
} // namespace

TEST (SawWavetable, NaiveRampAndGuardSamplesAreLaidOutAsRead)
{
    const short* all = GeneratorStage::init_and_use_saw_wavetable();
    // Index 12 is the naive ramp with no band limiting.
    const short* naive = all + Data::_table_index[12];

    // The ramp rises by 8 per sample from -16384; its step back falls at position 4032.
    EXPECT_EQ (naive[4032], -16384);
    // 4031 is 4095 steps after the reset: -16384 + 8 * 4095 = 16376, the ramp's peak.
    EXPECT_EQ (naive[4031], 16376);
    // Position 0 is 64 steps after the reset at 4032 (positions 4032..4095 wrap to 0), so -16384 +
    // 8 * 64 = -15872.
    EXPECT_EQ (naive[0], -16384 + 8 * 64);
    for (int i = 1; i < tableSize; ++i)
    {
        if (i != 4032)
        {
            ASSERT_EQ (naive[i] - naive[i - 1], 8) << "position " << i;
        }
    }

    // All 13 levels carry guard copies: the last sample before position 0 and the first two after
    // position 4095.
    for (int k = 0; k <= 12; ++k)
    {
        const short* t = all + Data::_table_index[(size_t) k];
        EXPECT_EQ (t[-1], t[tableSize - 1]) << "level " << k;
        EXPECT_EQ (t[tableSize], t[0]) << "level " << k;
        EXPECT_EQ (t[tableSize + 1], t[1]) << "level " << k;
    }
}

TEST (SawWavetable, EachLevelKeepsTheRampsHarmonicsUpToItsLimitOnly)
{
    const short* all = GeneratorStage::init_and_use_saw_wavetable();
    const auto naive = spectrumOf (all + Data::_table_index[12], tableSize / 2);
    // Every error is taken relative to the naive ramp's fundamental magnitude.
    const double fundamental = std::hypot (naive.re[1], naive.im[1]);

    for (int level = 1; level <= 11; ++level)
    {
        SCOPED_TRACE (testing::Message() << "level " << level);
        // Level L keeps harmonics up to 2^(L-1): level 1 keeps only the fundamental, level 11
        // keeps up to harmonic 1024.
        const int top = 1 << (level - 1);
        const auto s = spectrumOf (all + Data::_table_index[(size_t) level], tableSize / 2);

        double keptError = 0.0, removed = 0.0;
        // Harmonics strictly below the limit are compared as complex values against the naive
        // ramp.
        for (int k = 1; k < top; ++k)
            keptError = std::max (keptError, std::hypot (s.re[(size_t) k] - naive.re[(size_t) k], s.im[(size_t) k] - naive.im[(size_t) k]));

        // Everything from the harmonic above the limit up to bin 2048 counts as removed; only the
        // largest matters.
        for (int k = top + 1; k <= tableSize / 2; ++k)
            removed = std::max (removed, std::hypot (s.re[(size_t) k], s.im[(size_t) k]));

        // Below the limit the ramp's harmonics are unchanged; the top one keeps only its
        // cosine part; everything above is gone down to the 16-bit truncation floor.
        EXPECT_LT (keptError / fundamental, 1.0e-3);
        EXPECT_NEAR (s.re[(size_t) top] / fundamental, naive.re[(size_t) top] / fundamental, 1.0e-3);
        EXPECT_LT (std::abs (s.im[(size_t) top]) / fundamental, 1.0e-3);
        EXPECT_LT (signal::toDecibels (removed / fundamental), -80.0);
    }
}

TEST (SawOscillator, SawAndSubOscillatorLandOnTheirPitches)
{
    for (const double hz : { 55.0, 440.0, 2500.0, 10000.0 })
    {
        SCOPED_TRACE (testing::Message() << hz << " Hz");

        GeneratorStage core;
        dsptest::setOscillatorRate (core, oscillatorRate);
        core.notePitch = pitchForHz (hz);
        core.compute_and_update_vco_1_final_pitch();
        core.compute_and_update_vco_3_final_pitch();

        // Two seconds of samples, long enough for the zero-crossing estimate even at 55 Hz and its
        // sub at about 27.5 Hz.
        const auto n = std::size_t (2 * oscillatorRate);
        const auto vco = dsptest::render (core.vco1, n);
        const auto sub = dsptest::render (core.sub, n);

        // 65532 units is four short of 65536, the octave step in the table-level cases, so the
        // expected ratio is 2^(-65532/65536), about 0.500021, inside the 5e-5 tolerance.
        const double expectedSub = hzForPitch (core.notePitch - 65532);
        EXPECT_NEAR (expectedSub / hz, 0.5, 0.5 * 1.0e-4);

        const auto sawHz = signal::frequencyByZeroCrossings (vco.wave.data(), n, oscillatorRate);
        const auto squareHz = signal::frequencyByZeroCrossings (sub.pulse.data(), n, oscillatorRate);
        const auto subSawHz = signal::frequencyByZeroCrossings (sub.wave.data(), n, oscillatorRate);

        std::printf ("[ measured ] saw %.1f Hz: %.4f Hz (%+.4f %%); sub square %.4f Hz, sub saw %.4f Hz (expected %.4f)\n",
                     hz, sawHz, 100.0 * (sawHz / hz - 1.0), squareHz, subSawHz, expectedSub);

        EXPECT_NEAR (sawHz / hz, 1.0, 1.0e-3);
        EXPECT_NEAR (squareHz / expectedSub, 1.0, 1.0e-3);
        EXPECT_NEAR (subSawHz / expectedSub, 1.0, 1.0e-3);
        EXPECT_EQ (core.subFinalPitch, core.notePitch - 65532);

        // The sub-oscillator's pulse keeps half width: a square, without even harmonics.
        const auto spectrum = signal::magnitudeSpectrum (sub.pulse.data(), n, 17);
        const auto first = signal::magnitudeAt (spectrum, oscillatorRate, expectedSub);
        const auto second = signal::magnitudeAt (spectrum, oscillatorRate, 2.0 * expectedSub);
        // 4/pi is the fundamental amplitude of a square wave of height +-1.
        EXPECT_NEAR (first, 4.0 / dsptest::pi, 0.05);
        // At exactly half width the even harmonics cancel, so the second harmonic sits 50 dB or
        // more below the first.
        EXPECT_LT (signal::toDecibels (second / first), -50.0);
    }
}

// The expected level is belowTop divided by 65536 and rounded up, held between 1 and 12: 65537
// gives 2, 5 * 65536 + 30000 gives 6, 13.5 octaves still gives 12.
TEST (SawOscillator, TableLevelFollowsTheOctavesBelowTheTop)
{
    struct Case
    {
        int belowTop; // pitch units under topPitch
        int level;
    };

    const Case cases[] {
        { 1, 1 }, // just below the Nyquist frequency
        { 65536, 1 }, // exactly one octave below
        { 65537, 2 },
        { 2 * 65536 + 100, 3 },
        { 5 * 65536 + 30000, 6 },
        { 12 * 65536, 12 },
        { 12 * 65536 + 1, 12 }, // beyond the last level: naive ramp, increment shifted
        { 13 * 65536 + 32768, 12 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.belowTop << " units below the top");

        GeneratorStage core;
        dsptest::setOscillatorRate (core, oscillatorRate);
        const int top = core.vco1.get_top_pitch();
        core.vco1.set_pitch (top - c.belowTop);
        EXPECT_EQ (core.vco1.get_table_level(), c.level);

        // The top pitch is taken as half the oscillator rate: 65536 units below is 24000 Hz and
        // skipped, 2 * 65536 + 100 is about 11987 Hz and rendered.
        const double expectedHz = 0.5 * oscillatorRate * std::exp2 (-double (c.belowTop) / 65536.0);
        if (expectedHz > 15000.0)
            continue;

        // At least 40 cycles or two seconds; at 12 octaves below the top (about 11.7 Hz) that is
        // about 3.4 seconds.
        const auto n = std::max<std::size_t> (std::size_t (2 * oscillatorRate), std::size_t (40.0 * oscillatorRate / expectedHz));
        const auto r = dsptest::render (core.vco1, n);
        EXPECT_NEAR (signal::frequencyByZeroCrossings (r.wave.data(), n, oscillatorRate) / expectedHz, 1.0, 1.0e-3);

        if (c.level == 12)
        {
            // The naive ramp at half width gives a square of exactly +-16384 between its edges.
            std::size_t high = 0, low = 0;
            for (const auto v : r.pulse)
            {
                high += v == 1.0f ? 1 : 0;
                low += v == -1.0f ? 1 : 0;
            }
            // Over 99 % of samples must be exactly +-1, split evenly, so the edges are the only
            // other values.
            EXPECT_GT (double (high + low) / double (n), 0.99);
            EXPECT_NEAR (double (high) / double (high + low), 0.5, 0.01);
        }
    }
}

TEST (SawOscillator, LfoModeWithoutOtherPitchTermsKeepsTheFrequencyItHad)
{
    GeneratorStage core;
    dsptest::setOscillatorRate (core, oscillatorRate);
    core.notePitch = pitchForHz (440.0);
    core.compute_and_update_vco_1_final_pitch();

    const auto n = std::size_t (oscillatorRate);
    auto measure = [&]
    {
        const auto r = dsptest::render (core.vco1, n);
        return signal::frequencyByZeroCrossings (r.wave.data(), n, oscillatorRate);
    };

    // The tolerance of 0.44 Hz is 1e-3 of 440 Hz.
    EXPECT_NEAR (measure(), 440.0, 0.44);

    core.vcoLfoMode = true; // the note no longer counts: the sum is 0
    core.compute_and_update_vco_1_final_pitch();
    // A final pitch of 0 leaves the measured frequency at 440 Hz, so a zero sum does not retune
    // the oscillator, while the detune below does.
    EXPECT_EQ (core.vco1FinalPitch, 0);
    EXPECT_NEAR (measure(), 440.0, 0.44);

    core.vco1Detune = 6 * 65536; // six octaves above pitch 0
    core.compute_and_update_vco_1_final_pitch();
    const double expected = hzForPitch (6 * 65536);
    const auto longer = dsptest::render (core.vco1, 4 * n);
    EXPECT_NEAR (signal::frequencyByZeroCrossings (longer.wave.data(), 4 * n, oscillatorRate) / expected, 1.0, 1.0e-3);
}

TEST (PulseWave, WidthFollowsItsBaseAndModulationWithinItsLimits)
{
    struct Case
    {
        float base, mod;
        double width;
    };

    // The width is base plus modulation held between 0.01 and 0.499: 0.45 + 0.2 gives 0.499, 0.2 -
    // 0.5 gives 0.01, and a base of 0.5 alone still gives 0.499.
    const Case cases[] {
        { 0.5f, 0.0f, 0.499 }, // the resting width is held just under half
        { 0.3f, 0.0f, 0.3 },
        { 0.3f, 0.1f, 0.4 },
        { 0.25f, -0.15f, 0.1 },
        { 0.45f, 0.2f, 0.499 }, // clamped high
        { 0.2f, -0.5f, 0.01 }, // clamped low
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "base " << c.base << ", modulation " << c.mod);

        GeneratorStage core;
        dsptest::setOscillatorRate (core, oscillatorRate);
        core.notePitch = pitchForHz (55.0);
        core.compute_and_update_vco_1_final_pitch();
        core.pwBase = c.base;
        core.pwMod = c.mod;

        const auto pulse = renderPulseInSubBlocks (core, std::size_t (2 * oscillatorRate));
        // The first 4096 samples, about 2.3 cycles at 55 Hz (1745 samples a cycle), are dropped so
        // the requested width has taken effect.
        const std::vector<float> settled (pulse.begin() + 4096, pulse.end());

        EXPECT_NEAR (lowFraction (settled), c.width, 0.003);
        // No width is left pending once the run has settled.
        EXPECT_FALSE (core.pendingPulse);
    }
}

TEST (PulseWave, WidthChangesNeverAddAnEdgeInsideACycle)
{
    const double hz = 440.0;
    const std::size_t subBlock = 128, numBlocks = 1500;

    GeneratorStage deferred, immediate;
    for (auto* core : { &deferred, &immediate })
    {
        dsptest::setOscillatorRate (*core, oscillatorRate);
        core->notePitch = pitchForHz (hz);
        core->compute_and_update_vco_1_final_pitch();
        core->pwBase = 0.25f;
    }

    std::mt19937 rng (11);
    std::uniform_real_distribution<float> mod (-0.15f, 0.2f);
    std::vector<float> a, b;

    for (std::size_t i = 0; i < numBlocks; ++i)
    {
        // Both stages get the same random modulation in every block, so only the timing of the
        // width change differs.
        deferred.pwMod = immediate.pwMod = mod (rng);

        deferred.update_pulse_width();
        // The same width forced in at once, as if there were no deferral.
        immediate.update_pulse_width();
        // Applies the pending phase and DC immediately, mid-cycle, instead of waiting as deferred
        // does.
        immediate.vco1.set_pulse (immediate.pendingPulsePhase, immediate.pendingPulseDc);

        const auto ra = dsptest::render (deferred.vco1, subBlock);
        const auto rb = dsptest::render (immediate.vco1, subBlock);
        a.insert (a.end(), ra.pulse.begin(), ra.pulse.end());
        b.insert (b.end(), rb.pulse.begin(), rb.pulse.end());
    }

    // 1500 blocks of 128 at 440 Hz and 96 kHz give 880 cycles.
    const double cycles = double (a.size()) * hz / oscillatorRate;
    const auto fallsDeferred = countFallingCrossings (a);
    const auto fallsImmediate = countFallingCrossings (b);

    std::printf ("[ measured ] %.1f cycles: %zu falling edges with deferral, %zu when widths are forced in\n",
                 cycles, fallsDeferred, fallsImmediate);

    // Deferral leaves one falling edge per cycle, within one of the cycle count.
    EXPECT_NEAR (double (fallsDeferred), cycles, 1.0);
    EXPECT_GT (double (fallsImmediate), cycles + 10.0); // the fault the deferral prevents is real
}

TEST (SawOscillator, AliasesOfA2500HzSawStayFarBelowTheFundamentalAtTheHostRate)
{
    const double hostRate = 0.5 * oscillatorRate;
    const std::size_t hostSamples = 65536, settle = 8192;

    GeneratorStage core;
    dsptest::setOscillatorRate (core, oscillatorRate);
    core.notePitch = pitchForHz (2500.0);
    core.compute_and_update_vco_1_final_pitch();
    // The frequency comes from the final pitch actually reached, not the nominal 2500 Hz, so the
    // fundamental's bin is exact.
    const double hz = hzForPitch (core.vco1FinalPitch);

    // Oscillator at the 2x rate, then the voice's decimator down to the host rate.
    const auto r = dsptest::render (core.vco1, 2 * (hostSamples + settle));

    std::vector<double> coefs;
    zandrel::ohm::dsp::PolyphaseIir2Designer::compute_coefs (coefs, 0.01);
    zandrel::ohm::dsp::Downsampler2x<8> decimator;
    decimator.set_coefs (coefs);

    // The decimator halves the rate, so twice as many oscillator samples feed this many host
    // samples.
    std::vector<float> host (hostSamples + settle);
    decimator.process_block (host.data(), r.wave.data(), long (host.size()));

    // The first 8192 host samples, covering the decimator's start-up, are left out of the
    // 65536-point spectrum (order 16).
    const auto spectrum = signal::magnitudeSpectrum (host.data() + settle, hostSamples, 16);
    const auto fundamental = signal::magnitudeAt (spectrum, hostRate, hz);
    // 48000 / 65536 is about 0.73 Hz per bin.
    const double binHz = hostRate / double (hostSamples);

    double worst = 0.0, worstHz = 0.0;
    for (std::size_t i = std::size_t (20.0 / binHz); double (i) * binHz < 10000.0; ++i)
    {
        const double f = double (i) * binHz;
        // The nearest harmonic of the saw; bins within 20 Hz of a harmonic (2500, 5000 and 7500 Hz
        // below 10 kHz) are not counted as aliases.
        const double harmonic = std::round (f / hz);
        // Skip the harmonics with the skirts of the window's main lobe.
        if (harmonic >= 1.0 && std::abs (f - harmonic * hz) < 20.0)
            continue;

        if (spectrum[i] > worst)
        {
            worst = spectrum[i];
            worstHz = f;
        }
    }

    // The worst bin is measured again with magnitudeAt so it is scaled the same way as the
    // fundamental.
    const auto aliasDb = signal::toDecibels (signal::magnitudeAt (spectrum, hostRate, worstHz) / fundamental);
    std::printf ("[ measured ] 2500 Hz saw at %.0f Hz: strongest alias below 10 kHz %.1f dB re fundamental, at %.1f Hz\n",
                 hostRate, aliasDb, worstHz);

    EXPECT_LT (aliasDb, -50.0);
}

TEST (GeneratorStage, VoicesBuiltOnSeveralThreadsShareOneSawTable)
{
    constexpr int numThreads = 6;
    // One slot per thread, each written only by its own thread and read after every join.
    const short* seen[numThreads] {};
    unsigned long sums[numThreads] {};

    auto buildVoice = [&seen, &sums] (int t)
    {
        GeneratorStage core;
        seen[t] = GeneratorStage::init_and_use_saw_wavetable();

        unsigned long sum = 0;
        // The checksum wraps in unsigned arithmetic, which is well defined, and covers every
        // sample of all levels, so equal sums show each thread saw the table fully built.
        for (long i = 0; i < Data::total_length; ++i)
            sum = sum * 31u + (unsigned short) seen[t][i];
        sums[t] = sum;
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back (buildVoice, t);

    for (auto& t : threads)
        t.join();

    for (int t = 1; t < numThreads; ++t)
    {
        // Every thread must get the same pointer, so the table is built once and shared.
        EXPECT_EQ (seen[t], seen[0]);
        EXPECT_EQ (sums[t], sums[0]);
    }
}

TEST (SawOscillator, SkippingOrReadingTheWaveAloneLeavesBothReadersWhereTheFullReadDoes)
{
    // A source at level 0 is skipped and one whose pulse is unused reads the wave alone;
    // when it is heard again it must continue exactly where it would have been.
    GeneratorStage reference, shortcut;

    for (auto* core : { &reference, &shortcut })
    {
        dsptest::setOscillatorRate (*core, oscillatorRate);
        core->notePitch = pitchForHz (317.0);
        core->pwBase = 0.3f;
        core->compute_and_update_vco_1_final_pitch();
        core->update_pulse_width();
    }

    // Buffers of 1000 are enough for the longest run of 640.
    std::vector<short> wave (1000), pulse (1000), waveAlone (1000);

    // The runs include an empty one, which must leave both readers unchanged.
    for (const long n : { 1L, 97L, 0L, 640L, 33L })
    {
        // The reference reads wave and pulse for two runs; the shortcut skips the first and reads
        // only the wave for the second, whose samples are compared.
        reference.vco1.process_block (wave.data(), pulse.data(), n);
        shortcut.vco1.skip (n);
        reference.vco1.process_block (wave.data(), pulse.data(), n);
        shortcut.vco1.process_wave (waveAlone.data(), n);

        for (long i = 0; i < n; ++i)
            ASSERT_EQ (waveAlone[(size_t) i], wave[(size_t) i]) << "run " << n << ", sample " << i;

        // Equal phases after each run show that skip and process_wave advance as far as a full
        // read.
        ASSERT_EQ (shortcut.vco1.get_phase(), reference.vco1.get_phase()) << "run " << n;
    }

    // A final full read checks that the pulse reader also resumes in step after the shortcuts.
    std::vector<short> wave2 (64), pulse2 (64);
    reference.vco1.process_block (wave.data(), pulse.data(), 64);
    shortcut.vco1.process_block (wave2.data(), pulse2.data(), 64);

    for (size_t i = 0; i < 64; ++i)
        ASSERT_EQ (pulse2[i], pulse[i]) << "pulse reader after the shortcuts, sample " << i;
}

TEST (SawOscillator, LongRunsReadTheSameSamplesAsOneSampleAtATime)
{
    // Long runs take a wide path on processors that have one; a run of one sample always
    // takes the plain one. Both must agree to the last bit, at every table level and width.
    for (const double hz : { 20.0, 317.0, 2500.0, 11000.0, 23000.0 })
        for (const float width : { 0.05f, 0.3f, 0.5f, 0.93f })
        {
            SCOPED_TRACE (testing::Message() << hz << " Hz, width " << width);

            GeneratorStage wide, single;

            for (auto* core : { &wide, &single })
            {
                dsptest::setOscillatorRate (*core, oscillatorRate);
                core->notePitch = pitchForHz (hz);
                core->pwBase = width;
                core->compute_and_update_vco_1_final_pitch();
                core->update_pulse_width();
            }

            // 1203 is odd and not a multiple of any vector width, so a tail is left over after the
            // wide steps.
            constexpr size_t n = 1203;
            std::vector<short> wave (n), pulse (n), waveAlone (n), wave1 (n), pulse1 (n);
            wide.vco1.process_block (wave.data(), pulse.data(), (long) n);
            // process_wave continues from where process_block stopped, covering samples 1203 to
            // 2405.
            wide.vco1.process_wave (waveAlone.data(), (long) n);

            for (size_t i = 0; i < n; ++i)
                single.vco1.process_block (wave1.data() + i, pulse1.data() + i, 1);

            for (size_t i = 0; i < n; ++i)
            {
                ASSERT_EQ (wave[i], wave1[i]) << "wave, sample " << i;
                ASSERT_EQ (pulse[i], pulse1[i]) << "pulse, sample " << i;
            }

            // The single-sample stage goes on from its own sample 1203, matching the wide stage's
            // wave-only run sample by sample.
            for (size_t i = 0; i < n; ++i)
            {
                single.vco1.process_block (wave1.data() + i, pulse1.data() + i, 1);
                ASSERT_EQ (waveAlone[i], wave1[i]) << "wave alone, sample " << i;
            }

            // After 2406 samples each, both phases must be identical.
            EXPECT_EQ (wide.vco1.get_phase(), single.vco1.get_phase());
        }
}
