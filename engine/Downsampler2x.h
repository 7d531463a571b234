#pragma once

#include "engine/CpuFeatures.h"
#include "engine/Downsampler2xInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VELLIX_DECIMATOR_EIGHT_WIDE 1
#else
#define VELLIX_DECIMATOR_EIGHT_WIDE 0
#endif

namespace zandrel::ohm::dsp
{
/** Halves the sample rate with a polyphase IIR half-band low-pass: two parallel chains
    of first-order all-pass sections, even coefficients on path A (fed by the second
    sample of each input pair), odd ones on path B (fed by the first).

    Coefficients come from PolyphaseIir2Designer.
*/
template <int NC>
class Downsampler2x : public Downsampler2xInterface
{
    static_assert (NC > 0, "a decimator needs at least one all-pass section");

public:
    static constexpr int numCoefs = NC;

    Downsampler2x() noexcept = default;

    void set_coefs (const float* newCoefs) noexcept override
    {
        std::copy (newCoefs, newCoefs + NC, coefs);
    }

    void set_coefs (const std::vector<double>& newCoefs) noexcept override
    {
        const auto num = std::min (int (newCoefs.size()), NC);
        for (int i = 0; i < num; ++i)
            coefs[i] = float (newCoefs[(size_t) i]);
    }

    float process_sample (const float in[2]) noexcept override
    {
        // The tiny constant rides through the all-pass chains (unity gain at DC) and keeps
        // their states out of the subnormal range when the input falls silent.
        float pathA = in[1] + antiDenormal;
        float pathB = in[0] + antiDenormal;

        for (int i = 0; i < NC; i += 2)
            pathA = allpass (i, pathA);

        for (int i = 1; i < NC; i += 2)
            pathB = allpass (i, pathB);

        return 0.5f * (pathA + pathB);
    }

    void process_block (float* out, const float* in, long n) noexcept override
    {
#if VELLIX_DECIMATOR_EIGHT_WIDE
        if constexpr (NC == 8)
        {
            if (vellix::avx2KernelsEnabled())
            {
                processBlockEightLanes (out, in, n);
                return;
            }
        }
#endif

        if constexpr (NC % 2 == 0)
        {
            processBlockTwoLanes (out, in, n);
            return;
        }

        // process_sample with the states in locals: as members they could alias `out`, and
        // every sample would store and reload them.
        float c[NC], xs[NC], ys[NC];
        std::copy (std::begin (coefs), std::end (coefs), c);
        std::copy (std::begin (x), std::end (x), xs);
        std::copy (std::begin (y), std::end (y), ys);

        const auto allpassLocal = [&c, &xs, &ys] (int i, float v) noexcept
        {
            const float w = (v - ys[i]) * c[i] + xs[i];
            xs[i] = v;
            ys[i] = w;
            return w;
        };

        for (long j = 0; j < n; ++j)
        {
            float pathA = in[2 * j + 1] + antiDenormal;
            float pathB = in[2 * j] + antiDenormal;

            for (int i = 0; i < NC; i += 2)
                pathA = allpassLocal (i, pathA);

            for (int i = 1; i < NC; i += 2)
                pathB = allpassLocal (i, pathB);

            out[j] = 0.5f * (pathA + pathB);
        }

        std::copy (xs, xs + NC, x);
        std::copy (ys, ys + NC, y);
    }

