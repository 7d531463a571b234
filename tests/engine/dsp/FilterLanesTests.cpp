/*
 * Compares processFilterLanes, which takes several FilterLane entries (filter, input, output,
 * runs) in one call, with running each run alone through Filter::processAndDecimate with that
 * run's coefficients loaded. makeRuns builds each lane's runs from a second filter retuned to
 * random cutoffs. runOneByOne is the reference: it swaps each run's coefficients into sections A
 * and B and restores the filter's own afterwards. snapshot and stateName turn all filter state
 * into bits with readable names. Outputs and states must match bit for bit, and output positions
 * that no run covers must still hold the sentinel.
 */
#include "engine/FilterLanes.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

// Several voices' filters run side by side must each give exactly what the filter gives
// alone, run by run with each run's coefficients, and leave every state as that leaves it.
// The binary also runs with the portable kernels, where the lanes run one at a time.
namespace
{
enum class Layout
{
    aligned, // every lane: four runs of 64
    misaligned, // runs of 1 to 100 samples starting anywhere, with gaps
    someIdle, // misaligned, and every third lane has no run at all
};

// One parameter set for the main test; the fields feed setUp, makeRuns and makeInput, and name
// becomes the test's suffix.
struct LanesCase
{
    const char* name;
    int numLanes;
    float hostRate;
    Layout layout;
    float resonance; // below 0: each lane its own, 0 .. 1
    float amplitude; // of the noise fed in; loud input drives the limiter
    float holdTime; // the limiter's hold, seconds
    bool drivesLimiter; // checked: the limiter divides by the end
};

// Each lane yields 256 outputs from 512 inputs, and every run lies inside this range.
constexpr int blockLength = 256;
constexpr float sentinel = 12345.0f; // in the outputs wherever no run writes

// Copying the representation makes comparisons bit-exact, so +0 and -0 differ and any change in
// the last bit fails.
std::uint32_t bitsOf (float v)
{
    std::uint32_t bits;
    std::memcpy (&bits, &v, sizeof (bits));
    return bits;
}

// A negative resonance cycles the lanes through 0, 0.25, 0.5, 0.75 and 1 by lane modulo 5; lane 7
// gets 0.5.
float laneResonance (const LanesCase& c, int lane)
{
    return c.resonance >= 0.0f ? c.resonance : float (lane % 5) / 4.0f;
}

// The cutoff rises 400 Hz per lane from 300 Hz (lane 2 gets 1100 Hz), so no two lanes are tuned
// alike.
void setUp (Filter& filter, const LanesCase& c, int lane)
{
    filter.peakFollower.holdTime = c.holdTime;
    filter.setSampleRate (c.hostRate);
    filter.setResonance (laneResonance (c, lane));
    filter.setCutoff (300.0f + 400.0f * (float) lane);
}

// Runs come back in rising start order without overlap. someIdle gives every third lane none,
// aligned gives four back-to-back runs of 64, and otherwise lengths are drawn from a table,
// starting at lane % 3, with a 1 to 20 sample gap before a run one time in four.
std::vector<FilterRun> makeRuns (const LanesCase& c, const Filter& prototype, int lane, std::mt19937& rng)
{
    // Each run gets the coefficients of another cutoff, 20 Hz to 20 kHz.
    Filter designer;
    setUp (designer, c, lane);
    // The octave is uniform in [0, log2 1000), so 20 * 2^octave spreads cutoffs log-uniformly from
    // 20 Hz to just under 20 kHz.
    std::uniform_real_distribution<float> octave (0.0f, std::log2 (1000.0f));
    const auto design = [&] (FilterRun& run)
    {
        designer.setCutoff (20.0f * std::exp2 (octave (rng)));
        // Only the designer is retuned; the lane's own filter keeps its coefficients.
        captureFilterCoefficients (designer, run);
    };

    std::vector<FilterRun> runs;

    if (c.layout == Layout::someIdle && lane % 3 == 2)
        return runs;

    if (c.layout == Layout::aligned)
    {
        for (int start = 0; start < blockLength; start += 64)
        {
            FilterRun run;
            run.start = start;
            run.length = 64;
            design (run);
            runs.push_back (run);
        }

        return runs;
    }

    const int lengths[] { 1, 1, 2, 3, 7, 16, 33, 64, 100 };
    std::uniform_int_distribution<int> pick (0, (int) std::size (lengths) - 1), gap (0, 3), gapLength (1, 20);

    // Starting at lane % 3 staggers the run boundaries of neighbouring lanes.
    for (int start = lane % 3; start < blockLength;)
    {
        if (gap (rng) == 0)
            start += gapLength (rng);

        FilterRun run;
        run.start = start;
        // A run is clipped to the samples left. Once a gap pushes start to 256 or beyond, the
        // length is zero or negative and the loop ends.
        run.length = std::min (lengths[pick (rng)], blockLength - start);

        if (run.length <= 0)
            break;

        design (run);
        runs.push_back (run);
        start += run.length;
    }

    // A lane whose first run is the filter's own coefficients, unchanged.
    if (lane == 0 && ! runs.empty())
        captureFilterCoefficients (prototype, runs.front());

    return runs;
}

/** Noise in bursts, loud then quiet, so that the limiter attacks, holds and releases. */
std::vector<float> makeInput (const LanesCase& c, int numSamples, std::mt19937& rng)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> in ((size_t) numSamples);

