#pragma once

#include "engine/CpuFeatures.h"
#include "engine/WavetableData.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <type_traits>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VELLIX_OSC_EIGHT_WIDE 1
#else
#define VELLIX_OSC_EIGHT_WIDE 0
#endif

namespace zandrel::ohm::dsp
{
enum class Interpolator
{
    CubicHermite
};

/** Wavetable oscillator with two readers on one table set: reader 1 gives the
    wave itself, and reader 1 minus reader 2 (lagging by the pulse offset) gives a
    pulse whose width is that offset.

    Fixed point throughout: pitches in units of 65536 per octave, phases in 32.32
    format (integer table index above 32 bits of fraction), 16-bit samples.
    The table level is chosen per octave below topPitch (the Nyquist frequency of the
    oscillator's rate), so that the table's harmonics stay below it.
*/
template <Interpolator INTERP, int MAXLEV, int SIZELOG2, typename DT, int UNRPRE, int UNRPOST>
class OscWavetableSub
{
    static_assert (INTERP == Interpolator::CubicHermite, "only the cubic Hermite reader exists");
    static_assert (UNRPRE >= 1 && UNRPOST >= 2, "the cubic reader needs one guard sample before and two after");

public:
    using Data = WavetableData<MAXLEV, SIZELOG2, DT, UNRPRE, UNRPOST>;

    static constexpr std::uint32_t halfCycle = 0x80000000u;

    OscWavetableSub() noexcept = default;
    virtual ~OscWavetableSub() = default;

    /** The shared table array (laid out as Data describes), read by both readers. */
    void set_wavetable (const DT* tableSet) noexcept
    {
        table1 = tableSet;
        table2 = tableSet;
    }

    void set_top_pitch (int pitch) noexcept { topPitch = pitch; }
    int get_top_pitch() const noexcept { return topPitch; }

    int get_pitch() const noexcept { return pitch; }
    int get_table_level() const noexcept { return level; }
    int get_table_size_log2() const noexcept { return sizeLog2; }
    std::uint64_t get_phase() const noexcept { return phase1; }
    std::uint64_t get_phase_inc() const noexcept { return phaseInc; }
    std::uint32_t get_pulse_offset() const noexcept { return pulseOffset; }
    std::int16_t get_pulse_level_correction() const noexcept { return pulseCorrection; }

    /** Reprograms the oscillator for a pitch (pitch units, below topPitch). */
    void set_pitch (int newPitch) noexcept
    {
        pitch = newPitch;

        // Distance below the top, always at least one unit below it.
        const auto b = std::min<std::int64_t> (std::int64_t (newPitch) - topPitch, -1);
        const auto octaves = (0xffff - b) >> 16; // ceil (-b / 65536), at least 1
        const bool beyondLastLevel = b < -std::int64_t (MAXLEV) * 0x10000;

        level = beyondLastLevel ? MAXLEV : int (octaves);

        const int newSizeLog2 = Data::_table_size_log2[(size_t) level];
        if (newSizeLog2 > sizeLog2)
            phase1 <<= (newSizeLog2 - sizeLog2);
        else if (newSizeLog2 < sizeLog2)
            phase1 >>= (sizeLog2 - newSizeLog2);

        sizeLog2 = newSizeLog2;
        phaseMask = (std::uint64_t (Data::_table_size[(size_t) level]) << 32) - 1;
        phase1 &= phaseMask;
        update_reader_2();

        // 2^(x / 2^32) - 1 in 0.32 format by a fixed-point polynomial, x being the
        // position within the octave.
        const std::uint64_t x = std::uint32_t (b) << 16;
        std::uint64_t t = (x * 28633115u) >> 32;
        t = ((t + 114532461u) * x) >> 32;
        t = ((t + 515396075u) * x) >> 32;
        const std::uint64_t p = ((t + 1488921996u) * x) >> 32;

        const auto extraShift = beyondLastLevel ? std::min<std::int64_t> (octaves - MAXLEV, 63) : 0;
        phaseInc = ((p | 0x80000000u) >> extraShift) << (sizeLog2 - level);
    }

