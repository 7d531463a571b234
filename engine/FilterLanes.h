#pragma once

#include "engine/Filter.h"

/** One stretch of a voice's filter input, with the coefficients the filter had for it. */
struct FilterRun
{
    int start = 0;  // first host-rate sample: the oversampled input starts at 2 * start
    int length = 0; // host-rate samples (2 * length oversampled), >= 1
    float a[5] {};  // section A: b0 b1 b2 a1 a2
    float b[5] {};  // section B: b0 b1 b2 a1 a2
};

/** A voice's filter and the stretches it is to run through. */
struct FilterLane
{
    Filter* filter = nullptr;
    const float* input = nullptr;    // oversampled, read from 2 * run.start on
    float* output = nullptr;         // host rate, written from run.start on
    const FilterRun* runs = nullptr; // ascending start, not overlapping; gaps allowed
    int numRuns = 0;
};

/** The filter's present coefficients into run.a and run.b. */
void captureFilterCoefficients (const Filter& filter, FilterRun& run) noexcept;

/** For every lane, each of its runs in order: what filter.processAndDecimate gives with the
    filter's coefficients set to the run's, the filter's own coefficients left as they are. */
void processFilterLanes (const FilterLane* lanes, int numLanes) noexcept;
