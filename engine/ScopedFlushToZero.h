#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace vellix
{
/** Flushes subnormal results and operands to zero on the calling thread for the lifetime of
    the object, and gives the thread back its own setting after: the flags juce::ScopedNoDenormals
    sets, in the same way. On x86 it is inline, a read and two writes of the control register,
    where JUCE's costs two calls into the library every block.
*/
class ScopedFlushToZero
{
public:
#if defined(__SSE__) || defined(__x86_64__)
    // Flush to zero (bit 15) and denormals are zero (bit 6).
    static constexpr unsigned int flags = 0x8040;

    ScopedFlushToZero() noexcept
        : previous (_mm_getcsr())
    {
        _mm_setcsr (previous | flags);
    }

    ~ScopedFlushToZero() noexcept { _mm_setcsr (previous); }

private:
    const unsigned int previous;
#else
private:
    const juce::ScopedNoDenormals noDenormals;
#endif

    ScopedFlushToZero (const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator= (const ScopedFlushToZero&) = delete;
};
} // namespace vellix