    // Bursts alternate every 96 samples: 0 to 95 at full amplitude, 96 to 191 at one thousandth,
    // and so on.
    for (int i = 0; i < numSamples; ++i)
        in[(size_t) i] = c.amplitude * noise (rng) * ((i / 96) % 2 == 0 ? 1.0f : 0.001f);

    return in;
}

/** What processFilterLanes must give: each run through processAndDecimate on its own. */
void runOneByOne (Filter& filter, const float* input, float* output, const std::vector<FilterRun>& runs)
{
    // The filter's own coefficients are saved here and put back at the end. snapshot compares
    // coefficients too, so the lanes path must likewise leave each filter with its own.
    auto& A = filter.sectionA;
    auto& biquad = filter.sectionB.biquad;
    const float ownB[3] { A.b[0], A.b[1], A.b[2] }, ownA[3] { A.a[0], A.a[1], A.a[2] };
    const float ownBiquadB[3] { biquad.get_b (0), biquad.get_b (1), biquad.get_b (2) };
    const float ownBiquadA[3] { biquad.get_a (0), biquad.get_a (1), biquad.get_a (2) };
    std::vector<float> scratch (2 * blockLength);

    for (const auto& run : runs)
    {
        // run.a holds section A's b0..b2 then a1 and a2, with a0 left unchanged. run.b holds the
        // biquad's b0..b2, a1 and a2, with a0 passed as 1.
        A.b[0] = run.a[0];
        A.b[1] = run.a[1];
        A.b[2] = run.a[2];
        A.a[1] = run.a[3];
        A.a[2] = run.a[4];
        const float b[3] { run.b[0], run.b[1], run.b[2] }, a[3] { 1.0f, run.b[3], run.b[4] };
        biquad.set_coefs (b, a);
        // The input offset is twice the run start, as each output consumes two inputs; scratch is
        // sized for a whole block at the input rate.
        filter.processAndDecimate (input + 2 * run.start, scratch.data(), output + run.start, run.length);
    }

    std::copy (ownB, ownB + 3, A.b);
    std::copy (ownA, ownA + 3, A.a);
    biquad.set_coefs (ownBiquadB, ownBiquadA);
}

