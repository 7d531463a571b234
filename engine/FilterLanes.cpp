#include "engine/FilterLanes.h"

#include <algorithm>

void captureFilterCoefficients (const Filter& filter, FilterRun& run) noexcept
{
    const auto& A = filter.sectionA;
    run.a[0] = A.b[0];
    run.a[1] = A.b[1];
    run.a[2] = A.b[2];
    run.a[3] = A.a[1];
    run.a[4] = A.a[2];

    const auto B = filter.sectionB.biquad.begin_run();
    run.b[0] = B.b0;
    run.b[1] = B.b1;
    run.b[2] = B.b2;
    run.b[3] = B.a1;
    run.b[4] = B.a2;
}

void processFilterLanes (const FilterLane* lanes, int numLanes) noexcept
{
    // Stand-in: one lane at a time through the filter's own code.
    static thread_local float scratch[2 * 8192];

    for (int l = 0; l < numLanes; ++l)
    {
        auto& lane = lanes[l];
        auto& f = *lane.filter;
        FilterRun saved;
        captureFilterCoefficients (f, saved);

        for (int r = 0; r < lane.numRuns; ++r)
        {
            const auto& run = lane.runs[r];
            f.sectionA.b[0] = run.a[0];
            f.sectionA.b[1] = run.a[1];
            f.sectionA.b[2] = run.a[2];
            f.sectionA.a[1] = run.a[3];
            f.sectionA.a[2] = run.a[4];
            const float b[3] { run.b[0], run.b[1], run.b[2] }, a[3] { 1.0f, run.b[3], run.b[4] };
            f.sectionB.biquad.set_coefs (b, a);
            f.processAndDecimate (lane.input + 2 * run.start, scratch, lane.output + run.start, run.length);
        }

        f.sectionA.b[0] = saved.a[0];
        f.sectionA.b[1] = saved.a[1];
        f.sectionA.b[2] = saved.a[2];
        f.sectionA.a[1] = saved.a[3];
        f.sectionA.a[2] = saved.a[4];
        const float b[3] { saved.b[0], saved.b[1], saved.b[2] }, a[3] { 1.0f, saved.b[3], saved.b[4] };
        f.sectionB.biquad.set_coefs (b, a);
    }
}
