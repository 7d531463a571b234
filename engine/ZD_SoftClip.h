#pragma once

/** A memoryless saturating curve with first-order antiderivative anti-aliasing.

    The output of `processSample` is the mean of the curve between the previous and the
    present input, (F(x) - F(x1)) / (x - x1), which suppresses the aliasing the curve
    would produce at the sample rate it runs at. Each instance carries the state of one
    channel. */
class ZD_SoftClip
{
public:
    virtual ~ZD_SoftClip() = default;

    virtual double func (double x) const noexcept = 0;
    virtual double func_AD1 (double x) const noexcept = 0;
    virtual double func_AD2 (double x) const noexcept = 0;

    /** One anti-aliased output sample. Inputs closer than the tolerance fall back to the
        curve at their midpoint, where the difference quotient would lose its precision. */
    double processSample (double x) noexcept
    {
        const auto antiderivative = func_AD1 (x);
        const auto delta = x - previousInput;

        const auto y = (delta < tolerance && delta > -tolerance)
            ? func (0.5 * (x + previousInput))
            : (antiderivative - previousAntiderivative) / delta;

        previousInput = x;
        previousAntiderivative = antiderivative;
        return y;
    }

    void resetState() noexcept
    {
        previousInput = 0.0;
        previousAntiderivative = 0.0;
    }

protected:
    double previousInput = 0.0;
    double previousAntiderivative = 0.0;
    double tolerance = 1e-5;
};
