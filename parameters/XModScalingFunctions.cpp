/*
 * Each pair of functions converts a sub-parameter between its 0 … 1 position and its value along
 * one fixed curve. The LFO rate in beats uses powers of two. The rate in hertz uses powers of 100
 * over the range. Fade-in and envelope times in beats use CurveFamilies' rise-from-zero curves.
 * Sustain level is linear, and times in seconds are logarithmic between the range ends.
 */
#include "parameters/XModScalingFunctions.h"

#include "parameters/CurveFamilies.h"

#include <algorithm>
#include <cmath>

namespace zandrel::XModScalingFunctions
{
namespace
{
// exp (ln 4096) - 1 and exp (ln 65536) - 1, folded the way the curves have always been computed.
constexpr double introDivisor = 4094.999999999997;
constexpr double timeBaseDivisor = 65534.99999999998;

const double ln2 = std::log (2.0);
const double ln100 = std::log (100.0);
const double ln4096 = std::log (4096.0);
const double ln65536 = std::log (65536.0);

constexpr double minLfoRateInBeats = 1.0 / 64.0;
constexpr double maxLfoRateInBeats = 256.0;
constexpr double maxIntroInBeats = 256.0;

using CurveFamilies::confine;
using CurveFamilies::toNormalised;
} // namespace

double denormaliseLfoRateInBeats (double, double, double normalised)
{
    // For example, n = 0 gives 2^-6 = 1/64 beat, n = 0.5 gives 2^1 = 2 beats, and n = 1 gives 2^8
    // = 256 beats.
    return std::exp ((14.0 * normalised - 6.0) * ln2);
}

double normaliseLfoRateInBeats (double, double, double value)
{
    if (! std::isfinite (value))
        return 0.0;

    const auto x = confine (value, minLfoRateInBeats, maxLfoRateInBeats);
    // This inverts the curve as (log2 x + 6) / 14, so x = 2 beats gives 7 / 14 = 0.5.
    return toNormalised ((std::log (x) * (1.0 / ln2) + 6.0) / 14.0);
}

float denormaliseLfoRateInHertz (float rangeStart, float rangeEnd, float normalised)
{
    return CurveFamilies::growFromStart (rangeStart, rangeEnd, ln100, normalised);
}

float normaliseLfoRateInHertz (float rangeStart, float rangeEnd, float value)
{
    if (! std::isfinite (value))
        return 0.0f;

    const auto x = (float) confine (value, rangeStart, rangeEnd);
    // With rangeStart 0.2, a value of 2 Hz gives ln 10 / ln 100 = 0.5.
    return (float) toNormalised (std::log (x / rangeStart) / ln100);
}

float denormaliseLfoIntroInBeats (float, float, float normalised)
{
    return CurveFamilies::riseFromZero (maxIntroInBeats, ln4096, introDivisor, normalised);
}

float normaliseLfoIntroInBeats (float, float, float value)
{
    return CurveFamilies::riseFromZeroInverse (maxIntroInBeats, ln4096, introDivisor, value);
}

float denormaliseTimeBaseInBeats (float, float rangeEnd, float normalised)
{
    return CurveFamilies::riseFromZero (rangeEnd, ln65536, timeBaseDivisor, normalised);
}

float normaliseTimeBaseInBeats (float, float rangeEnd, float value)
{
    return CurveFamilies::riseFromZeroInverse (rangeEnd, ln65536, timeBaseDivisor, value);
}

float denormaliseEnvSusLevel (float, float, float normalised)
{
    // For example, n = 0.25 gives -0.5.
    return 2.0f * normalised - 1.0f;
}

float normaliseEnvSusLevel (float, float, float value)
{
    // For example, -0.5 gives 0.25.
    return (float) toNormalised ((value + 1.0f) * 0.5f);
}

float denormaliseTimeBase (float rangeStart, float rangeEnd, float normalised)
{
    // Written so that NaN also lands on the start rather than running through exp.
    if (! (normalised > 0.0f))
        return rangeStart;

    // Returning the end itself keeps the top exact, where exp of the log blend could round
    // slightly off.
    if (normalised >= 1.0f)
        return rangeEnd;

    const auto logStart = std::log (rangeStart);
    auto t = std::exp ((std::log (rangeEnd) - logStart) * normalised + logStart);
    // The log blend can round just outside either end, so the result is clamped back into the
    // range.
    t = std::min (t, rangeEnd);
    t = std::max (t, rangeStart);
    return t;
}

float normaliseTimeBase (float rangeStart, float rangeEnd, float value)
{
    if (! std::isfinite (value))
        return 0.0f;

    const auto x = std::min (std::max (value, rangeStart), rangeEnd);
    const auto logStart = std::log (rangeStart);
    // For 0.005 … 20 s, the geometric middle sqrt(0.1) ≈ 0.316 s maps to 0.5.
    return (float) toNormalised ((std::log (x) - logStart) / (std::log (rangeEnd) - logStart));
}
} // namespace zandrel::XModScalingFunctions
