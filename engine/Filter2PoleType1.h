#pragma once

#include "engine/IFilter2PoleType1.h"

#include <algorithm>

/** Nonlinear two-pole filter: two saturating integrators in a loop with a
    soft-limited feedback and three output taps (first integrator, second integrator,
    input node). Small signals see a state-variable low-pass whose coefficient g sets
    the natural frequency (2 asin (g / 2) radians per audio sample) and k the damping
    (1 / Q); neither is mapped from Hz or from a resonance setting here.

    The integrator states rest at 0.528, so the taps are 0 at rest and the states never
    decay into subnormal numbers.
*/
class Filter2PoleType1 final : public IFilter2PoleType1
{
public:
    Filter2PoleType1() noexcept = default;

    void process (const float* in, float* out, const float* cutoff, const float* resonance, int n) noexcept override;
    void reset() noexcept override;
    void setDriveLevel (float level) noexcept override { driveLevel = level; }
    void setOutputLevels (float level1, float level2, float level3) noexcept override;

    static float clip (float x, float lo, float hi) noexcept { return std::max (lo, std::min (x, hi)); }
    static float clipLow (float x, float lo) noexcept { return std::max (x, lo); }

private:
    void processSample (const float* in, float* out, float cutoff, float resonance) noexcept;

    float driveLevel = 1.0f;
    float outLevel1 = 1.0f, outLevel2 = 0.0f, outLevel3 = 0.0f;
    float g = 0.0f, k = 0.0f;
    float s1 = 0.528f, s2 = 0.528f; // the rest state, as after reset()
    float u = 0.0f;
    float t1 = 0.0f, t2 = 0.0f;
    float r = 0.0f;
};
