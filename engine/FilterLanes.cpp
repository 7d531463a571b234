#include "engine/FilterLanes.h"

#include "engine/CpuFeatures.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VELLIX_FILTER_LANES_VEX 1
#else
#define VELLIX_FILTER_LANES_VEX 0
#endif

void captureFilterCoefficients (const Filter& filter, FilterRun& run) noexcept
{
    const auto& A = filter.sectionA;
    const auto& B = filter.sectionB.biquad;

    for (int k = 0; k < 3; ++k)
    {
        run.a[k] = A.b[k];
        run.b[k] = B.get_b (k);
    }

    run.a[3] = A.a[1];
    run.a[4] = A.a[2];
    run.b[3] = B.get_a (1);
    run.b[4] = B.get_a (2);
}

namespace
{
//==============================================================================
// One lane at a time, through the filter's own code.

/** The filter's coefficients set to a run's for the time it exists, its own put back after. */
class RunCoefficients
{
public:
    explicit RunCoefficients (Filter& f) noexcept
        : filter (f)
    {
        for (int k = 0; k < 3; ++k)
        {
            ownA[k] = filter.sectionA.a[k];
            ownB[k] = filter.sectionA.b[k];
            ownBiquadA[k] = filter.sectionB.biquad.get_a (k);
            ownBiquadB[k] = filter.sectionB.biquad.get_b (k);
        }
    }

    ~RunCoefficients()
    {
        for (int k = 0; k < 3; ++k)
        {
            filter.sectionA.a[k] = ownA[k];
            filter.sectionA.b[k] = ownB[k];
        }

        filter.sectionB.biquad.set_coefs (ownBiquadB, ownBiquadA);
    }

    void set (const FilterRun& run) noexcept
    {
        auto& A = filter.sectionA;
        A.b[0] = run.a[0];
        A.b[1] = run.a[1];
        A.b[2] = run.a[2];
        A.a[1] = run.a[3];
        A.a[2] = run.a[4];

        const float b[3] { run.b[0], run.b[1], run.b[2] };
        const float a[3] { ownBiquadA[0], run.b[3], run.b[4] };
        filter.sectionB.biquad.set_coefs (b, a);
    }

