#pragma once

#include <vector>

namespace zandrel::ohm::dsp
{
/** Common interface of the half-band decimators (Downsampler2x<N>). */
class Downsampler2xInterface
{
public:
    virtual ~Downsampler2xInterface() = default;

    /** Copies the all-pass coefficients (as many as the decimator holds). */
    virtual void set_coefs (const float* coefs) noexcept = 0;

    /** Takes the first coefficients of a design, converted to float. */
    virtual void set_coefs (const std::vector<double>& coefs) noexcept = 0;

    /** One output sample from two consecutive input samples. */
    virtual float process_sample (const float in[2]) noexcept = 0;

    /** n output samples from 2n input samples. */
    virtual void process_block (float* out, const float* in, long n) noexcept = 0;

    virtual void clear_buffers() noexcept = 0;

    /** True when none of the all-pass output states holds a subnormal number. */
    virtual bool check_denormal() const noexcept = 0;
};
} // namespace zandrel::ohm::dsp
