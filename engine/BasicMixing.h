#pragma once

namespace zandrel::ohm::dsp
{
/** Block copy and mix with a gain ramped linearly across the block. */
class BasicMixing
{
public:
    /** dst[i] = src[i] * g(i). When the gains differ, g(i) = gainBegin + i * (gainEnd - gainBegin) / n,
        so gainEnd is first reached by the next block. n <= 0 does nothing. */
    static void copy_1_1_vlrauto (float* dst, const float* src, long n, float gainBegin, float gainEnd) noexcept;

    /** dst[i] = g(i), the gains copy_1_1_vlrauto multiplies by, each the same float. */
    static void fill_vlrauto (float* dst, long n, float gainBegin, float gainEnd) noexcept;

    /** dst[i] += src[i] * g(i), with g(i) as for copy_1_1_vlrauto. n <= 0 does nothing. */
    static void mix_1_1_vlrauto (float* dst, const float* src, long n, float gainBegin, float gainEnd) noexcept;

    BasicMixing() = delete;
};
} // namespace zandrel::ohm::dsp
