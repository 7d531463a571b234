#pragma once

#include <algorithm>
#include <cmath>

/** The curve families the parameters' range mappings are built from, shared by
    ScalingFunctions and XModScalingFunctions. Pure functions, callable from any thread;
    the normalise side never returns NaN or a value outside 0 ... 1.
*/
namespace zandrel::CurveFamilies
{
inline double confine (double x, double lo, double hi) { return std::min (std::max (x, lo), hi); }

/** Anything that is not a number inside 0 ... 1 would be stored as is by the range. */
inline double toNormalised (double n) { return std::isfinite (n) ? confine (n, 0.0, 1.0) : 0.0; }

/** end * (base^n - 1) / divisor, from 0 to end, with lnBase = ln (base) and divisor the
    curve's base - 1 as it has always been computed. */
inline float riseFromZero (double end, double lnBase, double divisor, float normalised)
{
    return (float) (end * (std::exp ((double) normalised * lnBase) - 1.0) / divisor);
}

inline float riseFromZeroInverse (double end, double lnBase, double divisor, float value)
{
    if (! std::isfinite (value))
        return 0.0f;

    const auto x = confine (value, 0.0, end);
    return (float) toNormalised (std::log (x / end * divisor + 1.0) / lnBase);
}

/** start * base^n with lnBase = ln (base), limited above by end. */
inline float growFromStart (double start, double end, double lnBase, float normalised)
{
    return (float) std::min (start * std::exp ((double) normalised * lnBase), end);
}
} // namespace zandrel::CurveFamilies
