#include "engine/ZD_Arctan.h"
#include "engine/CpuFeatures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

// The four-lane vectors live only inside the function built for processors that have them,
// where they never cross a call: the note about their calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

// Everything the run calls is inlined into it, so that it is compiled for each run's
// instruction set.
#define VELLIX_SHAPER_INLINE inline __attribute__ ((always_inline))

namespace
{
constexpr double twoOverPi = 0.6366197723675814;
constexpr double slope = 1.8;

// glibc's atan guards its rounding mode on every call, which made it the shaper's largest
// cost. These rational approximations are within an ulp or two of the library's results and
// are written once for a double and for vectors of two or four, so that a run of samples
// is shaped several at a time.
using Vec = double __attribute__ ((vector_size (16)));
using Bits = unsigned long long __attribute__ ((vector_size (16)));
using WideVec = double __attribute__ ((vector_size (32)));
using WideBits = unsigned long long __attribute__ ((vector_size (32)));

VELLIX_SHAPER_INLINE double select (bool condition, double a, double b) noexcept { return condition ? a : b; }

template <typename Mask, typename V>
VELLIX_SHAPER_INLINE V select (Mask condition, V a, V b) noexcept
{
    return condition ? a : b;
}

template <typename V>
struct BitsOf;

template <>
struct BitsOf<Vec>
{
    using Type = Bits;
};

template <>
struct BitsOf<WideVec>
{
    using Type = WideBits;
};

template <typename T>
VELLIX_SHAPER_INLINE T splat (double v) noexcept
{
    return T {} + v;
}

VELLIX_SHAPER_INLINE double absolute (double x) noexcept { return std::abs (x); }
template <typename V, typename B = typename BitsOf<V>::Type>
VELLIX_SHAPER_INLINE V absolute (V x) noexcept
{
    return (V) ((B) x & 0x7fffffffffffffffull);
}

VELLIX_SHAPER_INLINE double withSignOf (double magnitude, double x) noexcept { return std::copysign (magnitude, x); }
template <typename V, typename B = typename BitsOf<V>::Type>
VELLIX_SHAPER_INLINE V withSignOf (V magnitude, V x) noexcept
{
    return (V) ((B) magnitude | ((B) x & 0x8000000000000000ull));
}

/** A comparison's result (two or four lanes) as one bit a lane, the first lane lowest. */
template <typename Mask>
VELLIX_SHAPER_INLINE int laneBits (Mask mask) noexcept
{
    if constexpr (sizeof (Mask) == sizeof (WideVec))
        return __builtin_ia32_movmskpd256 ((WideVec) mask);
    else
        return __builtin_ia32_movmskpd ((Vec) mask);
}

/** Whether any lane of a comparison's result (two or four lanes, or a
    single comparison) is true. */
VELLIX_SHAPER_INLINE bool anyLane (bool condition) noexcept { return condition; }

template <typename Mask>
VELLIX_SHAPER_INLINE bool anyLane (Mask mask) noexcept
{
    return laneBits (mask) != 0;
}

/** Whether every lane of a comparison's result (two or four lanes, or a single comparison)
    is true. */
VELLIX_SHAPER_INLINE bool allLanes (bool condition) noexcept { return condition; }

template <typename Mask>
VELLIX_SHAPER_INLINE bool allLanes (Mask mask) noexcept
{
    return laneBits (mask) == (1 << (sizeof (Mask) / sizeof (double))) - 1;
}

/** atan of a reduced argument |r| <= tan (pi / 8): r plus r times a rational function of r^2. */
template <typename T>
VELLIX_SHAPER_INLINE T reducedArcTangent (T r) noexcept
{
    const auto z = r * r;
    const auto p = (((-8.750608600031904122785e-1 * z - 1.615753718733365076637e1) * z - 7.500855792314704667340e1) * z
                    - 1.228866684490136173410e2)
            * z
        - 6.485021904942025371773e1;
    const auto q = ((((z + 2.485846490142306297962e1) * z + 1.650270098316988542046e2) * z + 4.328810604912902668951e2) * z
                    + 4.853903996359136964868e2)
            * z
        + 1.945506571482613964425e2;

    return r * (z * p / q) + r;
}

/** atan of x, given a = |x|: the argument reduced to |r| <= tan (pi / 8) around 0, pi / 4 or
    pi / 2, then a rational function of r^2. */
template <typename T>
VELLIX_SHAPER_INLINE T arcTangentWithReduction (T x, T a) noexcept
{
    constexpr double moreBits = 6.123233995736765886130e-17;
    const auto one = splat<T> (1.0), zero = splat<T> (0.0);
    const auto beyond = a > 2.41421356237309504880;

    // Where every input lies beyond tan (3 pi / 8), as most of a heavily driven signal does,
    // the selections all pick the same case.
    if (allLanes (beyond))
        return withSignOf (1.57079632679489661923 + (reducedArcTangent (-1.0 / a) + moreBits), x);

    const auto middle = a > 0.66;
    const auto numerator = select (beyond, -one, select (middle, a - 1.0, a));
    const auto denominator = select (beyond, a, select (middle, a + 1.0, one));
    const auto offset = select (beyond, splat<T> (1.57079632679489661923), select (middle, splat<T> (0.78539816339744830962), zero));
    const auto extra = select (beyond, splat<T> (moreBits), select (middle, splat<T> (0.5 * moreBits), zero));

    return withSignOf (offset + (reducedArcTangent (numerator / denominator) + extra), x);
}

/** atan. Below the middle range there is nothing to reduce: the ratio is a / 1, which is a
    exactly, and the offsets are zeros added to a sum that is never -0, so that
    withSignOf (reducedArcTangent (a), x) gives the same. Runs of such inputs, most of a
    lightly driven signal, skip the division and the selections. */
template <typename T>
VELLIX_SHAPER_INLINE T arcTangent (T x) noexcept
{
    const auto a = absolute (x);

    if (! anyLane (a > 0.66))
        return withSignOf (reducedArcTangent (a), x);

    return arcTangentWithReduction (x, a);
}

VELLIX_SHAPER_INLINE double exponentAndMantissa (double u, double& mantissa) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &u, sizeof (bits));
    const auto exponent = (double) ((std::int64_t) (bits >> 52) - 1022);
    bits = (bits & 0x000fffffffffffffull) | 0x3fe0000000000000ull;
    std::memcpy (&mantissa, &bits, sizeof (bits));
    return exponent;
}