    /** Sets the pulse width (fraction of a cycle, 2^32 = one cycle) and its level
        correction, and places reader 2 that far behind reader 1. */
    void set_pulse (std::uint32_t offset, std::int16_t levelCorrection) noexcept
    {
        pulseOffset = offset;
        pulseCorrection = levelCorrection;
        update_reader_2();
    }

    /** n samples of reader 1 (out1) and of the pulse (out2). n <= 0 does nothing. */
    void process_block (DT* out1, DT* out2, long n) noexcept
    {
        const auto offset = Data::_table_index[(size_t) level];
        const DT* t1 = table1 + offset;
        const DT* t2 = table2 + offset;
        long i = 0;

#if VELLIX_OSC_EIGHT_WIDE
        if constexpr (std::is_same_v<DT, short>)
            if (n >= 8 && hasEightWide())
                i = processBlockEightWide (t1, t2, out1, out2, n);
#endif

        for (; i < n; ++i)
        {
            const int s1 = interpolate (t1, phase1);
            const int s2 = interpolate (t2, phase2);
            out1[i] = DT (s1);
            out2[i] = DT (DT (s1) + pulseCorrection - s2);

            phase1 = (phase1 + phaseInc) & phaseMask;
            phase2 = (phase2 + phaseInc) & phaseMask;
        }
    }

    /** process_block's out1 alone: the wave without the pulse. */
    void process_wave (DT* out1, long n) noexcept
    {
        const DT* t1 = table1 + Data::_table_index[(size_t) level];
        long i = 0;

#if VELLIX_OSC_EIGHT_WIDE
        if constexpr (std::is_same_v<DT, short>)
            if (n >= 8 && hasEightWide())
                i = processWaveEightWide (t1, out1, n);
#endif

        for (; i < n; ++i)
        {
            out1[i] = DT (interpolate (t1, phase1));
            phase1 = (phase1 + phaseInc) & phaseMask;
        }

        phase2 = (phase2 + phaseInc * std::uint64_t (n > 0 ? n : 0)) & phaseMask;
    }

    /** Moves both readers on by n samples without reading: the phases process_block
        would leave. */
    void skip (long n) noexcept
    {
        const auto advance = phaseInc * std::uint64_t (n > 0 ? n : 0);
        phase1 = (phase1 + advance) & phaseMask;
        phase2 = (phase2 + advance) & phaseMask;
    }

private:
#if VELLIX_OSC_EIGHT_WIDE
    static bool hasEightWide() noexcept
    {
        return vellix::avx2KernelsEnabled();
    }

    /** A reader's next eight phases, phase + k x increment for k = 0 .. 7: the 64-bit phases of
        k = 0 .. 3 in `low`, of k = 4 .. 7 in `high`. offsets holds k x increment in the same
        two halves. Wrapping the sums with the mask gives what stepping one at a time gives,
        the mask being one below a power of 2. */
    struct EightPhases
    {
        __m256i low, high;
    };

    __attribute__ ((target ("avx2"))) EightPhases stepEight (std::uint64_t& phase, const __m256i (&offsets)[2]) const noexcept
    {
        const auto start = _mm256_set1_epi64x ((long long) phase);
        const auto mask = _mm256_set1_epi64x ((long long) phaseMask);
        phase = (phase + 8 * phaseInc) & phaseMask;
        return { _mm256_and_si256 (_mm256_add_epi64 (start, offsets[0]), mask),
                 _mm256_and_si256 (_mm256_add_epi64 (start, offsets[1]), mask) };
    }

    /** k x increment for k = 0 .. 7, as stepEight takes them. */
    __attribute__ ((target ("avx2"))) void eightOffsets (__m256i (&offsets)[2]) const noexcept
    {
        const auto inc = (long long) phaseInc;
        offsets[0] = _mm256_setr_epi64x (0, inc, 2 * inc, 3 * inc);
        offsets[1] = _mm256_setr_epi64x (4 * inc, 5 * inc, 6 * inc, 7 * inc);
    }

