#pragma once

#include <cstring>
#include <type_traits>

// The eight-lane vectors live only inside kernels, where they never cross a call: the note
// about their calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

/** Vectors that hold the same four values (states, rows or samples) of two channels, for
    kernels compiled once for processors with eight lanes and once portably. */
namespace StereoLanes
{
// Both channels in one vector of eight lanes: lanes 0-3 hold four states (or rows) of the
// first channel, lanes 4-7 the same ones of the second. Without the instruction set for
// eight lanes the two halves are two vectors of four (FourPair). Both forms do the same
// operations in the same order, so they give the same results.
using Eight = float __attribute__ ((vector_size (32)));
using EightIndices = int __attribute__ ((vector_size (32)));
using Four = float __attribute__ ((vector_size (16)));
using FourIndices = int __attribute__ ((vector_size (16)));

// Everything the kernels call is inlined into them, so that it is compiled for each
// kernel's instruction set.
#define VELLIX_KERNEL_INLINE inline __attribute__ ((always_inline))

struct FourPair
{
    Four first, second;
};

VELLIX_KERNEL_INLINE FourPair operator+ (FourPair a, FourPair b) noexcept { return { a.first + b.first, a.second + b.second }; }
VELLIX_KERNEL_INLINE FourPair operator* (FourPair a, FourPair b) noexcept { return { a.first * b.first, a.second * b.second }; }

VELLIX_KERNEL_INLINE Four loadFour (const float* p) noexcept
{
    Four v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

VELLIX_KERNEL_INLINE void storeFour (Four v, float* p) noexcept { std::memcpy (p, &v, sizeof (v)); }

/** Lane i of each channel's half across that half. */
template <int i>
VELLIX_KERNEL_INLINE Eight spread (Eight v) noexcept
{
    return __builtin_shuffle (v, EightIndices { i, i, i, i, i + 4, i + 4, i + 4, i + 4 });
}

template <int i>
VELLIX_KERNEL_INLINE FourPair spread (FourPair v) noexcept
{
    return { __builtin_shuffle (v.first, FourIndices { i, i, i, i }), __builtin_shuffle (v.second, FourIndices { i, i, i, i }) };
}

/** Four floats of each channel. */
template <typename V>
VELLIX_KERNEL_INLINE V halves (const float* first, const float* second) noexcept
{
    if constexpr (std::is_same_v<V, Eight>)
        return __builtin_shufflevector (loadFour (first), loadFour (second), 0, 1, 2, 3, 4, 5, 6, 7);
    else
        return { loadFour (first), loadFour (second) };
}

VELLIX_KERNEL_INLINE void storeHalves (Eight v, float* first, float* second) noexcept
{
    storeFour (__builtin_shufflevector (v, v, 0, 1, 2, 3), first);
    storeFour (__builtin_shufflevector (v, v, 4, 5, 6, 7), second);
}

VELLIX_KERNEL_INLINE void storeHalves (FourPair v, float* first, float* second) noexcept
{
    storeFour (v.first, first);
    storeFour (v.second, second);
}

template <typename V>
VELLIX_KERNEL_INLINE V pairOfScalars (float first, float second) noexcept
{
    if constexpr (std::is_same_v<V, Eight>)
        return __builtin_shuffle (Eight { first, second }, EightIndices { 0, 0, 0, 0, 1, 1, 1, 1 });
    else
        return { Four {} + first, Four {} + second };
}

/** Lane i of a channel's half. */
template <int i>
VELLIX_KERNEL_INLINE float lane (Eight v, int channel) noexcept
{
    return channel == 0 ? v[i] : v[i + 4];
}

template <int i>
VELLIX_KERNEL_INLINE float lane (FourPair v, int channel) noexcept
{
    return channel == 0 ? v.first[i] : v.second[i];
}

/** Lanes below 1e-20 in magnitude cleared. */
template <typename T, typename Indices>
VELLIX_KERNEL_INLINE T flushedLanes (T v) noexcept
{
    const auto magnitude = (T) ((Indices) v & 0x7fffffff);
    return magnitude < 1.0e-20f ? T {} : v;
}

VELLIX_KERNEL_INLINE Eight flushed (Eight v) noexcept { return flushedLanes<Eight, EightIndices> (v); }
VELLIX_KERNEL_INLINE FourPair flushed (FourPair v) noexcept
{
    return { flushedLanes<Four, FourIndices> (v.first), flushedLanes<Four, FourIndices> (v.second) };
}

} // namespace StereoLanes