    RunCoefficients (const RunCoefficients&) = delete;
    RunCoefficients& operator= (const RunCoefficients&) = delete;

private:
    Filter& filter;
    float ownA[3], ownB[3], ownBiquadA[3], ownBiquadB[3];
};

// The filtered samples of a run at twice the rate pass through here on their way to the
// decimator. A voice renders at most this many samples at once; a longer run is taken in
// parts, which differ from one call only where section B's states are flushed to zero at the
// end of each part (below 1e-20, far below anything audible).
constexpr int longestScratchRun = 1024;

void processLaneOneRunAtATime (const FilterLane& lane) noexcept
{
    auto& filter = *lane.filter;
    RunCoefficients coefficients (filter);
    float filtered[2 * longestScratchRun];

    for (int r = 0; r < lane.numRuns; ++r)
    {
        const auto& run = lane.runs[r];
        coefficients.set (run);

        for (int done = 0; done < run.length;)
        {
            const auto at = run.start + done;
            const auto length = std::min (run.length - done, longestScratchRun);
            filter.processAndDecimate (lane.input + 2 * at, filtered, lane.output + at, length);
            done += length;
        }
    }
}

#if VELLIX_FILTER_LANES_VEX
//==============================================================================
// Eight lanes in the lanes of one vector. Each lane does the scalar code's operations in its
// order, one rounding each (built for AVX2 alone, so no multiply-add is fused), so each lane's
// results are the scalar filter's bit for bit.

constexpr int lanesPerVector = 8;
constexpr int numDecimatorSections = decltype (Filter::decimator)::numCoefs;

// Rows of per-lane values, lane l in column l. Section A's states, the peak follower's level,
// section B's (the newest input and output first), then the decimator's sections' inputs and
// their outputs.
enum StateRow
{
    ax1,
    ax2,
    ay1,
    ay2,
    level,
    bx1,
    bx2,
    by1,
    by2,
    dx0,
    dy0 = dx0 + numDecimatorSections,
    numStateRows = dy0 + numDecimatorSections
};

// Section A's b0 b1 b2 a1 a2, section B's, the peak follower's, the decimator's.
enum CoefficientRow
{
    aCoefficients,
    bCoefficients = aCoefficients + 5,
    attack = bCoefficients + 5,
    release,
    dc0,
    numCoefficientRows = dc0 + numDecimatorSections
};

// The rows are filled a whole filter's worth at a time, eight lanes at once; the columns past a
// group's lanes start from zeros and are never written back.
struct LaneGroup
{
    __m256 state[numStateRows];
    __m256i holdCounter;
    __m256 coefficient[numCoefficientRows];
    __m256i holdLength;
};

// Host samples a chunk of a segment takes: its inputs and outputs pass through small
// interleaved buffers on the stack.
constexpr int chunkLength = 64;

#define VELLIX_LANES_INLINE __attribute__ ((target ("avx2"), always_inline)) inline

struct SectionAState
{
    __m256 x1, x2, y1, y2, level;
    __m256i holdCounter;
};

struct SectionACoefficients
{
    __m256 b0, b1, b2, a1, a2, attack, release;
    __m256i holdLength;
};

/** Section A on its feed-forward sum, the soft clip and the limiter: Filter's stepA. */
VELLIX_LANES_INLINE __m256 stepA (SectionAState& s, const SectionACoefficients& c, __m256 feedForward) noexcept
{
    auto y = _mm256_sub_ps (_mm256_sub_ps (feedForward, _mm256_mul_ps (c.a1, s.y1)), _mm256_mul_ps (c.a2, s.y2));
    const auto cy = _mm256_mul_ps (_mm256_set1_ps (Filter::softClipCurvature), y);
    y = _mm256_mul_ps (y, _mm256_sub_ps (_mm256_set1_ps (1.0f), _mm256_mul_ps (cy, y)));

    s.y2 = s.y1;
    s.y1 = y;

    const auto magnitude = _mm256_andnot_ps (_mm256_set1_ps (-0.0f), _mm256_mul_ps (_mm256_set1_ps (0.25f), y));
    const auto d = _mm256_sub_ps (magnitude, s.level);
    const auto rising = _mm256_cmp_ps (d, _mm256_setzero_ps(), _CMP_GT_OQ);
    const auto holdOver = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (_mm256_set1_epi32 (1), s.holdCounter));
    const auto falling = _mm256_and_ps (holdOver, c.release);
    s.level = _mm256_add_ps (s.level, _mm256_mul_ps (d, _mm256_blendv_ps (falling, c.attack, rising)));

    const auto counted = _mm256_max_epi32 (_mm256_sub_epi32 (s.holdCounter, _mm256_set1_epi32 (1)), _mm256_setzero_si256());
    s.holdCounter = _mm256_castps_si256 (_mm256_blendv_ps (_mm256_castsi256_ps (counted), _mm256_castsi256_ps (c.holdLength), rising));

    // max (1, level) as std::max (level, 1.0f) gives it, a NaN level included.
    return _mm256_div_ps (y, _mm256_max_ps (_mm256_set1_ps (1.0f), s.level));
}

struct SectionB
{
    __m256 b0, b1, b2, a1, a2;
    __m256 x1, x2, y1, y2;

    /** Biquad::Run::step. */
    VELLIX_LANES_INLINE __m256 step (__m256 x) noexcept
    {
        const auto feedForward = _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (b0, x), _mm256_mul_ps (b1, x1)), _mm256_mul_ps (b2, x2));
        const auto y = _mm256_sub_ps (feedForward, _mm256_add_ps (_mm256_mul_ps (a1, y1), _mm256_mul_ps (a2, y2)));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