    /** The even (pick 0x88) or odd (0xdd) 32-bit halves of a's and b's 64-bit lanes: samples
        0, 1, 4, 5, 2, 3, 6, 7 when a holds samples 0 .. 3 and b samples 4 .. 7. */
    template <int pick>
    __attribute__ ((target ("avx2"))) static __m256i halves (__m256i a, __m256i b) noexcept
    {
        return _mm256_castps_si256 (_mm256_shuffle_ps (_mm256_castsi256_ps (a), _mm256_castsi256_ps (b), pick));
    }

    /** floor (x f / 2^32) on eight lanes, x signed and small, f unsigned: the upper half of the
        unsigned product, less f where x is negative (its unsigned reading is x + 2^32). */
    __attribute__ ((target ("avx2"))) static __m256i multiplyHigh (__m256i x, __m256i f) noexcept
    {
        const auto even = _mm256_mul_epu32 (x, f);
        const auto odd = _mm256_mul_epu32 (_mm256_srli_epi64 (x, 32), _mm256_srli_epi64 (f, 32));
        const auto high = _mm256_blend_epi32 (_mm256_srli_epi64 (even, 32), odd, 0xaa);
        return _mm256_sub_epi32 (high, _mm256_and_si256 (_mm256_srai_epi32 (x, 31), f));
    }

    /** Division by 2 rounding towards zero, as the integer division does. */
    __attribute__ ((target ("avx2"))) static __m256i half (__m256i v) noexcept
    {
        return _mm256_srai_epi32 (_mm256_add_epi32 (v, _mm256_srli_epi32 (v, 31)), 1);
    }

    /** interpolate on eight readings: the same integer steps, so the same results. The lanes
        come out in the order 0, 1, 4, 5, 2, 3, 6, 7, which storeEight puts right. */
    __attribute__ ((target ("avx2"))) static __m256i interpolateEight (const short* table, EightPhases phases) noexcept
    {
        // One 64-bit load a reading brings all four samples it needs, s[-1] .. s[2]. Plain
        // loads from the stored positions (the upper halves of the phases) outrun a gather.
        alignas (32) std::uint32_t halvesOf[16];
        _mm256_store_si256 (reinterpret_cast<__m256i*> (halvesOf), phases.low);
        _mm256_store_si256 (reinterpret_cast<__m256i*> (halvesOf + 8), phases.high);

        const auto taps = [table, &halvesOf] (int k) noexcept
        {
            long long fourSamples;
            std::memcpy (&fourSamples, table - 1 + halvesOf[2 * k + 1], sizeof (fourSamples));
            return fourSamples;
        };

        const auto low = _mm256_setr_epi64x (taps (0), taps (1), taps (2), taps (3));
        const auto high = _mm256_setr_epi64x (taps (4), taps (5), taps (6), taps (7));
        const auto before = halves<0x88> (low, high);
        const auto after = halves<0xdd> (low, high);
        const auto f = halves<0x88> (phases.low, phases.high);

        const auto ym1 = _mm256_srai_epi32 (_mm256_slli_epi32 (before, 16), 16);
        const auto y0 = _mm256_srai_epi32 (before, 16);
        const auto y1 = _mm256_srai_epi32 (_mm256_slli_epi32 (after, 16), 16);
        const auto y2 = _mm256_srai_epi32 (after, 16);

        const auto c = half (_mm256_sub_epi32 (y1, ym1));
        const auto v = _mm256_sub_epi32 (y0, y1);
        const auto w = _mm256_add_epi32 (c, v);
        const auto a = _mm256_add_epi32 (_mm256_add_epi32 (w, v), half (_mm256_sub_epi32 (y2, y0)));
        const auto bNeg = _mm256_add_epi32 (w, a);

        auto t = multiplyHigh (a, f);
        t = multiplyHigh (_mm256_sub_epi32 (t, bNeg), f);
        return _mm256_add_epi32 (y0, multiplyHigh (_mm256_add_epi32 (t, c), f));
    }

