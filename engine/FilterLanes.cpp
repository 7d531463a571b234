#include "engine/FilterLanes.h"

#include "engine/CpuFeatures.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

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
constexpr int longestScratchRun = 4096;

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

// A lane's column is read only while the lane runs (through masked loads), so the columns of
// lanes not yet started, or of no filter at all, need no clearing.
struct LaneGroup
{
    alignas (32) float state[numStateRows][lanesPerVector];
    alignas (32) std::int32_t holdCounter[lanesPerVector];
    alignas (32) float coefficient[numCoefficientRows][lanesPerVector];
    alignas (32) std::int32_t holdLength[lanesPerVector];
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

/** Rows become columns: element j of v[i] goes to element i of v[j]. */
VELLIX_LANES_INLINE void transpose (__m256 v[lanesPerVector]) noexcept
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
        v[k] = _mm256_permute2f128_ps (u[k], u[k + 4], 0x20);
        v[k + 4] = _mm256_permute2f128_ps (u[k], u[k + 4], 0x31);
    }
}

/** Host samples [0, n) of every lane marked active (-1): the inputs from
    in[l][0 .. 2n), the outputs to out[l][0 .. n). The other lanes start from zero states
    and zero input, and what they compute is dropped. */
__attribute__ ((target ("avx2"))) void runChunk (LaneGroup& g, const std::int32_t activeLanes[lanesPerVector], const float* const in[lanesPerVector], float* const out[lanesPerVector], int n) noexcept
{
    alignas (32) float x[2 * chunkLength][lanesPerVector];
    alignas (32) float y[chunkLength][lanesPerVector];
    const auto active = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (activeLanes));

    // The inputs interleaved, eight samples of every lane at a time, the rest one by one.
    int i = 0;

    for (; i + lanesPerVector <= 2 * n; i += lanesPerVector)
    {
        __m256 rows[lanesPerVector];

        for (int l = 0; l < lanesPerVector; ++l)
            rows[l] = activeLanes[l] != 0 ? _mm256_loadu_ps (in[l] + i) : _mm256_setzero_ps();

        transpose (rows);

        for (int k = 0; k < lanesPerVector; ++k)
            _mm256_store_ps (x[i + k], rows[k]);
    }

    for (; i < 2 * n; ++i)
        for (int l = 0; l < lanesPerVector; ++l)
            x[i][l] = activeLanes[l] != 0 ? in[l][i] : 0.0f;

    const auto state = [&](int row) __attribute__ ((target ("avx2"))) { return _mm256_maskload_ps (g.state[row], active); };
    const auto coefficient = [&](int row) __attribute__ ((target ("avx2"))) { return _mm256_maskload_ps (g.coefficient[row], active); };

    SectionAState a { state (ax1), state (ax2), state (ay1), state (ay2), state (level),
                      _mm256_maskload_epi32 (g.holdCounter, active) };
    const SectionACoefficients ac { coefficient (aCoefficients), coefficient (aCoefficients + 1), coefficient (aCoefficients + 2),
                                    coefficient (aCoefficients + 3), coefficient (aCoefficients + 4),
                                    coefficient (attack), coefficient (release),
                                    _mm256_maskload_epi32 (g.holdLength, active) };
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
    const auto keep = [&](int row, __m256 v) __attribute__ ((target ("avx2")))
    {
        _mm256_store_ps (g.state[row], _mm256_blendv_ps (_mm256_load_ps (g.state[row]), v, activeMask));
    };

    keep (ax1, a.x1);
    keep (ax2, a.x2);
    keep (ay1, a.y1);
    keep (ay2, a.y2);
    keep (level, a.level);
    const auto heldCounter = _mm256_load_si256 (reinterpret_cast<const __m256i*> (g.holdCounter));
    _mm256_store_si256 (reinterpret_cast<__m256i*> (g.holdCounter), _mm256_blendv_epi8 (heldCounter, a.holdCounter, active));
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

        transpose (columns);

        for (int l = 0; l < lanesPerVector; ++l)
            if (activeLanes[l] != 0)
                _mm256_storeu_ps (out[l] + p, columns[l]);
    }

    for (; p < n; ++p)
        for (int l = 0; l < lanesPerVector; ++l)
            if (activeLanes[l] != 0)
                out[l][p] = y[p][l];
}

/** Biquad::end_run's flush of a run's end: states this small carry nothing audible. */
void flushSectionB (LaneGroup& g, int l) noexcept
{
    for (const auto row : { bx1, bx2, by1, by2 })
        if (std::abs (g.state[row][l]) < 1.0e-20f)
            g.state[row][l] = 0.0f;
}