/** Rows become columns: element j of v[i] goes to element i of into[j] (which may be v). */
VELLIX_LANES_INLINE void transpose (const __m256 v[lanesPerVector], __m256 into[lanesPerVector]) noexcept
{
    __m256 t[lanesPerVector], u[lanesPerVector];

    for (int k = 0; k < lanesPerVector; k += 2)
    {
        t[k] = _mm256_unpacklo_ps (v[k], v[k + 1]);
        t[k + 1] = _mm256_unpackhi_ps (v[k], v[k + 1]);
    }

    for (int k = 0; k < lanesPerVector; k += 4)
    {
        u[k] = _mm256_shuffle_ps (t[k], t[k + 2], 0x44);
        u[k + 1] = _mm256_shuffle_ps (t[k], t[k + 2], 0xee);
        u[k + 2] = _mm256_shuffle_ps (t[k + 1], t[k + 3], 0x44);
        u[k + 3] = _mm256_shuffle_ps (t[k + 1], t[k + 3], 0xee);
    }

    for (int k = 0; k < 4; ++k)
    {
        into[k] = _mm256_permute2f128_ps (u[k], u[k + 4], 0x20);
        into[k + 4] = _mm256_permute2f128_ps (u[k], u[k + 4], 0x31);
    }
}

/** Eight floats from the place of each of the first count lanes, transposed: rows[k] gets
    element k of every lane's, zeros in the lanes past count. */
template <int count, typename Object, typename Place>
VELLIX_LANES_INLINE void gatherEight (Object* const objects[lanesPerVector], Place place, __m256* rows) noexcept
{
    __m256 v[lanesPerVector];

    for (int l = 0; l < lanesPerVector; ++l)
        v[l] = l < count ? _mm256_loadu_ps (place (*objects[l])) : _mm256_setzero_ps();

    transpose (v, rows);
}

/** Four floats from the place of each of the first count lanes, transposed: v[k] holds
    element k of every lane's, zeros in the lanes past count. */
template <int count, typename Object, typename Place>
VELLIX_LANES_INLINE void gatherFour (Object* const objects[lanesPerVector], Place place, __m256& v0, __m256& v1, __m256& v2, __m256& v3) noexcept
{
    const auto four = [&] (int l) __attribute__ ((target ("avx2"), always_inline)) {
        return l < count ? _mm_loadu_ps (place (*objects[l])) : _mm_setzero_ps();
    };

    // Lane k in the low half of rows[k], lane k + 4 in the high half.
    __m256 rows[4];

    for (int k = 0; k < 4; ++k)
        rows[k] = _mm256_insertf128_ps (_mm256_castps128_ps256 (four (k)), four (k + 4), 1);

    const auto t0 = _mm256_unpacklo_ps (rows[0], rows[1]);
    const auto t1 = _mm256_unpackhi_ps (rows[0], rows[1]);
    const auto t2 = _mm256_unpacklo_ps (rows[2], rows[3]);
    const auto t3 = _mm256_unpackhi_ps (rows[2], rows[3]);
    v0 = _mm256_shuffle_ps (t0, t2, 0x44);
    v1 = _mm256_shuffle_ps (t0, t2, 0xee);
    v2 = _mm256_shuffle_ps (t1, t3, 0x44);
    v3 = _mm256_shuffle_ps (t1, t3, 0xee);
}

/** gatherEight the other way round, into the first count lanes' places. */
template <int count, typename Object, typename Place>
VELLIX_LANES_INLINE void scatterEight (const __m256 v[lanesPerVector], Object* const objects[lanesPerVector], Place place) noexcept
{
    __m256 rows[lanesPerVector];
    transpose (v, rows);

    for (int l = 0; l < count; ++l)
        _mm256_storeu_ps (place (*objects[l]), rows[l]);
}

