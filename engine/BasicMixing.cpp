#include "engine/BasicMixing.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace zandrel::ohm::dsp
{
namespace
{
// The vector routines read ahead of what they write, so they are only safe when the
// ranges are the same block or do not overlap at all.
bool canVectorise (float* dst, const float* src, long n) noexcept
{
    if (dst == src)
        return true;

    const auto d = reinterpret_cast<std::uintptr_t> (dst);
    const auto s = reinterpret_cast<std::uintptr_t> (src);
    const auto bytes = std::uintptr_t (n) * sizeof (float);
    return d + bytes <= s || s + bytes <= d;
}

template <typename VectorOp>
void inChunks (float* dst, const float* src, long n, VectorOp&& op) noexcept
{
    constexpr long maxChunk = std::numeric_limits<int>::max();

    while (n > 0)
    {
        const auto chunk = std::min (n, maxChunk);
        op (dst, src, int (chunk));
        dst += chunk;
        src += chunk;
        n -= chunk;
    }
}

/** g(i) for a ramp from gainBegin towards gainEnd, each handed to put (i, g) in order: one
    running sum, so every function here forms the same floats. */
template <typename Put>
inline void forEachRampGain (long n, float gainBegin, float gainEnd, Put&& put) noexcept
{
    const float step = (gainEnd - gainBegin) / float (n);
    float g = gainBegin;

    for (long i = 0; i < n; ++i)
    {
        put (i, g);
        g += step;
    }
}
} // namespace

void BasicMixing::copy_1_1_vlrauto (float* dst, const float* src, long n, float gainBegin, float gainEnd) noexcept
{
    if (n <= 0)
        return;

    if (gainBegin != gainEnd)
    {
        forEachRampGain (n, gainBegin, gainEnd, [dst, src] (long i, float g) { dst[i] = src[i] * g; });
        return;
    }

    if (canVectorise (dst, src, n))
    {
        inChunks (dst, src, n, [gainBegin] (float* d, const float* s, int num)
                  { juce::FloatVectorOperations::copyWithMultiply (d, s, gainBegin, num); });
        return;
    }

    for (long i = 0; i < n; ++i)
        dst[i] = src[i] * gainBegin;
}

void BasicMixing::fill_vlrauto (float* dst, long n, float gainBegin, float gainEnd) noexcept
{
    if (n <= 0)
        return;

    if (gainBegin != gainEnd)
    {
        forEachRampGain (n, gainBegin, gainEnd, [dst] (long i, float g) { dst[i] = g; });
        return;
    }

    std::fill (dst, dst + n, gainBegin);
}

void BasicMixing::mix_1_1_vlrauto (float* dst, const float* src, long n, float gainBegin, float gainEnd) noexcept
{
    if (n <= 0)
        return;

    if (gainBegin != gainEnd)
    {
        forEachRampGain (n, gainBegin, gainEnd, [dst, src] (long i, float g) { dst[i] += src[i] * g; });
        return;
    }

    if (canVectorise (dst, src, n))
    {
        inChunks (dst, src, n, [gainBegin] (float* d, const float* s, int num)
                  { juce::FloatVectorOperations::addWithMultiply (d, s, gainBegin, num); });
        return;
    }

    for (long i = 0; i < n; ++i)
        dst[i] += src[i] * gainBegin;
}
} // namespace zandrel::ohm::dsp
