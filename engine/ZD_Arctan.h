#pragma once

#include "engine/ZD_SoftClip.h"

/** Arc-tangent soft clipper saturating at +-1: 2/pi x atan(1.8 x). */
class ZD_Arctan final : public ZD_SoftClip
{
public:
    double func (double x) const noexcept override;
    double func_AD1 (double x) const noexcept override;
    double func_AD2 (double x) const noexcept override;

    /** processSample over a run: output[k] is processSample (input[k]), with several
        samples shaped at a time; where an input is closer to the one before it than the
        tolerance, the curve at their midpoint is taken by another form, equal within a few
        units in the last place. The arrays may not overlap. */
    void processBlock (const double* input, double* output, int numSamples) noexcept;
};
