#pragma once

#include "engine/IFilter2PoleType1.h"

/** The filter model's stand-in that passes the signal through unchanged. */
class Filter2PoleType1Bypass final : public IFilter2PoleType1
{
public:
    Filter2PoleType1Bypass() noexcept = default;

    /** Copies 4n samples. */
    void process (const float* in, float* out, const float* cutoff, const float* resonance, int n) noexcept override;
    void reset() noexcept override { }
    void setDriveLevel (float) noexcept override { }
    void setOutputLevels (float, float, float) noexcept override { }
};
