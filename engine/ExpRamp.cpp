/*
 * Maps an ExpSegment that runs from 0 to 1 onto the glide from `from` to `to`. The segment's
 * coefficient is taken from time, rate and eps: the shrinking distance falls by the factor eps
 * over time x rate samples.
 */
#include "engine/ExpRamp.h"

#include <cmath>

ExpRamp::ExpRamp (float sampleRate, float rampTimeSeconds, float initialValue, float endDistance) noexcept
    : rate (sampleRate)
    , time (rampTimeSeconds)
    , from (initialValue)
    , to (initialValue)
    , eps (endDistance)
{
    // from equals to here, so the value stays at initialValue while the segment is aimed from 0 at
    // 1.
    segment.target = 1.0f;
    segment.eps = eps;
    segment.coef = coefficient();
    segment.start (0.0f);
}

float ExpRamp::coefficient() noexcept
{
    // A time or rate that is zero, negative or NaN gives coefficient 0, which wipes out the whole
    // offset on the first sample advanced.
    if (! (time > 0.0f && rate > 0.0f))
        return 0.0f;

    if (time != coefficientTime || rate != coefficientRate || eps != coefficientEps)
    {
        coefficientTime = time;
        coefficientRate = rate;
        coefficientEps = eps;
        // coef^(time x rate) = eps. For example, 0.01 s at 48000 Hz with eps 0.001 gives exp(ln
        // 0.001 / 480), about 0.9857.
        lastCoefficient = std::exp (std::log (eps) / (time * rate));
    }

    return lastCoefficient;
}

void ExpRamp::setDestination (float destination) noexcept
{
    // Read before `to` changes, so the new glide starts at the present value without a jump.
    from = getValue();
    to = destination;
    segment.target = 1.0f;
    segment.eps = eps;
    segment.coef = coefficient();
    segment.start (0.0f);
}

void ExpRamp::setRate (float newRate) noexcept
{
    if (! (newRate > 0.0f))
        return;

    rate = newRate;
    segment.coef = coefficient();
    // The segment is re-aimed from where it stands, so its count is worked out again with the new
    // coefficient.
    segment.start (segment.get_value());
}

void ExpRamp::advance (std::int64_t numSamples) noexcept
{
    segment.advance (numSamples);
}

void ExpRamp::jumpToDestination() noexcept
{
    from = to;
    // Advancing by the whole count lands the segment on 1 and zeroes the count, so isMoving turns
    // false.
    segment.advance (segment.count);
}
