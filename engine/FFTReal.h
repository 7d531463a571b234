#pragma once

#include <cstdint>
#include <vector>

namespace zandrel::ohm::dsp
{
/** Radix-2 fast Fourier transform of real data, length N = 2^bits.

    Spectrum layout ("packed"): f[k] holds the real part of bin k for 0 <= k <= N/2,
    f[N/2 + k] the imaginary part of bin k for 0 < k < N/2 (bins 0 and N/2 are real).
    The forward transform is X[k] = sum x[n] e^(-2 pi i k n / N); the inverse is not
    normalised, so forward then inverse multiplies the data by N.

    The tables are built by the constructor, which allocates; the transforms do not.
*/
template <typename T>
class FFTReal
{
public:
    /** length must be a power of two, at least 2. */
    explicit FFTReal (long length);
    virtual ~FFTReal() = default;

    long get_length() const noexcept { return length; }

    /** x: N real samples -> f: N packed spectrum values. */
    void do_fft (T* f, const T* x) noexcept;

    /** f: N packed spectrum values -> x: N real samples, scaled by N. */
    void do_ifft (const T* f, T* x) noexcept;

private:
    void transform (bool inverse) noexcept;

    long length = 0;
    int numBits = 0;
    std::vector<std::int64_t> bitReversed;
    std::vector<T> cosTable, sinTable;
    std::vector<T> workRe, workIm;
};

extern template class FFTReal<float>;
} // namespace zandrel::ohm::dsp