    /** process_block with the two paths as two lanes of one vector, section k of path A
        beside section k of path B: the same operations in the same order on each lane, so
        the same results as one path after the other. */
    void processBlockTwoLanes (float* out, const float* in, long n) noexcept
    {
        using Lanes = float __attribute__ ((vector_size (16)));
        constexpr int numSections = NC / 2;
        Lanes c[numSections], xs[numSections], ys[numSections];

        for (int k = 0; k < numSections; ++k)
        {
            c[k] = Lanes { coefs[2 * k], coefs[2 * k + 1], 0.0f, 0.0f };
            xs[k] = Lanes { x[2 * k], x[2 * k + 1], 0.0f, 0.0f };
            ys[k] = Lanes { y[2 * k], y[2 * k + 1], 0.0f, 0.0f };
        }

        for (long j = 0; j < n; ++j)
        {
            auto v = Lanes { in[2 * j + 1], in[2 * j], 0.0f, 0.0f } + antiDenormal;

            for (int k = 0; k < numSections; ++k)
            {
                const auto w = (v - ys[k]) * c[k] + xs[k];
                xs[k] = v;
                ys[k] = w;
                v = w;
            }

            out[j] = 0.5f * (v[0] + v[1]);
        }

        for (int k = 0; k < numSections; ++k)
        {
            x[2 * k] = xs[k][0];
            x[2 * k + 1] = xs[k][1];
            y[2 * k] = ys[k][0];
            y[2 * k + 1] = ys[k][1];
        }
    }

#if VELLIX_DECIMATOR_EIGHT_WIDE
    /** process_block with all eight sections in the lanes of one vector, lanes 2k and 2k + 1
        holding section k of path A and B. The sections work as a wavefront: in step s
        section k filters input pair s - k, taking what section k - 1 gave in the step
        before, so a step is one vector operation instead of a chain of four. Each lane
        does what the two-lane form does, so the results are the same. The first steps
        leave the sections that have no input yet as they are, and the last steps, which
        bring the final pairs through, leave the first sections alone.
    */
    __attribute__ ((target ("avx2"))) void processBlockEightLanes (float* out, const float* in, long n) noexcept
    {
        if constexpr (NC == 8)
        {
            if (n <= 0)
                return;

            auto run = beginEightLaneRun (n);

            for (long s = 0; s < n; ++s)
                stepEightLaneRun (run, s, in, out);

            endEightLaneRun (run, in, out);
        }
    }

    struct EightLaneRun;

    /** processBlockEightLanes a step at a time, for a caller that writes the input pairs as it
        goes: begin a run of n pairs, step s once pair s (in[2 s], in[2 s + 1]) is in place, for
        s = 0 .. n - 1 in turn, then end it, which writes the last outputs and keeps the states.
        Step s writes out[s - 3] from s = 3 on. n must be above 0. Inlined into the caller, which
        must be built for AVX2 as well. */
    __attribute__ ((target ("avx2"), always_inline)) inline EightLaneRun beginEightLaneRun (long n) const noexcept
    {
        return { { _mm256_loadu_ps (coefs), _mm256_loadu_ps (x), _mm256_loadu_ps (y), _mm256_setzero_ps() }, n };
    }

    __attribute__ ((target ("avx2"), always_inline)) static inline void stepEightLaneRun (EightLaneRun& run, long s, const float* in, float* out) noexcept
    {
        auto& lanes = run.lanes;

        if (s < eightLaneDepth)
        {
            eightLanePartialStep (lanes, s, run.n, in, out);
            return;
        }

        const auto v = eightLaneInputs (lanes.previous, in + 2 * s);
        const auto w = _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (v, lanes.ys), lanes.c), lanes.xs);
        lanes.xs = v;
        lanes.ys = w;
        lanes.previous = w;
        out[s - eightLaneDepth] = eightLaneOutput (w);
    }

    __attribute__ ((target ("avx2"), always_inline)) inline void endEightLaneRun (EightLaneRun& run, const float* in, float* out) noexcept
    {
        for (auto s = run.n; s < run.n + eightLaneDepth; ++s)
            eightLanePartialStep (run.lanes, s, run.n, in, out);

        _mm256_storeu_ps (x, run.lanes.xs);
        _mm256_storeu_ps (y, run.lanes.ys);
    }

private:
    static constexpr long eightLaneDepth = NC / 2 - 1; // steps from a pair's entry to its output

    struct EightLanes
    {
        __m256 c, xs, ys, previous; // previous: each section's output of the step before
    };

public:
    struct EightLaneRun
    {
        EightLanes lanes;
        long n;
    };

