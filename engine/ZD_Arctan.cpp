#include "engine/ZD_Arctan.h"

#include <cmath>

namespace
{
constexpr double twoOverPi = 0.6366197723675814;
constexpr double slope = 1.8;
} // namespace

double ZD_Arctan::func (double x) const noexcept
{
    return std::atan (slope * x) * twoOverPi;
}

double ZD_Arctan::func_AD1 (double x) const noexcept
{
    // 0.277776 stands for 1 / (2 x 1.8) and is kept as the sound was voiced with it.
    return (x * std::atan (slope * x) - 0.277776 * std::log (1.0 + 3.24 * x * x)) * twoOverPi;
}

double ZD_Arctan::func_AD2 (double x) const noexcept
{
    // Exact second antiderivative: (x^2/2 - 1/(2a^2)) atan(ax) + x/(2a) - x ln(1 + a^2 x^2) / (2a).
    const auto ax = slope * x;
    const auto halfInvA = 0.5 / slope;
    return ((0.5 * x * x - halfInvA / slope) * std::atan (ax)
            + halfInvA * x
            - halfInvA * x * std::log (1.0 + ax * ax))
        * twoOverPi;
}
