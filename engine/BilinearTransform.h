#pragma once

namespace zandrel::ohm::dsp
{
/** Maps analogue (s-plane) prototypes to digital coefficients with the bilinear
    transform, prewarped so that s = 1 lands exactly on frequency f.

    Designs are computed in double precision and stored as float.
*/
class BilinearTransform
{
public:
    /** Second order: (p0 + p1 s + p2 s^2) / (q0 + q1 s + q2 s^2) -> b[3], a[3] (a[0] = 1).
        Returns false and leaves b and a untouched when fs is not positive or the
        prototype has no usable denominator. */
    static bool map_s_to_z (const double p[3], const double q[3], double f, double fs, float b[3], float a[3]) noexcept;

    /** First order: (p0 + p1 s) / (q0 + q1 s) -> b[2], a[2] (a[0] = 1). */
    static bool map_s_to_z_1 (const double p[2], const double q[2], double f, double fs, float b[2], float a[2]) noexcept;

    /** 1 / tan (pi f / fs) with f held inside (0, 0.49 fs): at 0 the value is infinite and
        at or beyond fs / 2 it changes sign, which would make the design unstable. */
    static double prewarp_factor (double f, double fs) noexcept;
};
} // namespace zandrel::ohm::dsp