private:

    /** Each section's input in a step: the pair for section 0 (path A's sample second; none
        once the block's pairs have all entered), the output of section k - 1 for the others. */
    __attribute__ ((target ("avx2"))) static __m256 eightLaneInputs (__m256 previous, const float* pair) noexcept
    {
        const auto shifted = _mm256_permutevar8x32_ps (previous, _mm256_setr_epi32 (0, 1, 0, 1, 2, 3, 4, 5));

        if (pair == nullptr)
            return shifted;

        const auto loaded = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (pair)));
        const auto entering = _mm_add_ps (_mm_shuffle_ps (loaded, loaded, 0x01), _mm_set1_ps (antiDenormal));
        return _mm256_blend_ps (shifted, _mm256_castps128_ps256 (entering), 0x03);
    }

    /** Half the sum of the last sections' outputs, path A's first. */
    __attribute__ ((target ("avx2"))) static float eightLaneOutput (__m256 w) noexcept
    {
        const auto last = _mm256_extractf128_ps (w, 1);
        return 0.5f * (_mm_cvtss_f32 (_mm_movehl_ps (last, last)) + _mm_cvtss_f32 (_mm_shuffle_ps (last, last, 0x03)));
    }

    /** A step in which only the sections k with 0 <= s - k < n work. */
    __attribute__ ((target ("avx2"))) static void eightLanePartialStep (EightLanes& lanes, long s, long n, const float* in, float* out) noexcept
    {
        alignas (32) std::int32_t active[8];

        for (int lane = 0; lane < 8; ++lane)
        {
            const long t = s - lane / 2;
            active[lane] = t >= 0 && t < n ? -1 : 0;
        }

        const auto mask = _mm256_castsi256_ps (_mm256_load_si256 (reinterpret_cast<const __m256i*> (active)));
        const auto v = eightLaneInputs (lanes.previous, s < n ? in + 2 * s : nullptr);
        const auto w = _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (v, lanes.ys), lanes.c), lanes.xs);
        lanes.xs = _mm256_blendv_ps (lanes.xs, v, mask);
        lanes.ys = _mm256_blendv_ps (lanes.ys, w, mask);
        lanes.previous = w;

        if (s >= eightLaneDepth)
            out[s - eightLaneDepth] = eightLaneOutput (w);
    }

public:
#endif

    /** The coefficients and the all-pass sections' input and output states, section i at
        index i of each: for code that steps several decimators side by side and keeps their
        states itself while it does. */
    const float* coefs_data() const noexcept { return coefs; }
    float* x_data() noexcept { return x; }
    const float* x_data() const noexcept { return x; }
    float* y_data() noexcept { return y; }
    const float* y_data() const noexcept { return y; }

    void clear_buffers() noexcept override
    {
        std::fill (std::begin (x), std::end (x), 0.0f);
        std::fill (std::begin (y), std::end (y), 0.0f);
    }

    /** Whether every state of the all-pass chains lies within +-limit. */
    bool is_at_rest (float limit) const noexcept
    {
        for (int i = 0; i < NC; ++i)
            if (! (std::abs (x[i]) <= limit && std::abs (y[i]) <= limit))
                return false;

        return true;
    }

    bool check_denormal() const noexcept override
    {
        for (const auto v : y)
        {
            std::uint32_t bits;
            std::memcpy (&bits, &v, sizeof (bits));

            if ((bits & 0x7f800000u) == 0 && (bits & 0x007fffffu) != 0)
                return false;
        }

        return true;
    }

protected:
    static constexpr float antiDenormal = 1.0e-20f;

    float allpass (int i, float v) noexcept
    {
        const float w = (v - y[i]) * coefs[i] + x[i];
        x[i] = v;
        y[i] = w;
        return w;
    }

    float coefs[NC] {};
    float x[NC] {};
    float y[NC] {};
};

extern template class Downsampler2x<3>;
extern template class Downsampler2x<8>;
} // namespace zandrel::ohm::dsp