template <typename V, typename B = typename BitsOf<V>::Type>
VELLIX_SHAPER_INLINE V exponentAndMantissa (V u, V& mantissa) noexcept
{
    // The biased exponent as a double without an integer conversion: placed in the
    // mantissa of 2^52 and the 2^52 taken off again.
    const auto bits = (B) u;
    const auto exponent = (V) ((bits >> 52) | 0x4330000000000000ull) - (4503599627370496.0 + 1022.0);
    mantissa = (V) ((bits & 0x000fffffffffffffull) | 0x3fe0000000000000ull);
    return exponent;
}

/** The rational part of the logarithm's series around 1, x * z * p(x) / q(x), for both forms
    of the logarithm below. */
template <typename T>
VELLIX_SHAPER_INLINE T logarithmRationalTerm (T x, T z) noexcept
{
    const auto p = ((((1.01875663804580931796e-4 * x + 4.97494994976747001425e-1) * x + 4.70579119878881725854e0) * x
                     + 1.44989225341610930846e1)
                        * x
                    + 1.79368678507819816313e1)
            * x
        + 7.70838733755885391666e0;
    const auto q = ((((x + 1.12873587189167450590e1) * x + 4.52279145837532221105e1) * x + 8.29875266912776603211e1) * x
                    + 7.11544750618563894466e1)
            * x
        + 2.31251620126765340583e1;

    return x * (z * p / q);
}

