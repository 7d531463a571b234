/*
 * Implements FFTReal as an iterative complex radix-2 transform. The constructor builds a
 * bit-reversal table and half-length cosine and sine tables. do_fft and do_ifft scatter their data
 * into bit-reversed order in the work arrays, transform runs the butterfly passes in place, and
 * the results are then gathered into or out of the packed layout. The work arrays are shared, so
 * calls on one object must not overlap.
 */
#include "engine/FFTReal.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace zandrel::ohm::dsp
{
template <typename T>
FFTReal<T>::FFTReal (long requestedLength)
{
    jassert (requestedLength >= 2 && juce::isPowerOfTwo (requestedLength));

    // numBits becomes log2 of the length. For 8, the loop stops at 3 because 2 << 3 = 16 exceeds
    // 8. Any other length rounds down to a power of two.
    numBits = 1;
    while ((2L << numBits) <= requestedLength)
        ++numBits;

    length = 1L << numBits;

    bitReversed.resize ((size_t) length);
    for (long i = 0; i < length; ++i)
    {
        std::int64_t r = 0;
        // Mirrors the low numBits bits. With length 8, i = 1 (001) maps to 4 (100).
        for (int b = 0; b < numBits; ++b)
            r |= ((i >> b) & 1) << (numBits - 1 - b);
        bitReversed[(size_t) i] = r;
    }

    // Twiddles are computed in double precision and stored in the working precision.
    const auto half = (size_t) length / 2;
    cosTable.resize (half);
    sinTable.resize (half);
    for (size_t k = 0; k < half; ++k)
    {
        // Only angles below pi are stored, because the butterflies never index a twiddle at or
        // past N/2.
        const double angle = 2.0 * juce::MathConstants<double>::pi * double (k) / double (length);
        cosTable[k] = T (std::cos (angle));
        sinTable[k] = T (std::sin (angle));
    }

    workRe.resize ((size_t) length);
    workIm.resize ((size_t) length);
}

template <typename T>
void FFTReal<T>::transform (bool inverse) noexcept
{
    // -1 gives the forward kernel e^(-2 pi i k n / N); +1 gives the unnormalised inverse.
    const T sign = inverse ? T (1) : T (-1);

    for (long size = 2; size <= length; size <<= 1)
    {
        const long halfSize = size / 2;
        // The first pass only uses twiddle 0, at a step of N/2; the last pass uses every entry, at
        // a step of 1.
        const long tableStep = length / size;

        for (long start = 0; start < length; start += size)
        {
            for (long j = 0; j < halfSize; ++j)
            {
                const auto t = (size_t) (j * tableStep);
                const T wr = cosTable[t];
                const T wi = sign * sinTable[t];

                const auto a = (size_t) (start + j);
                const auto b = a + (size_t) halfSize;

                const T br = workRe[b] * wr - workIm[b] * wi;
                const T bi = workRe[b] * wi + workIm[b] * wr;

                workRe[b] = workRe[a] - br;
                workIm[b] = workIm[a] - bi;
                workRe[a] += br;
                workIm[a] += bi;
            }
        }
    }
}

template <typename T>
void FFTReal<T>::do_fft (T* f, const T* x) noexcept
{
    for (long i = 0; i < length; ++i)
    {
        // Scattering to bit-reversed positions lets the in-place passes finish in natural order.
        const auto r = (size_t) bitReversed[(size_t) i];
        workRe[r] = x[i];
        workIm[r] = T (0);
    }

    transform (false);

    const long half = length / 2;
    for (long k = 0; k <= half; ++k)
        f[k] = workRe[(size_t) k];

    // Bins 0 and N/2 of a real signal have no imaginary part, so only bins 1 to N/2 - 1 are
    // stored.
    for (long k = 1; k < half; ++k)
        f[half + k] = workIm[(size_t) k];
}

template <typename T>
void FFTReal<T>::do_ifft (const T* f, T* x) noexcept
{
    const long half = length / 2;

    // Rebuild the full Hermitian spectrum, already in bit-reversed order.
    for (long k = 0; k < length; ++k)
    {
        T re, im;

        if (k <= half)
        {
            re = f[k];
            im = (k > 0 && k < half) ? f[half + k] : T (0);
        }
        else
        {
            // Upper bins are the complex conjugates of bins N - k.
            re = f[length - k];
            im = -f[half + length - k];
        }

        const auto r = (size_t) bitReversed[(size_t) k];
        workRe[r] = re;
        workIm[r] = im;
    }

    transform (true);

    // For a Hermitian spectrum the imaginary parts are zero apart from rounding and are dropped;
    // nothing is divided by N.
    for (long i = 0; i < length; ++i)
        x[i] = workRe[(size_t) i];
}

template class FFTReal<float>;
} // namespace zandrel::ohm::dsp
