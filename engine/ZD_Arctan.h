#pragma once

#include "engine/ZD_SoftClip.h"

/** Arc-tangent soft clipper saturating at +-1: 2/pi x atan(1.8 x). */
class ZD_Arctan final : public ZD_SoftClip
{
public:
    double func (double x) const noexcept override;
    double func_AD1 (double x) const noexcept override;
    double func_AD2 (double x) const noexcept override;
};