    /** Eight 32-bit lanes in interpolateEight's order cut to 16 bits, as the conversion to
        short does, and stored in sample order. */
    __attribute__ ((target ("avx2"))) static void storeEight (short* out, __m256i v) noexcept
    {
        // After the pack, 32-bit element 0 holds samples 0 and 1, 1 holds 4 and 5, 4 holds 2
        // and 3, 5 holds 6 and 7.
        const auto narrow = _mm256_srai_epi32 (_mm256_slli_epi32 (v, 16), 16);
        const auto packed = _mm256_permutevar8x32_epi32 (_mm256_packs_epi32 (narrow, narrow), _mm256_setr_epi32 (0, 4, 1, 5, 0, 0, 0, 0));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out), _mm256_castsi256_si128 (packed));
    }

    /** process_block's loop eight samples at a time; returns how many samples it wrote. */
    __attribute__ ((target ("avx2"))) long processBlockEightWide (const short* t1, const short* t2, short* out1, short* out2, long n) noexcept
    {
        __m256i offsets[2];
        eightOffsets (offsets);
        const auto correction = _mm256_set1_epi32 (pulseCorrection);
        long i = 0;

        for (; i + 8 <= n; i += 8)
        {
            const auto s1 = interpolateEight (t1, stepEight (phase1, offsets));
            const auto s2 = interpolateEight (t2, stepEight (phase2, offsets));
            const auto wave = _mm256_srai_epi32 (_mm256_slli_epi32 (s1, 16), 16);

            storeEight (out1 + i, wave);
            storeEight (out2 + i, _mm256_sub_epi32 (_mm256_add_epi32 (wave, correction), s2));
        }

        return i;
    }

    /** process_wave's loop eight samples at a time; returns how many samples it wrote. */
    __attribute__ ((target ("avx2"))) long processWaveEightWide (const short* t1, short* out1, long n) noexcept
    {
        __m256i offsets[2];
        eightOffsets (offsets);
        long i = 0;

        for (; i + 8 <= n; i += 8)
            storeEight (out1 + i, interpolateEight (t1, stepEight (phase1, offsets)));

        return i;
    }
#endif

    void update_reader_2() noexcept
    {
        phase2 = (phase1 - (std::uint64_t (pulseOffset) << sizeLog2)) & phaseMask;
    }

    static int interpolate (const DT* table, std::uint64_t phase) noexcept
    {
        const DT* s = table + (phase >> 32);
        const std::int64_t f = std::uint32_t (phase);

        const int ym1 = s[-1], y0 = s[0], y1 = s[1], y2 = s[2];
        const int c = (y1 - ym1) / 2;
        const int v = y0 - y1;
        const int w = c + v;
        const int a = w + v + (y2 - y0) / 2;
        const int bNeg = w + a;

        std::int64_t t = (a * f) >> 32;
        t = ((t - bNeg) * f) >> 32;
        // Only the low 32 bits of the last product's upper half are kept, which makes the
        // unsigned and the arithmetic shift agree.
        const auto last = std::uint32_t (std::uint64_t ((t + c) * f) >> 32);
        return y0 + std::int32_t (last);
    }

    int topPitch = 0;
    int pitch = 0;
    std::uint32_t pulseOffset = halfCycle;
    std::int16_t pulseCorrection = std::int16_t (0x4000 - (halfCycle >> 17));
    int level = 0;
    int sizeLog2 = SIZELOG2;
    std::uint64_t phaseMask = (std::uint64_t (1) << (SIZELOG2 + 32)) - 1;
    std::uint64_t phase1 = 0;
    std::uint64_t phase2 = 0;
    std::uint64_t phaseInc = 0;
    const DT* table1 = nullptr;
    const DT* table2 = nullptr;
};

using SawOscillator = OscWavetableSub<Interpolator::CubicHermite, 12, 12, short, 1, 2>;
} // namespace zandrel::ohm::dsp
