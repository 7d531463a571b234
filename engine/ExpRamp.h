#pragma once

#include "engine/ExpSegment.h"

#include <cstdint>

/** A value that glides exponentially from where it is to a new destination in about `time`
    seconds, built on an ExpSegment running from 0 to 1. Used for the filter cutoff, whose
    changes must sound even across octaves.

    The value is from + (to - from) x (segment offset + segment asymptote). */
class ExpRamp
{
public:
    ExpRamp (float sampleRate, float rampTimeSeconds, float initialValue, float endDistance) noexcept;

    /** Glides from the present value toward the new destination. */
    void setDestination (float destination) noexcept;

    /** Keeps the glide's length in seconds when the rate at which `advance` counts changes;
        a glide in progress continues from where it is. */
    void setRate (float newRate) noexcept;

    void advance (std::int64_t numSamples) noexcept;

    /** Ends any glide at the destination. */
    void jumpToDestination() noexcept;

    float getValue() const noexcept { return from + (to - from) * segment.get_value(); }

    bool isMoving() const noexcept { return from != to && segment.count > 0; }

    float rate;
    float time;
    float from;
    float to;
    float eps;
    zandrel::ohm::dsp::ExpSegment segment;

private:
    float coefficient() noexcept;

    // The last coefficient and what it came from: most destinations arrive with the same
    // time, rate and end distance, and the exponential is then not worked out again.
    float coefficientTime = 0.0f, coefficientRate = 0.0f, coefficientEps = 0.0f;
    float lastCoefficient = 0.0f;
};