/** Every state and coefficient member, as bits. */
std::vector<std::uint32_t> snapshot (const Filter& f)
{
    // The push order must match stateNames, then 16 decimator entries, the hold counter and the
    // dirty flag, which is the order stateName decodes.
    const auto& A = f.sectionA;
    const auto run = f.sectionB.biquad.begin_run();
    std::vector<std::uint32_t> s;

    for (const auto v : { A.x1, A.x2, A.y1, A.y2, f.peakFollower.level, run.xNew, run.xOld, run.yNew, run.yOld,
                          A.b[0], A.b[1], A.b[2], A.a[0], A.a[1], A.a[2], A.prewarpFrequency,
                          f.sectionB.biquad.get_b (0), f.sectionB.biquad.get_b (1), f.sectionB.biquad.get_b (2),
                          f.sectionB.biquad.get_a (0), f.sectionB.biquad.get_a (1), f.sectionB.biquad.get_a (2),
                          f.sectionB.prewarpFrequency })
        s.push_back (bitsOf (v));

    // x and y are interleaved per k, which stateName decodes with k % 2 and k / 2.
    for (int k = 0; k < 8; ++k)
    {
        s.push_back (bitsOf (f.decimator.x_data()[k]));
        s.push_back (bitsOf (f.decimator.y_data()[k]));
    }

    s.push_back ((std::uint32_t) f.peakFollower.holdCounter);
    s.push_back (f.coefficientsDirty ? 1u : 0u);
    return s;
}

const char* const stateNames[] { "A x1", "A x2", "A y1", "A y2", "level", "B x1", "B x2", "B y1", "B y2",
                                 "A b0", "A b1", "A b2", "A a0", "A a1", "A a2", "A prewarp",
                                 "B b0", "B b1", "B b2", "B a0", "B a1", "B a2", "B prewarp" };

// Past the 23 named entries: index 26 gives k = 3, "decimator y1"; index 39 is the hold counter
// and 40 the dirty flag.
std::string stateName (size_t index)
{
    if (index < std::size (stateNames))
        return stateNames[index];

    const auto k = index - std::size (stateNames);
    return k < 16 ? "decimator " + std::string (k % 2 == 0 ? "x" : "y") + std::to_string (k / 2)
                  : (k == 16 ? "hold counter" : "coefficients dirty");
}

// Lets gtest print a case by its name in failure messages.
void PrintTo (const LanesCase& c, std::ostream* os)
{
    *os << c.name;
}

class FilterLanesCases : public testing::TestWithParam<LanesCase>
{
};
} // namespace

// Each lane has two filters, set up and warmed identically; one goes through processFilterLanes
// and the other through runOneByOne. Outputs, every state bit and 64 further samples must then
// match. One rng serves all lanes in a fixed order, so inputs and runs depend on the lane count.
TEST_P (FilterLanesCases, EachLaneGivesWhatItsFilterGivesRunByRun)
{
    const auto& c = GetParam();
    std::mt19937 rng (17);

    std::vector<std::unique_ptr<Filter>> lanesFilters, alone;
    std::vector<std::vector<float>> inputs, laneOutputs, aloneOutputs;
    std::vector<std::vector<FilterRun>> runs;

    for (int l = 0; l < c.numLanes; ++l)
    {
        lanesFilters.push_back (std::make_unique<Filter>());
        alone.push_back (std::make_unique<Filter>());

        // Both start from the same non-trivial states.
        const auto warmUp = makeInput (c, 2 * 40, rng);
        std::vector<float> scratch (2 * 40), out (40);

        // The same warm-up input goes through both filters, so they enter the comparison in
        // identical states.
        for (auto* f : { lanesFilters.back().get(), alone.back().get() })
        {
            setUp (*f, c, l);
            f->processAndDecimate (warmUp.data(), scratch.data(), out.data(), 40);
        }

        inputs.push_back (makeInput (c, 2 * blockLength, rng));
        laneOutputs.emplace_back (blockLength, sentinel);
        aloneOutputs.emplace_back (blockLength, sentinel);
        // The reference filter serves as lane 0's prototype; it holds the same coefficients as its
        // twin after identical setup.
        runs.push_back (makeRuns (c, *alone.back(), l, rng));
    }

    std::vector<FilterLane> lanes ((size_t) c.numLanes);

    for (size_t l = 0; l < lanes.size(); ++l)
        lanes[l] = { lanesFilters[l].get(), inputs[l].data(), laneOutputs[l].data(), runs[l].data(), (int) runs[l].size() };

    {
        // The allocation check spans only the processFilterLanes call.
        vellix::test::ScopedAllocationCheck allocations;
        processFilterLanes (lanes.data(), (int) lanes.size());
        EXPECT_EQ (allocations.allocations(), 0u);
    }

    auto anyLimiting = false;

    for (size_t l = 0; l < lanes.size(); ++l)
    {
        SCOPED_TRACE (testing::Message() << "lane " << l);
        auto& filter = *alone[l];
        runOneByOne (filter, inputs[l].data(), aloneOutputs[l].data(), runs[l]);
        // A peak level above 1 on any reference filter counts as the limiter having acted.
        anyLimiting = anyLimiting || filter.peakFollower.level > 1.0f;

        for (int i = 0; i < blockLength; ++i)
            ASSERT_EQ (bitsOf (laneOutputs[l][(size_t) i]), bitsOf (aloneOutputs[l][(size_t) i]))
                << "output sample " << i << ": " << laneOutputs[l][(size_t) i] << " against " << aloneOutputs[l][(size_t) i];

        const auto lanesState = snapshot (*lanesFilters[l]), aloneState = snapshot (filter);

        for (size_t k = 0; k < lanesState.size(); ++k)
            ASSERT_EQ (lanesState[k], aloneState[k]) << stateName (k);

        // The states left carry on through a plain call with the filter's own coefficients.
        const auto more = makeInput (c, 2 * 64, rng);
        std::vector<float> scratch (2 * 64), afterLanes (64), afterAlone (64);
        // A plain call with each filter's own coefficients shows that the states left behind carry
        // on identically.
        lanesFilters[l]->processAndDecimate (more.data(), scratch.data(), afterLanes.data(), 64);
        filter.processAndDecimate (more.data(), scratch.data(), afterAlone.data(), 64);

        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (bitsOf (afterLanes[(size_t) i]), bitsOf (afterAlone[(size_t) i])) << "following sample " << i;
    }

    if (c.drivesLimiter)
    {
        EXPECT_TRUE (anyLimiting) << "the case does not drive the limiter as it means to";
    }
}

