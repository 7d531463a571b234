#pragma once

#include <cstdlib>

namespace vellix
{
/** Whether the eight-lane (AVX2) kernels run: the processor has them and the environment does
    not ask for the portable ones. VELLIX_PORTABLE_KERNELS lets the tests run the kernels a
    machine without AVX2 gets on any machine. Decided once per process.
*/
inline bool avx2KernelsEnabled() noexcept
{
    static const bool enabled = []
    {
        __builtin_cpu_init(); // static initialisation may run before the library's own
        return __builtin_cpu_supports ("avx2") != 0 && std::getenv ("VELLIX_PORTABLE_KERNELS") == nullptr;
    }();

    return enabled;
}

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
/** loop, inlined into a function built for AVX2 (without fused multiply-add, so each
    operation rounds as in the portable build). Use runWithWidestKernels. */
template <typename Loop>
__attribute__ ((target ("avx2"))) void runAvx2 (Loop& loop) noexcept
{
    loop();
}
#endif

/** Runs loop, built for AVX2 where avx2KernelsEnabled says so: its vectorised loops run eight
    lanes wide, its scalar arithmetic with three-operand forms and fewer register copies.
    The results are the same either way. loop should be declared always_inline, so that its
    body is compiled into the AVX2 function rather than called from it.
*/
template <typename Loop>
inline void runWithWidestKernels (Loop&& loop) noexcept
{
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    if (avx2KernelsEnabled())
    {
        runAvx2 (loop);
        return;
    }
#endif

    loop();
}
} // namespace vellix