/** gatherFour the other way round, into the first count lanes' places. */
template <int count, typename Object, typename Place>
VELLIX_LANES_INLINE void scatterFour (__m256 v0, __m256 v1, __m256 v2, __m256 v3, Object* const objects[lanesPerVector], Place place) noexcept
{
    // Lane k's four in the low half of rows[k], lane k + 4's in the high half.
    const auto t0 = _mm256_unpacklo_ps (v0, v1);
    const auto t1 = _mm256_unpackhi_ps (v0, v1);
    const auto t2 = _mm256_unpacklo_ps (v2, v3);
    const auto t3 = _mm256_unpackhi_ps (v2, v3);
    const __m256 rows[4] { _mm256_shuffle_ps (t0, t2, 0x44), _mm256_shuffle_ps (t0, t2, 0xee),
                           _mm256_shuffle_ps (t1, t3, 0x44), _mm256_shuffle_ps (t1, t3, 0xee) };

    for (int l = 0; l < count; ++l)
        _mm_storeu_ps (place (*objects[l]), l < 4 ? _mm256_castps256_ps128 (rows[l]) : _mm256_extractf128_ps (rows[l - 4], 1));
}

/** The smallest of eight. */
VELLIX_LANES_INLINE int smallest (__m256i v) noexcept
{
    v = _mm256_min_epi32 (v, _mm256_permute2x128_si256 (v, v, 1));
    v = _mm256_min_epi32 (v, _mm256_shuffle_epi32 (v, 0x4e));
    v = _mm256_min_epi32 (v, _mm256_shuffle_epi32 (v, 0xb1));
    return _mm256_cvtsi256_si32 (v);
}

// The filter's states and coefficients are moved a few neighbouring members at a time.
static_assert (offsetof (Filter::SectionA, y2) == offsetof (Filter::SectionA, x1) + 3 * sizeof (float));
static_assert (offsetof (Filter::PeakFollower, releaseCoefficient) == offsetof (Filter::PeakFollower, attackCoefficient) + sizeof (float)
               && offsetof (Filter::PeakFollower, holdLength) == offsetof (Filter::PeakFollower, attackCoefficient) + 2 * sizeof (float)
               && offsetof (Filter::PeakFollower, holdCounter) == offsetof (Filter::PeakFollower, attackCoefficient) + 3 * sizeof (float)
               && offsetof (Filter::PeakFollower, level) == offsetof (Filter::PeakFollower, attackCoefficient) + 4 * sizeof (float));
static_assert (sizeof (std::int32_t) == sizeof (float) && sizeof (int) == sizeof (float));
static_assert (offsetof (FilterRun, b) == offsetof (FilterRun, a) + 5 * sizeof (float));
static_assert (numDecimatorSections == lanesPerVector, "the decimator's states move eight sections at a time");

// Section A's x1 x2 y1 y2.
float* sectionAStates (Filter& f) noexcept { return &f.sectionA.x1; }
const float* sectionAStates (const Filter& f) noexcept { return &f.sectionA.x1; }

// The limiter's attack, release, hold length and hold counter; from release on, its level last.
const float* limiterValues (const Filter& f) noexcept { return &f.peakFollower.attackCoefficient; }
float* limiterStates (Filter& f) noexcept { return &f.peakFollower.releaseCoefficient; }
const float* limiterStates (const Filter& f) noexcept { return &f.peakFollower.releaseCoefficient; }

/** The rows from the first count lanes' filters: every state, the limiter's and the
    decimator's coefficients. */