/** Natural logarithm of a finite u >= 1: u = m 2^e with m in [sqrt (1/2), sqrt (2)), then a
    rational function of m - 1, with ln 2 split in two parts. */
template <typename T>
VELLIX_SHAPER_INLINE T logarithm (T u) noexcept
{
    T m;
    auto e = exponentAndMantissa (u, m);
    const auto low = m < 0.70710678118654752440;
    e = select (low, e - 1.0, e);
    const auto x = select (low, (m + m) - 1.0, m - 1.0);

    const auto z = x * x;
    auto y = logarithmRationalTerm (x, z);
    y = y - e * 2.121944400546905827679e-4;
    y = y - 0.5 * z;
    return (x + y) + e * 0.693359375;
}

/** logarithm (u) for 1 <= u < sqrt (2), with the same result: there the exponent is 0 and
    the reduced argument u - 1, both exact, and the terms they would add are zeros. */
template <typename T>
VELLIX_SHAPER_INLINE T logarithmBelowRootTwo (T u) noexcept
{
    const auto x = u - 1.0;
    const auto z = x * x;
    auto y = logarithmRationalTerm (x, z);
    y = y - 0.5 * z;
    return x + y;
}

template <typename T>
VELLIX_SHAPER_INLINE T curve (T x) noexcept
{
    return arcTangent (slope * x) * twoOverPi;
}

/** The first antiderivative at x, given the arc tangent of ax = slope x and the logarithm of
    1 + ax^2. */
template <typename T>
VELLIX_SHAPER_INLINE T antiderivativeFrom (T x, T arcTangentOfAx, T logarithmOfU) noexcept
{
    // 0.277776 stands for 1 / (2 x 1.8) and is kept as the sound was voiced with it.
    return (x * arcTangentOfAx - 0.277776 * logarithmOfU) * twoOverPi;
}

template <typename T>
VELLIX_SHAPER_INLINE T firstAntiderivative (T x) noexcept
{
    const auto ax = slope * x;
    return antiderivativeFrom (x, arcTangent (ax), logarithm (1.0 + ax * ax));
}

/** The previous lane's values: the last lane of `previous`, then v's lanes but its last. */
VELLIX_SHAPER_INLINE Vec shiftedIn (Vec previous, Vec v) noexcept { return __builtin_shuffle (previous, v, Bits { 1, 2 }); }
VELLIX_SHAPER_INLINE WideVec shiftedIn (WideVec previous, WideVec v) noexcept { return __builtin_shuffle (previous, v, WideBits { 3, 4, 5, 6 }); }

/** The curve at the midpoint of x and the input before it, from the arc tangent at x, where
    the two are closer than the tolerance: ax = slope x, u = 1 + ax^2, delta = x - before. */
template <typename T>
VELLIX_SHAPER_INLINE T midpointCurve (T ax, T u, T arcTangentOfAx, T delta) noexcept
{
    // atan (ax + d) = atan (ax) + atan (t), with t = d / (1 + ax (ax + d)) and
    // d = slope (midpoint - x). |d| < 1e-5, where atan (t) is t - t^3 / 3 to double precision:
    // the result is the curve at the midpoint within a few units in the last place.
    const auto d = -0.9 * delta;
    const auto t = d / (u + ax * d);
    return (arcTangentOfAx + (t - t * t * t * (1.0 / 3.0))) * twoOverPi;
}

/** processSample over n inputs, V's lanes at a time and the rest one by one. The same
    arithmetic whatever the width, so every width gives the same results. */