// Lane counts from 1 to 9 and 16 cover a range of group sizes; an amplitude of 1e-39 is below
// FLT_MIN, so that case's input is subnormal.
INSTANTIATE_TEST_SUITE_P (
    FilterLanes,
    FilterLanesCases,
    testing::Values (
        LanesCase { "OneLaneAligned", 1, 48000.0f, Layout::aligned, 0.5f, 1.0f, 0.0f, false },
        LanesCase { "OneLaneMisaligned", 1, 44100.0f, Layout::misaligned, 0.8f, 1.0f, 0.0f, false },
        // Every group size moves its states in and out in a way of its own.
        LanesCase { "TwoLanesMisaligned", 2, 48000.0f, Layout::misaligned, -1.0f, 1.0f, 0.0f, false },
        LanesCase { "ThreeLanesAligned", 3, 44100.0f, Layout::aligned, 0.6f, 1.0f, 0.0f, false },
        LanesCase { "FourLanesLimitingWithHold", 4, 48000.0f, Layout::misaligned, 0.7f, 3000.0f, 0.0005f, true },
        LanesCase { "FiveLanesSomeIdle", 5, 96000.0f, Layout::someIdle, -1.0f, 1.0f, 0.0f, false },
        LanesCase { "SixLanesAligned", 6, 48000.0f, Layout::aligned, 0.6f, 1.0f, 0.0f, false },
        LanesCase { "SixLanesMisaligned", 6, 44100.0f, Layout::misaligned, 0.9f, 1.0f, 0.0f, false },
        LanesCase { "SixLanesLimitingWithHold", 6, 48000.0f, Layout::misaligned, 0.7f, 3000.0f, 0.0005f, true },
        LanesCase { "EightLanesSelfOscillating", 8, 96000.0f, Layout::misaligned, 1.0f, 1.0f, 0.0f, true },
        LanesCase { "EightLanesAligned", 8, 96000.0f, Layout::aligned, -1.0f, 1.0f, 0.0f, true },
        LanesCase { "NineLanes", 9, 48000.0f, Layout::misaligned, -1.0f, 200.0f, 0.0002f, true },
        LanesCase { "SevenLanesSomeIdle", 7, 48000.0f, Layout::someIdle, 0.8f, 1.0f, 0.0f, false },
        LanesCase { "SixteenLanes", 16, 44100.0f, Layout::misaligned, -1.0f, 1.0f, 0.0f, true },
        LanesCase { "SixLanesSubnormalInput", 6, 48000.0f, Layout::misaligned, 0.3f, 1.0e-39f, 0.0f, false },
        // Section B's states fall below its flush level between runs and rise again.
        LanesCase { "SixLanesAtTheStateFlushLevel", 6, 48000.0f, Layout::misaligned, 0.3f, 2.0e-18f, 0.0f, false }),
    [] (const testing::TestParamInfo<LanesCase>& info)
    { return std::string (info.param.name); });

