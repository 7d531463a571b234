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
} // namespace vellix
