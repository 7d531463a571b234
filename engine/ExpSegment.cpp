#include "engine/ExpSegment.h"

#include "parameters/ModulatorMath.h"

#include <cmath>

namespace zandrel::ohm::dsp
{
bool ExpSegment::aim (float v) noexcept
{
    asymptote = target;
    const auto d = v - target;

    if (std::abs (d) <= 0.05f && eps >= std::abs (d))
    {
        offset = 0.0f; // close enough: snap onto the target
        count = coef >= 1.0f ? neverEnds : 0;
        return false;
    }

    asymptote = d > 0.0f ? target - eps : target + eps;
    offset = v - asymptote;
    return true;
}

void ExpSegment::start (float v) noexcept
{
    if (!aim (v))
        return;

    if (coef >= 1.0f)
        count = neverEnds;
    else if (offset == 0.0f)
        count = 0;
    else if (eps == countedEps && offset == countedOffset && coef == countedCoef)
    {
        // The same length as the last segment started from the same distance: ramps that are
        // started again and again toward the same end (from 0 to 1) spare both logarithms.
        count = countedLength;
    }
    else
    {
        const auto distanceRatio = std::log (static_cast<double> (eps) / std::abs (static_cast<double> (offset)));
        const auto logCoef = std::log (coef); // single precision, as the samples are multiplied
        // The quotient can be huge (eps 0, coef just below 1) or NaN: convert without overflow.
        count = modulator_math::to_sample_count (std::ceil (distanceRatio / static_cast<double> (logCoef)));
        countedEps = eps;
        countedOffset = offset;
        countedCoef = coef;
        countedLength = count;
    }
}

void ExpSegment::start_with_count (float v, std::int64_t presetCount) noexcept
{
    if (!aim (v))
        return;

    if (coef >= 1.0f)
        count = neverEnds;
    else if (offset == 0.0f)
        count = 0;
    else
        count = presetCount;
}

void ExpSegment::advance (std::int64_t n) noexcept
{
    if (n < 0)
        n = 0;

    if (count - n <= 0)
    {
        offset = target - asymptote;
        count = 0;
        return;
    }

    offset *= modulator_math::pow_by_squaring (coef, n);
    count -= n;
}
} // namespace zandrel::ohm::dsp
