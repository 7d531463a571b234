/*
 * Copies four samples per control value through, ignoring cutoff and resonance.
 */
#include "engine/Filter2PoleType1Bypass.h"

#include <cstring>

void Filter2PoleType1Bypass::process (const float* in, float* out, const float*, const float*, int n) noexcept
{
    if (n > 0)
        std::memmove (out, in, sizeof (float) * 4 * (size_t) n);
}