template <int count>
VELLIX_LANES_INLINE void loadFilters (LaneGroup& g, const Filter* const filters[lanesPerVector]) noexcept
{
    gatherEight<count> (filters, [] (const Filter& f) { return f.decimator.coefs_data(); }, g.coefficient + dc0);
    gatherEight<count> (filters, [] (const Filter& f) { return f.decimator.x_data(); }, g.state + dx0);
    gatherEight<count> (filters, [] (const Filter& f) { return f.decimator.y_data(); }, g.state + dy0);
    gatherFour<count> (filters, [] (const Filter& f) { return sectionAStates (f); }, g.state[ax1], g.state[ax2], g.state[ay1], g.state[ay2]);
    gatherFour<count> (filters, [] (const Filter& f) { return f.sectionB.biquad.history_data(); }, g.state[bx1], g.state[bx2], g.state[by1], g.state[by2]);

    __m256 holdLength, holdCounter, unused;
    gatherFour<count> (filters, [] (const Filter& f) { return limiterValues (f); }, g.coefficient[attack], g.coefficient[release], holdLength, holdCounter);
    g.holdLength = _mm256_castps_si256 (holdLength);
    g.holdCounter = _mm256_castps_si256 (holdCounter);
    gatherFour<count> (filters, [] (const Filter& f) { return limiterStates (f); }, unused, unused, unused, g.state[level]);
}

/** The rows' states back into the first count lanes' filters. */
template <int count>
VELLIX_LANES_INLINE void storeFilters (const LaneGroup& g, Filter* const filters[lanesPerVector]) noexcept
{
    scatterEight<count> (g.state + dx0, filters, [] (Filter& f) { return f.decimator.x_data(); });
    scatterEight<count> (g.state + dy0, filters, [] (Filter& f) { return f.decimator.y_data(); });
    scatterFour<count> (g.state[ax1], g.state[ax2], g.state[ay1], g.state[ay2], filters, [] (Filter& f) { return sectionAStates (f); });
    scatterFour<count> (g.state[bx1], g.state[bx2], g.state[by1], g.state[by2], filters,
                        [] (Filter& f) { return f.sectionB.biquad.history_data(); });

    // The release coefficient and the hold length go back as they came.
    scatterFour<count> (g.coefficient[release], _mm256_castsi256_ps (g.holdLength), _mm256_castsi256_ps (g.holdCounter), g.state[level],
                        filters, [] (Filter& f) { return limiterStates (f); });
}

/** Section A's and B's coefficients from each lane's run. */
template <int count>
VELLIX_LANES_INLINE void loadRunCoefficients (LaneGroup& g, const FilterRun* const runs[lanesPerVector]) noexcept
{
    // a0 .. a4 b0 b1 b2, then b1 .. b4.
    __m256 unused;
    gatherEight<count> (runs, [] (const FilterRun& r) { return r.a; }, g.coefficient + aCoefficients);
    gatherFour<count> (runs, [] (const FilterRun& r) { return r.b + 1; }, unused, unused, g.coefficient[bCoefficients + 3], g.coefficient[bCoefficients + 4]);
}

/** Host samples [0, n) of the lanes marked active (-1): the inputs from in[l][0 .. 2n), the
    outputs to out[l][0 .. n) (for the others, zeros and a place to drop what they give). With
    allActive every lane of the group is active, and the lanes past it, which started from
    zeros and are fed zeros, stay near zero; otherwise the lanes not active start from zero
    states and keep theirs. */
