/*
 * Computes the all-pass coefficients of a half-band polyphase filter from a transition width.
 * `design` clamps the width, derives `k` and `q`, and picks an odd order from the fixed
 * attenuation. `numerator` and `denominator` each sum an alternating series in `q` for one
 * coefficient index. `compute_coefs` turns each ratio of the two into one coefficient.
 */
#include "engine/PolyphaseIir2Designer.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace zandrel::ohm::dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double minTransition = 1.0e-9;
constexpr double maxTransition = 0.4999;

struct Design
{
    double k, q;
    int order;
};

// Binary exponentiation: exponent 5 (binary 101) multiplies result by base and by base^4. An
// exponent of 0 or less returns 1.
double integerPower (double base, long long exponent) noexcept
{
    double result = 1.0;

    while (exponent > 0)
    {
        if ((exponent & 1) != 0)
            result *= base;

        base *= base;
        exponent >>= 1;
    }

    return result;
}

Design design (double transition) noexcept
{
    jassert (transition > 0.0 && transition < 0.5);

    // Outside (0, 0.5) the design yields NaN, and the series below would never converge.
    if (! (transition >= minTransition))
        transition = minTransition;

    // The upper clamp keeps 1 - 2 * transition positive, so `k` stays below 1 and the fourth root
    // stays real.
    transition = std::min (transition, maxTransition);

    const double t = std::tan ((1.0 - 2.0 * transition) * pi / 4.0);
    const double k = t * t;
    const double kk = std::pow (1.0 - k * k, 0.25);
    const double e = 0.5 * (1.0 - kk) / (1.0 + kk);
    const double e4 = integerPower (e, 4);
    const double q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));

    const double p = std::pow (10.0, -PolyphaseIir2Designer::attenuationDb / 10.0);
    const double a = p / (1.0 - p);

    // The estimate is forced odd, and 1 becomes 3, so at least one coefficient exists. For
    // example, a ceiling of 4 becomes 5.
    auto order = int (std::ceil (std::log (a * a / 16.0) / std::log (q)));

    if (order % 2 == 0)
        ++order;

    if (order == 1)
        order = 3;

    return { k, q, order };
}

double numerator (int i, double q, int order) noexcept
{
    double sum = 0.0;

    // Ends only once a term's magnitude reaches 1e-100. With `q` below 1, the factor q^(m(m+1))
    // shrinks fast enough to get there.
    for (long long m = 0;; ++m)
    {
        const double sign = (m % 2 == 0) ? 1.0 : -1.0;
        const double term = sign * integerPower (q, m * (m + 1))
            * std::sin (double (2 * m + 1) * double (i) * pi / double (order));
        sum += term;

        if (std::abs (term) <= 1.0e-100)
            return sum;
    }
}

double denominator (int i, double q, int order) noexcept
{
    double sum = 0.5;

    for (long long m = 1;; ++m)
    {
        const double sign = (m % 2 == 0) ? 1.0 : -1.0;
        const double term = sign * integerPower (q, m * m)
            * std::cos (double (2 * m) * double (i) * pi / double (order));
        sum += term;

        if (std::abs (term) <= 1.0e-100)
            return sum;
    }
}
} // namespace

void PolyphaseIir2Designer::compute_coefs (std::vector<double>& coefs, double transition)
{
    const auto d = design (transition);
    // An order of 5 gives 2 coefficients; the minimum order of 3 gives 1.
    const int numCoefs = (d.order - 1) / 2;
    coefs.resize ((size_t) numCoefs);

    const double q4 = std::pow (d.q, 0.25);

    for (int i = 1; i <= numCoefs; ++i)
    {
        const double ratio = numerator (i, d.q, d.order) * q4 / denominator (i, d.q, d.order);
        const double ww = ratio * ratio;
        const double x = std::sqrt ((1.0 - ww / d.k) * (1.0 - ww * d.k)) / (1.0 + ww);
        coefs[(size_t) (i - 1)] = (1.0 - x) / (1.0 + x);
    }
}
} // namespace zandrel::ohm::dsp
