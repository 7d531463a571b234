#pragma once

#include "engine/Filter.h"

/** One stretch of a voice's filter input, with the coefficients the filter had for it. */
struct FilterRun
{
    int start = 0; // first host-rate sample: the oversampled input starts at 2 * start
    int length = 0; // host-rate samples (2 * length oversampled), >= 1
    float a[5] {}; // section A: b0 b1 b2 a1 a2 (Filter::sectionA.b[0..2], a[1], a[2])
    float b[5] {}; // section B: b0 b1 b2 a1 a2 (as sectionB.biquad.begin_run() gives them)
};

/** A voice's filter and the stretches it is to run through. */
struct FilterLane
{
    Filter* filter = nullptr;
    const float* input = nullptr; // oversampled, read from 2 * run.start on
    float* output = nullptr; // host rate, written from run.start on
    const FilterRun* runs = nullptr; // ascending start, not overlapping; gaps allowed
    int numRuns = 0;
};

/** The filter's present coefficients into run.a and run.b (start/length untouched). */
void captureFilterCoefficients (const Filter& filter, FilterRun& run) noexcept;

/** For every lane, for each of its runs in order: exactly what
      filter.processAndDecimate (input + 2 * start, scratch, output + start, length)
    gives with the filter's coefficients set to the run's — bit for bit, the filter's states
    (section A x1 x2 y1 y2, the peak follower's level and hold counter, section B's biquad
    history, the decimator) left as that sequence leaves them. The filter's own coefficient
    members (sectionA.b/a, the biquad's b/a, prewarpFrequency, coefficientsDirty) are left
    untouched. Lanes are distinct filters. With the AVX2 kernels (vellix::avx2KernelsEnabled())
    up to eight lanes run in one vector, more in groups of eight; otherwise (portable build,
    VELLIX_PORTABLE_KERNELS=1) one lane at a time through Filter's own code (set coefficients,
    processAndDecimate, restore coefficients). Never allocates, locks or waits.

    Each voice's filter is a recursion that waits on itself at every sample; eight of them in
    the lanes of one vector take about the time one takes alone. */
void processFilterLanes (const FilterLane* lanes, int numLanes) noexcept;
