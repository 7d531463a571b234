/*
 * Builds one band-limited saw wavetable set that all oscillators share, and programs the
 * oscillators' pitches and pulse width from the stage's public terms. The table is built once: a
 * naive ramp is transformed, its spectrum is cut down level by level, and each inverse transform
 * becomes the next lower table. Pitches are summed in 64 bits, capped one unit below the pitch
 * that compute_top_pitch gives, then saturated to int. The constructor therefore sets the top
 * pitch before it computes any final pitch.
 */
#include "engine/GeneratorStage.h"

#include "engine/FFTReal.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using Data = GeneratorStage::Oscillator::Data;

constexpr int maxLevel = Data::num_tables - 1;
constexpr int tableSize = 4096;
constexpr int halfSize = tableSize / 2;

static_assert (Data::_table_size[maxLevel] == tableSize);

short truncateAndSaturate (float v) noexcept
{
    const auto t = std::trunc (v);
    return short (std::clamp (t, -32768.0f, 32767.0f));
}

// Each table keeps one guard sample before it and two after it, copied from the opposite end, so
// reads from position -1 through tableSize + 1 see a continuous cycle.
void fillGuards (short* data) noexcept
{
    for (int k = 0; k <= maxLevel; ++k)
    {
        auto* t = data + Data::_table_index[(size_t) k];
        t[-1] = t[tableSize - 1];
        t[tableSize] = t[0];
        t[tableSize + 1] = t[1];
    }
}

/** Level 12 is the naive ramp; level k < 12 keeps its harmonics up to 2^(k-1), the top
    one (bin h) with its real part only. */
void buildSawTables (short* data)
{
    // For i = 0 the ramp gives -16384 at position 4032, and for i = 4095 it gives 16376 at
    // position 4031.
    auto* naive = data + Data::_table_index[maxLevel];

    // The step back sits at table position 4032, 1/64 cycle before the end.
    for (int i = 0; i < tableSize; ++i)
        naive[(i - 64) & (tableSize - 1)] = short (std::trunc ((float (i) * 2.0f / float (tableSize) - 1.0f) * 16384.0f));

    zandrel::ohm::dsp::FFTReal<float> fft (tableSize);
    std::vector<float> signal (tableSize), spectrum (tableSize);

    std::copy (naive, naive + tableSize, signal.begin());
    fft.do_fft (spectrum.data(), signal.data());

    // The spectrum is scaled by 1/4096 because the inverse transform returns its input multiplied
    // by the table size, so each table comes out at the ramp's scale.
    for (auto& v : spectrum)
        v *= 1.0f / float (tableSize);

    int end = halfSize;

    // The spectrum is cut in place, so each level starts from the one above it. end 2048 gives h =
    // 1024 for level 11, and h halves down to 1 at level 1. At level 0, end is 1 and h is 0, which
    // leaves only the DC bin.
    for (int k = maxLevel - 1; k >= 0; --k)
    {
        const int h = end / 2;

        for (int bin = h + 1; bin <= end; ++bin)
            spectrum[(size_t) bin] = 0.0f;

        // Indices halfSize + bin hold the imaginary parts. Starting at h clears bin h's imaginary
        // part while its real part stays.
        for (int bin = std::max (h, 1); bin < end; ++bin)
            spectrum[(size_t) (halfSize + bin)] = 0.0f;

        end = h;
        fft.do_ifft (spectrum.data(), signal.data());

        auto* table = data + Data::_table_index[(size_t) k];
        for (int i = 0; i < tableSize; ++i)
            table[i] = truncateAndSaturate (signal[(size_t) i]);
    }

    fillGuards (data);
}

struct SawWavetable
{
    SawWavetable() { buildSawTables (data); }

    short data[Data::total_length] {};
};

int saturatePitch (std::int64_t p) noexcept
{
    return int (std::clamp<std::int64_t> (p, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
} // namespace

const short* GeneratorStage::init_and_use_saw_wavetable()
{
    // Built by the first caller; a function-local static is initialised exactly once
    // even when several plug-in instances construct their voices at the same time.
    static const SawWavetable table;
    return table.data;
}

int GeneratorStage::compute_top_pitch (float rate, float referenceTuning) noexcept
{
    const double octaves = std::log ((1.0 / double (referenceTuning)) * (double (rate) * 0.5)) * 1.4426950408889634 + 5.75;

    // A rate or tuning of 0 or below makes the log non-finite.
    if (! std::isfinite (octaves))
    {
        jassertfalse;
        return 0;
    }

    // With 88200 Hz and 440 Hz, octaves is log2(44100 / 440) + 5.75 ≈ 12.3971, so the result is
    // about 812458.
    return saturatePitch (std::int64_t (std::floor (double (float (octaves)) * 65536.0 + 0.5)));
}

GeneratorStage::GeneratorStage()
{
    const auto* table = init_and_use_saw_wavetable();
    vco1.set_wavetable (table);
    sub.set_wavetable (table);

    const auto top = compute_top_pitch (sampleRate, tuning.load());
    vco1.set_top_pitch (top);
    sub.set_top_pitch (top);

    compute_and_update_vco_1_final_pitch();
    compute_and_update_vco_3_final_pitch();
}

void GeneratorStage::compute_and_update_vco_1_final_pitch() noexcept
{
    // In LFO mode the note pitch is left out, so VCO 1's pitch comes from the other terms alone.
    const std::int64_t sum = std::int64_t (vcoLfoMode ? 0 : notePitch) + vco1Detune + modPitch + commonPitch;
    const auto p = saturatePitch (std::min<std::int64_t> (sum, std::int64_t (vco1.get_top_pitch()) - 1));
    // The stored pitch is updated even when it is not applied below.
    vco1FinalPitch = p;

    if (p > 0)
        vco1.set_pitch (p);
}

void GeneratorStage::compute_and_update_vco_3_final_pitch() noexcept
{
    const std::int64_t sum = std::int64_t (subOffset) + notePitch + modPitch + commonPitch;
    const auto p = saturatePitch (std::min<std::int64_t> (sum, std::int64_t (sub.get_top_pitch()) - 1));
    subFinalPitch = p;
    sub.set_pitch (p);
}

void GeneratorStage::update_pulse_width() noexcept
{
    auto w = pwBase + pwMod;
    w = w > 0.01f ? std::min (w, 0.499f) : 0.01f; // a NaN width takes the lower limit

    // The width is stored as a fraction of 2^32. For example, 0.25 gives 0x40000000, and the DC
    // term 0x4000 - (phase >> 17) is then 0x2000, which is 16384 * (1 - 2w).
    pendingPulsePhase = std::uint32_t (double (w) * 4294967296.0);
    pendingPulseDc = std::int16_t (0x4000 - int (pendingPulsePhase >> 17));
    pendingPulse = true;

    // Cycle position plus 1/64 cycle, as a fraction of 2^32.
    const auto pos = std::uint32_t (vco1.get_phase() >> vco1.get_table_size_log2()) + 0x4000000u;
    const auto current = vco1.get_pulse_offset();

    // current < pos < pending means the old edge is already behind the position and the new one is
    // still ahead, so the width stays pending with pendingPulse true.
    if (current < pos && pos < pendingPulsePhase)
        return;

    vco1.set_pulse (pendingPulsePhase, pendingPulseDc);
    pendingPulse = false;
}

void GeneratorStage::render_noise (float* out, long n) noexcept
{
    if (n <= 0)
        return;

    // The filter works in place on the generator's output.
    noiseGen.process_block (out, n);
    noiseFilter->process_block (out, n);
}