void loadLane (LaneGroup& g, int l, const Filter& filter) noexcept
{
    const auto& A = filter.sectionA;
    g.state[ax1][l] = A.x1;
    g.state[ax2][l] = A.x2;
    g.state[ay1][l] = A.y1;
    g.state[ay2][l] = A.y2;
    g.state[level][l] = filter.peakFollower.level;
    g.holdCounter[l] = filter.peakFollower.holdCounter;
    g.coefficient[attack][l] = filter.peakFollower.attackCoefficient;
    g.coefficient[release][l] = filter.peakFollower.releaseCoefficient;
    g.holdLength[l] = filter.peakFollower.holdLength;

    const auto run = filter.sectionB.biquad.begin_run();
    g.state[bx1][l] = run.xNew;
    g.state[bx2][l] = run.xOld;
    g.state[by1][l] = run.yNew;
    g.state[by2][l] = run.yOld;

    float c[numDecimatorSections], xs[numDecimatorSections], ys[numDecimatorSections];
    filter.decimator.get_coefs (c);
    filter.decimator.get_states (xs, ys);

    for (int k = 0; k < numDecimatorSections; ++k)
    {
        g.coefficient[dc0 + k][l] = c[k];
        g.state[dx0 + k][l] = xs[k];
        g.state[dy0 + k][l] = ys[k];
    }
}

void storeLane (const LaneGroup& g, int l, Filter& filter, long samplesRun) noexcept
{
    auto& A = filter.sectionA;
    A.x1 = g.state[ax1][l];
    A.x2 = g.state[ax2][l];
    A.y1 = g.state[ay1][l];
    A.y2 = g.state[ay2][l];
    filter.peakFollower.level = g.state[level][l];
    filter.peakFollower.holdCounter = g.holdCounter[l];

    auto& biquad = filter.sectionB.biquad;
    auto run = biquad.begin_run();
    run.xNew = g.state[bx1][l];
    run.xOld = g.state[bx2][l];
    run.yNew = g.state[by1][l];
    run.yOld = g.state[by2][l];
    biquad.end_run (run, samplesRun);

    float xs[numDecimatorSections], ys[numDecimatorSections];

    for (int k = 0; k < numDecimatorSections; ++k)
    {
        xs[k] = g.state[dx0 + k][l];
        ys[k] = g.state[dy0 + k][l];
    }

    filter.decimator.set_states (xs, ys);
}

void setRunCoefficients (LaneGroup& g, int l, const FilterRun& run) noexcept
{
    for (int k = 0; k < 5; ++k)
    {
        g.coefficient[aCoefficients + k][l] = run.a[k];
        g.coefficient[bCoefficients + k][l] = run.b[k];
    }
}

/** Up to eight lanes side by side. Their runs' starts and ends cut the time into segments;
    in each, a lane either runs with its present run's coefficients or holds. */
void processGroup (const FilterLane* lanes, int count) noexcept
{
    LaneGroup g;
    int next[lanesPerVector] {}; // each lane's present run
    int coefficientsOf[lanesPerVector]; // the run whose coefficients the lane holds
    long samplesRun[lanesPerVector] {}; // oversampled

    for (int l = 0; l < count; ++l)
    {
        loadLane (g, l, *lanes[l].filter);
        coefficientsOf[l] = -1;
    }

    for (int t = INT_MIN;;)
    {
        alignas (32) std::int32_t activeLanes[lanesPerVector] {};
        auto end = INT_MAX;
        auto anyRunning = false, anyLeft = false;

        for (int l = 0; l < count; ++l)
        {
            const auto& lane = lanes[l];

            while (next[l] < lane.numRuns && lane.runs[next[l]].length <= 0)
                ++next[l];

            if (next[l] >= lane.numRuns)
                continue;

            anyLeft = true;
            const auto& run = lane.runs[next[l]];

            if (t < run.start)
            {
                end = std::min (end, run.start);
                continue;
            }

            end = std::min (end, run.start + run.length);
            activeLanes[l] = -1;
            anyRunning = true;

            if (coefficientsOf[l] != next[l])
            {
                setRunCoefficients (g, l, run);
                coefficientsOf[l] = next[l];
            }
        }

        if (! anyLeft)
            break;

        if (anyRunning)
        {
            const float* in[lanesPerVector];
            float* out[lanesPerVector];

            for (auto at = t; at < end; at += chunkLength)
            {
                for (int l = 0; l < lanesPerVector; ++l)
                {
                    in[l] = activeLanes[l] != 0 ? lanes[l].input + 2 * (long) at : nullptr;
                    out[l] = activeLanes[l] != 0 ? lanes[l].output + at : nullptr;
                }

                runChunk (g, activeLanes, in, out, std::min (chunkLength, end - at));
            }

            for (int l = 0; l < count; ++l)
            {
                if (activeLanes[l] == 0)
                    continue;

                samplesRun[l] += 2 * (long) (end - t);
                const auto& run = lanes[l].runs[next[l]];

                if (end == run.start + run.length)
                {
                    flushSectionB (g, l);
                    ++next[l];
                }
            }
        }

        t = end;
    }

    for (int l = 0; l < count; ++l)
        if (samplesRun[l] > 0)
            storeLane (g, l, *lanes[l].filter, samplesRun[l]);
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