template <typename V>
VELLIX_SHAPER_INLINE void shapeRun (double& previousInput, double& previousAntiderivative, double tolerance,
                                    const double* in, double* out, int n) noexcept
{
    constexpr int lanes = (int) (sizeof (V) / sizeof (double));
    int k = 0;

    if (n >= lanes)
    {
        auto lastInput = splat<V> (previousInput), lastAntiderivative = splat<V> (previousAntiderivative);

        for (; k + lanes <= n; k += lanes)
        {
            V x;
            std::memcpy (&x, in + k, sizeof (x));
            const auto delta = x - shiftedIn (lastInput, x);
            const auto ax = slope * x;
            const auto u = 1.0 + ax * ax;
            const auto a = absolute (ax);
            V arcTangentOfAx, logarithmOfU;

            // Below 0.64 the arc tangent needs no reduction and u stays under sqrt (2), where the
            // shorter forms give the same results: most groups of a lightly driven signal.
            const auto light = ! anyLane (a > 0.64);

            if (light)
            {
                arcTangentOfAx = withSignOf (reducedArcTangent (a), ax);
                logarithmOfU = logarithmBelowRootTwo (u);
            }
            else
            {
                arcTangentOfAx = arcTangentWithReduction (ax, a);
                logarithmOfU = logarithm (u);
            }

            const auto antiderivative = antiderivativeFrom (x, arcTangentOfAx, logarithmOfU);
            auto y = (antiderivative - shiftedIn (lastAntiderivative, antiderivative)) / delta;

            // Inputs too close for the difference quotient take the curve at their midpoint.
            // They come in runs where a lightly driven signal moves slowly against the rate,
            // the more so the higher the rate: light groups take the midpoint's curve whether
            // or not any input is close, so that they cost the same at any rate.
            const auto tooClose = (delta < tolerance) & (delta > -tolerance);

            if (light || anyLane (tooClose))
                y = select (tooClose, midpointCurve (ax, u, arcTangentOfAx, delta), y);

            std::memcpy (out + k, &y, sizeof (y));
            lastInput = x;
            lastAntiderivative = antiderivative;
        }

        previousInput = lastInput[lanes - 1];
        previousAntiderivative = lastAntiderivative[lanes - 1];
    }

    for (; k < n; ++k)
    {
        const auto x = in[k];
        const auto delta = x - previousInput;
        const auto ax = slope * x;
        const auto u = 1.0 + ax * ax;
        const auto arcTangentOfAx = arcTangent (ax);
        const auto antiderivative = antiderivativeFrom (x, arcTangentOfAx, logarithm (u));
        out[k] = (delta < tolerance && delta > -tolerance) ? midpointCurve (ax, u, arcTangentOfAx, delta)
                                                           : (antiderivative - previousAntiderivative) / delta;
        previousInput = x;
        previousAntiderivative = antiderivative;
    }
}

using ShapeRun = void (*) (double&, double&, double, const double*, double*, int) noexcept;

__attribute__ ((target ("avx2"))) void shapeRunFourWide (double& x1, double& f1, double tolerance, const double* in, double* out, int n) noexcept
{
    shapeRun<WideVec> (x1, f1, tolerance, in, out, n);
}

void shapeRunTwoWide (double& x1, double& f1, double tolerance, const double* in, double* out, int n) noexcept
{
    shapeRun<Vec> (x1, f1, tolerance, in, out, n);
}

// Picked once, on the first shaped run: four lanes where the processor has them.
const ShapeRun shapeRunWithLanes = vellix::avx2KernelsEnabled() ? shapeRunFourWide : shapeRunTwoWide;
} // namespace

double ZD_Arctan::func (double x) const noexcept
{
    return curve (x);
}

double ZD_Arctan::func_AD1 (double x) const noexcept
{
    return firstAntiderivative (x);
}

double ZD_Arctan::func_AD2 (double x) const noexcept
{
    // Exact second antiderivative: (x^2/2 - 1/(2a^2)) atan(ax) + x/(2a) - x ln(1 + a^2 x^2) / (2a).
    const auto ax = slope * x;
    const auto halfInvA = 0.5 / slope;
    return ((0.5 * x * x - halfInvA / slope) * arcTangent (ax)
            + halfInvA * x
            - halfInvA * x * logarithm (1.0 + ax * ax))
        * twoOverPi;
}

void ZD_Arctan::processBlock (const double* input, double* output, int numSamples) noexcept
{
    shapeRunWithLanes (previousInput, previousAntiderivative, tolerance, input, output, numSamples);
}