template <bool allActive>
__attribute__ ((target ("avx2"), noinline)) void runChunk (LaneGroup& g, __m256i active, const float* const in[lanesPerVector], float* const out[lanesPerVector], int n) noexcept
{
    alignas (32) float x[2 * chunkLength][lanesPerVector];
    alignas (32) float y[chunkLength][lanesPerVector];

    // The inputs interleaved, eight samples of every lane at a time, the rest one by one.
    int i = 0;

    for (; i + lanesPerVector <= 2 * n; i += lanesPerVector)
    {
        __m256 rows[lanesPerVector];

        for (int l = 0; l < lanesPerVector; ++l)
            rows[l] = _mm256_loadu_ps (in[l] + i);

        transpose (rows, rows);

        for (int k = 0; k < lanesPerVector; ++k)
            _mm256_store_ps (x[i + k], rows[k]);
    }

    for (; i < 2 * n; ++i)
        for (int l = 0; l < lanesPerVector; ++l)
            x[i][l] = in[l][i];

    const auto row = [&] (const __m256& values) __attribute__ ((target ("avx2"), always_inline))
    {
        return allActive ? values : _mm256_maskload_ps (reinterpret_cast<const float*> (&values), active);
    };
    const auto intRow = [&] (const __m256i& values) __attribute__ ((target ("avx2"), always_inline))
    {
        return allActive ? values : _mm256_maskload_epi32 (reinterpret_cast<const int*> (&values), active);
    };
    const auto state = [&] (int r) __attribute__ ((target ("avx2"), always_inline)) { return row (g.state[r]); };
    const auto coefficient = [&] (int r) __attribute__ ((target ("avx2"), always_inline)) { return row (g.coefficient[r]); };

    SectionAState a { state (ax1), state (ax2), state (ay1), state (ay2), state (level), intRow (g.holdCounter) };
    const SectionACoefficients ac { coefficient (aCoefficients), coefficient (aCoefficients + 1), coefficient (aCoefficients + 2),
                                    coefficient (aCoefficients + 3), coefficient (aCoefficients + 4),
                                    coefficient (attack), coefficient (release), intRow (g.holdLength) };

    SectionB b { coefficient (bCoefficients), coefficient (bCoefficients + 1), coefficient (bCoefficients + 2),
                 coefficient (bCoefficients + 3), coefficient (bCoefficients + 4),
                 state (bx1), state (bx2), state (by1), state (by2) };

    __m256 dc[numDecimatorSections], dx[numDecimatorSections], dy[numDecimatorSections];

    for (int k = 0; k < numDecimatorSections; ++k)
    {
        dc[k] = coefficient (dc0 + k);
        dx[k] = state (dx0 + k);
        dy[k] = state (dy0 + k);
    }

    // The filter, its filtered samples back in place of its input.
    for (int i = 0; i < 2 * n; i += 2)
    {
        const auto x0 = _mm256_load_ps (x[i]);
        const auto x1 = _mm256_load_ps (x[i + 1]);

        // Section A's feed-forward sums, as Filter forms them ahead of its loop.
        const auto ff0 = _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (ac.b0, x0), _mm256_mul_ps (ac.b1, a.x1)), _mm256_mul_ps (ac.b2, a.x2));
        const auto ff1 = _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (ac.b0, x1), _mm256_mul_ps (ac.b1, x0)), _mm256_mul_ps (ac.b2, a.x1));
        a.x2 = x0;
        a.x1 = x1;

        _mm256_store_ps (x[i], b.step (stepA (a, ac, ff0)));
        _mm256_store_ps (x[i + 1], b.step (stepA (a, ac, ff1)));
    }

    // The decimator, in a loop of its own: beside the filter its states would not fit in
    // registers, and section k of a pair waits only on section k of the pair before and on
    // section k - 1, so the pairs overlap here.
    const auto antiDenormal = _mm256_set1_ps (1.0e-20f);

    for (int p = 0; p < n; ++p)
    {
        // Even sections on the pair's second sample, odd ones on its first.
        auto pathA = _mm256_add_ps (_mm256_load_ps (x[2 * p + 1]), antiDenormal);
        auto pathB = _mm256_add_ps (_mm256_load_ps (x[2 * p]), antiDenormal);

        for (int k = 0; k < numDecimatorSections; k += 2)
        {
            const auto v = _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (pathA, dy[k]), dc[k]), dx[k]);
            dx[k] = pathA;
            dy[k] = v;
            pathA = v;

            const auto u = _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (pathB, dy[k + 1]), dc[k + 1]), dx[k + 1]);
            dx[k + 1] = pathB;
            dy[k + 1] = u;
            pathB = u;
        }

        _mm256_store_ps (y[p], _mm256_mul_ps (_mm256_set1_ps (0.5f), _mm256_add_ps (pathA, pathB)));
    }

    // A blend rather than a masked store, which some processors take slowly.
    const auto activeMask = _mm256_castsi256_ps (active);
    const auto keep = [&] (int r, __m256 v) __attribute__ ((target ("avx2"), always_inline))
    {
        g.state[r] = allActive ? v : _mm256_blendv_ps (g.state[r], v, activeMask);
    };

    keep (ax1, a.x1);
    keep (ax2, a.x2);
    keep (ay1, a.y1);
    keep (ay2, a.y2);
    keep (level, a.level);
    g.holdCounter = allActive ? a.holdCounter : _mm256_blendv_epi8 (g.holdCounter, a.holdCounter, active);
    keep (bx1, b.x1);
    keep (bx2, b.x2);
    keep (by1, b.y1);
    keep (by2, b.y2);

    for (int k = 0; k < numDecimatorSections; ++k)
    {
        keep (dx0 + k, dx[k]);
        keep (dy0 + k, dy[k]);
    }

    int p = 0;

    for (; p + lanesPerVector <= n; p += lanesPerVector)
    {
        __m256 columns[lanesPerVector];

        for (int k = 0; k < lanesPerVector; ++k)
            columns[k] = _mm256_load_ps (y[p + k]);

        transpose (columns, columns);

        for (int l = 0; l < lanesPerVector; ++l)
            _mm256_storeu_ps (out[l] + p, columns[l]);
    }

    for (; p < n; ++p)
        for (int l = 0; l < lanesPerVector; ++l)
            out[l][p] = y[p][l];
}