// A lane with no runs and a null run pointer, and a call with no lanes, must change neither the
// filter state nor the output.
TEST (FilterLanes, LanesWithoutRunsAndEmptyCallsLeaveTheirFiltersAlone)
{
    Filter filter, untouched;

    for (auto* f : { &filter, &untouched })
    {
        f->setSampleRate (48000.0f);
        f->setResonance (0.5f);
        f->setCutoff (1000.0f);
    }

    std::vector<float> in (2 * 16, 1.0f), out (16, sentinel);
    const FilterLane lane { &filter, in.data(), out.data(), nullptr, 0 };
    processFilterLanes (&lane, 1);
    processFilterLanes (nullptr, 0);

    EXPECT_EQ (snapshot (filter), snapshot (untouched));

    for (const auto v : out)
        EXPECT_EQ (v, sentinel);
}

// One 2500-sample run per lane, far longer than the 256-sample block, is compared with a single
// processAndDecimate call over the whole input.
TEST (FilterLanes, ARunLongerThanAVoiceRendersAtOnceGivesWhatOneCallGives)
{
    // A lone lane takes such a run in parts, a group in short chunks.
    constexpr int length = 2500;

    for (const int numLanes : { 1, 6 })
    {
        SCOPED_TRACE (testing::Message() << numLanes << " lanes");
        const LanesCase c { "long", numLanes, 48000.0f, Layout::aligned, 0.7f, 1.0f, 0.0f, false };
        std::mt19937 rng (3);
        std::vector<std::unique_ptr<Filter>> lanesFilters, alone;
        std::vector<std::vector<float>> inputs, laneOutputs;
        std::vector<FilterRun> runs ((size_t) numLanes);
        std::vector<FilterLane> lanes;

        for (int l = 0; l < numLanes; ++l)
        {
            lanesFilters.push_back (std::make_unique<Filter>());
            alone.push_back (std::make_unique<Filter>());
            setUp (*lanesFilters.back(), c, l);
            setUp (*alone.back(), c, l);
            inputs.push_back (makeInput (c, 2 * length, rng));
            laneOutputs.emplace_back (length, sentinel);
            runs[(size_t) l].length = length;
            // Each run's coefficients come from the reference filter itself, so the reference
            // needs no coefficient swapping.
            captureFilterCoefficients (*alone.back(), runs[(size_t) l]);
        }

        for (int l = 0; l < numLanes; ++l)
            lanes.push_back ({ lanesFilters[(size_t) l].get(), inputs[(size_t) l].data(), laneOutputs[(size_t) l].data(), &runs[(size_t) l], 1 });

        processFilterLanes (lanes.data(), numLanes);

        for (int l = 0; l < numLanes; ++l)
        {
            SCOPED_TRACE (testing::Message() << "lane " << l);
            std::vector<float> scratch (2 * length), expected (length);
            alone[(size_t) l]->processAndDecimate (inputs[(size_t) l].data(), scratch.data(), expected.data(), length);

            for (int i = 0; i < length; ++i)
                ASSERT_EQ (bitsOf (laneOutputs[(size_t) l][(size_t) i]), bitsOf (expected[(size_t) i])) << "output sample " << i;

            // After the long run, every state and coefficient must also match the single call's.
            EXPECT_EQ (snapshot (*lanesFilters[(size_t) l]), snapshot (*alone[(size_t) l]));
        }
    }
}
