/*
 * Runs the nonlinear two-pole model on blocks of four samples per control value: processSample
 * ramps g and k linearly from their last values towards the new ones across the four, then steps
 * both clipped integrators. Between calls it carries the integrators, the taps and r, the part the
 * node clip cut off, which feeds the next step's feedback.
 */
#include "engine/Filter2PoleType1.h"

namespace
{
constexpr float restOffset = 0.528f;
constexpr float stateLimit = 1.77376f;
constexpr float nodeLimit = 1.72876f;
constexpr float feedbackKnee = 0.28f;
constexpr float feedbackExcessGain = 0.182f;
} // namespace

void Filter2PoleType1::reset() noexcept
{
    s1 = s2 = restOffset;
    g = k = 0.0f;
    u = t1 = t2 = r = 0.0f;
}

void Filter2PoleType1::setOutputLevels (float level1, float level2, float level3) noexcept
{
    outLevel1 = level1;
    outLevel2 = level2;
    outLevel3 = level3;
}

void Filter2PoleType1::process (const float* in, float* out, const float* cutoff, const float* resonance, int n) noexcept
{
    for (int j = 0; j < n; ++j)
        processSample (in + 4 * j, out + 4 * j, cutoff[j], resonance[j]);
}

void Filter2PoleType1::processSample (const float* in, float* out, float cutoff, float resonance) noexcept
{
    // A quarter of the change each substep: going from g = 0 to a cutoff of 0.4, g is 0.1, 0.2,
    // 0.3, 0.4.
    const float dg = (cutoff - g) * 0.25f;
    const float dk = (resonance - k) * 0.25f;

    for (int i = 0; i < 4; ++i)
    {
        g += dg;
        k += dk;

        // Only the part of the feedback beyond the knee takes part, scaled down.
        float e = t2 - r;
        e = (e - clip (e, -feedbackKnee, feedbackKnee)) * feedbackExcessGain;

        const float x = driveLevel * in[i] - e - k * (t2 - 1.25f * e);

        s1 = clip (s1 + g * t2, -stateLimit, stateLimit);
        t1 = clipLow (s1 - restOffset, -1.8182f);

        const float u0 = x - t1;
        u = clip (u0, -nodeLimit, nodeLimit);
        r = u - u0;

        s2 = clip (s2 + g * u, -stateLimit, stateLimit);
        t2 = clipLow (s2 - restOffset, -1.72332f);

        out[i] = outLevel1 * t1 + outLevel2 * t2 + outLevel3 * u;
    }

    // Set to the exact targets so that rounding in the ramp does not build up.
    g = cutoff;
    k = resonance;
}
