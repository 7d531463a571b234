/*
 * Moves a value in a straight line toward a target: setTarget picks a per-sample step from the
 * ramp time and rate, advance moves current by that step per sample and zeroes it on arrival, and
 * setRate rescales a running step.
 */
#include "engine/LinearRamp.h"

LinearRamp::LinearRamp (float rampTimeSeconds, float sampleRate, float initialTarget) noexcept
    : time (rampTimeSeconds)
    , rate (sampleRate)
    , target (initialTarget)
    , current (initialTarget)
{
}

void LinearRamp::setTarget (float newTarget) noexcept
{
    if (time == 0.0f || rate <= 0.0f)
    {
        current = newTarget;
        step = 0.0;
    }
    else
    {
        // The step is full scale per sample: 0.01 s at 44100 Hz gives 1/441, so a 0.5 change takes
        // about 221 samples.
        step = 1.0 / ((double) time * (double) rate);
    }

    target = newTarget;
}

void LinearRamp::advance (int numSamples) noexcept
{
    if (step == 0.0 || numSamples <= 0)
        return;

    const auto distance = step * numSamples;
    const auto goal = (double) target;

    if (current < goal)
        current = current + distance >= goal ? goal : current + distance;
    else if (current > goal)
        current = current - distance <= goal ? goal : current - distance;

    // Zeroing the step on arrival is what makes isMoving report false.
    if (current == goal)
        step = 0.0;
}

void LinearRamp::setRate (float newRate) noexcept
{
    if (newRate <= 0.0f)
        return;

    // Scaling by old over new rate keeps the slope per second; doubling the rate halves the step.
    step *= (double) rate / (double) newRate;
    rate = newRate;
}

void LinearRamp::snapToTarget() noexcept
{
    current = target;
    step = 0.0;
}