/** Biquad::end_run's flush, for the lanes whose run has ended. */
VELLIX_LANES_INLINE void flushSectionB (LaneGroup& g, __m256i ended) noexcept
{
    for (const auto row : { bx1, bx2, by1, by2 })
    {
        const auto v = g.state[row];
        const auto magnitude = _mm256_andnot_ps (_mm256_set1_ps (-0.0f), v);
        const auto tiny = _mm256_cmp_ps (magnitude, _mm256_set1_ps (zandrel::ohm::dsp::Biquad::stateFloor), _CMP_LT_OQ);
        g.state[row] = _mm256_andnot_ps (_mm256_and_ps (tiny, _mm256_castsi256_ps (ended)), v);
    }
}

/** count lanes side by side, 2 to 8. Their runs' starts and ends cut the time into segments;
    in each, a lane either runs with its present run's coefficients or holds. */
template <int count>
__attribute__ ((target ("avx2"))) void processGroup (const FilterLane* lanes) noexcept
{
    static constexpr FilterRun noRun {};
    alignas (32) static constexpr float silence[2 * chunkLength] {};
    alignas (32) float dropped[chunkLength];

    Filter* filters[lanesPerVector];
    const FilterRun* runs[lanesPerVector]; // each lane's present run
    int present[lanesPerVector]; // its index
    alignas (32) std::int32_t begin[lanesPerVector], end[lanesPerVector]; // its host samples; INT_MAX past the last run

    const auto moveTo = [&] (int l, int r)
    {
        const auto& lane = lanes[l];

        while (r < lane.numRuns && lane.runs[r].length <= 0)
            ++r;

        present[l] = r;

        if (r < lane.numRuns)
        {
            runs[l] = lane.runs + r;
            begin[l] = runs[l]->start;
            end[l] = runs[l]->start + runs[l]->length;
        }
        else
        {
            runs[l] = &noRun;
            begin[l] = end[l] = INT_MAX;
        }
    };

    _mm256_store_si256 (reinterpret_cast<__m256i*> (begin), _mm256_set1_epi32 (INT_MAX));
    _mm256_store_si256 (reinterpret_cast<__m256i*> (end), _mm256_set1_epi32 (INT_MAX));

    for (int l = 0; l < count; ++l)
    {
        filters[l] = lanes[l].filter;
        moveTo (l, 0);
    }

    LaneGroup g;
    loadFilters<count> (g, filters);
    loadRunCoefficients<count> (g, runs);

    auto begins = _mm256_load_si256 (reinterpret_cast<const __m256i*> (begin));
    auto ends = _mm256_load_si256 (reinterpret_cast<const __m256i*> (end));

    const float* in[lanesPerVector];
    float* out[lanesPerVector];

    for (int l = count; l < lanesPerVector; ++l)
    {
        in[l] = silence;
        out[l] = dropped;
    }

    for (auto t = smallest (begins); t != INT_MAX;)
    {
        // The lanes whose run has begun run to the next start or end of a run.
        const auto waiting = _mm256_cmpgt_epi32 (begins, _mm256_set1_epi32 (t));
        const auto until = smallest (_mm256_blendv_epi8 (ends, begins, waiting));
        const auto running = _mm256_andnot_si256 (waiting, _mm256_set1_epi32 (-1));
        const auto runningLanes = _mm256_movemask_ps (_mm256_castsi256_ps (running));

        if (runningLanes == (1 << count) - 1)
        {
            for (auto at = t; at < until; at += chunkLength)
            {
                for (int l = 0; l < count; ++l)
                {
                    in[l] = lanes[l].input + 2 * (long) at;
                    out[l] = lanes[l].output + at;
                }

                runChunk<true> (g, running, in, out, std::min (chunkLength, until - at));
            }
        }
        else if (runningLanes != 0)
        {
            for (auto at = t; at < until; at += chunkLength)
            {
                for (int l = 0; l < count; ++l)
                {
                    const auto on = (runningLanes & (1 << l)) != 0;
                    in[l] = on ? lanes[l].input + 2 * (long) at : silence;
                    out[l] = on ? lanes[l].output + at : dropped;
                }

                runChunk<false> (g, running, in, out, std::min (chunkLength, until - at));
            }
        }

        const auto ended = _mm256_and_si256 (running, _mm256_cmpeq_epi32 (ends, _mm256_set1_epi32 (until)));

        if (auto endedLanes = _mm256_movemask_ps (_mm256_castsi256_ps (ended)); endedLanes != 0)
        {
            flushSectionB (g, ended);

            for (; endedLanes != 0; endedLanes &= endedLanes - 1)
            {
                const auto l = __builtin_ctz ((unsigned) endedLanes);
                moveTo (l, present[l] + 1);
            }

            begins = _mm256_load_si256 (reinterpret_cast<const __m256i*> (begin));
            ends = _mm256_load_si256 (reinterpret_cast<const __m256i*> (end));

            if (smallest (begins) != INT_MAX)
                loadRunCoefficients<count> (g, runs);
        }

        t = until;
    }

    storeFilters<count> (g, filters);
}

void processGroup (const FilterLane* lanes, int count) noexcept
{
    switch (count)
    {
        case 2: processGroup<2> (lanes); break;
        case 3: processGroup<3> (lanes); break;
        case 4: processGroup<4> (lanes); break;
        case 5: processGroup<5> (lanes); break;
        case 6: processGroup<6> (lanes); break;
        case 7: processGroup<7> (lanes); break;
        default: processGroup<8> (lanes); break;
    }
}
#endif
} // namespace

void processFilterLanes (const FilterLane* lanes, int numLanes) noexcept
{
#if VELLIX_FILTER_LANES_VEX
    if (vellix::avx2KernelsEnabled())
    {
        for (int first = 0; first < numLanes; first += lanesPerVector)
        {
            // A lane alone costs no less in a vector than through the filter's own loop.
            const auto count = std::min (lanesPerVector, numLanes - first);

            if (count == 1)
                processLaneOneRunAtATime (lanes[first]);
            else
                processGroup (lanes + first, count);
        }

        return;
    }
#endif

    for (int l = 0; l < numLanes; ++l)
        processLaneOneRunAtATime (lanes[l]);
}
