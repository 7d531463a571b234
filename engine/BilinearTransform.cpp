#include "engine/BilinearTransform.h"

#include <algorithm>
#include <cmath>

namespace zandrel::ohm::dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Lowest usable corner relative to the rate; anything lower (or not a number) is taken
// as this. It keeps K finite, and keeps the single-precision coefficients of a lightly
// damped section from rounding onto the unit circle.
constexpr double minRelativeFrequency = 1.0e-4;
constexpr double maxRelativeFrequency = 0.49;

bool isUsableRate (double fs) noexcept
{
    return std::isfinite (fs) && fs > 0.0;
}
} // namespace

double BilinearTransform::prewarp_factor (double f, double fs) noexcept
{
    auto relative = f / fs;

    if (! (relative > minRelativeFrequency)) // also catches NaN
        relative = minRelativeFrequency;

    relative = std::min (relative, maxRelativeFrequency);
    return 1.0 / std::tan (pi * relative);
}

bool BilinearTransform::map_s_to_z (const double p[3], const double q[3], double f, double fs, float b[3], float a[3]) noexcept
{
    if (! isUsableRate (fs))
        return false;

    const auto k = prewarp_factor (f, fs);
    const auto kk = k * k;
    const auto d = q[0] + q[1] * k + q[2] * kk;

    if (d == 0.0 || ! std::isfinite (d))
        return false;

    b[0] = float ((p[0] + p[1] * k + p[2] * kk) / d);
    b[1] = float (2.0 * (p[0] - p[2] * kk) / d);
    b[2] = float ((p[0] - p[1] * k + p[2] * kk) / d);
    a[0] = 1.0f;
    a[1] = float (2.0 * (q[0] - q[2] * kk) / d);
    a[2] = float ((q[0] - q[1] * k + q[2] * kk) / d);
    return true;
}

bool BilinearTransform::map_s_to_z_1 (const double p[2], const double q[2], double f, double fs, float b[2], float a[2]) noexcept
{
    if (! isUsableRate (fs))
        return false;

    const auto k = prewarp_factor (f, fs);
    const auto e = q[0] + q[1] * k;

    if (e == 0.0 || ! std::isfinite (e))
        return false;

    b[0] = float ((p[0] + p[1] * k) / e);
    b[1] = float ((p[0] - p[1] * k) / e);
    a[0] = 1.0f;
    a[1] = float ((q[0] - q[1] * k) / e);
    return true;
}
} // namespace zandrel::ohm::dsp
