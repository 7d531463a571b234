#pragma once

#include "parameters/LockFreeQueue.h"

#include <array>
#include <atomic>

namespace zandrel
{
class Parameter;

/** One of a stage's two FIFOs of parameters waiting to be ticked on the audio thread.

    Each FIFO has exactly one producer thread (changeQueue: the message thread; tickQueue:
    the audio thread) and one consumer, the audio thread's drain. Changes reported on any
    other thread never push: they mark the parameter and raise collectionRequested, and the
    drain collects them.
*/
class ParameterQueue
{
public:
    static constexpr int size = 8192;

    ParameterQueue() = default;

    /** One entry; false (and nothing changes) when 8191 entries are already pending. */
    bool push (Parameter* parameter) { return fifo.write (parameter); }

    /** Moves every entry ready now into the scratch array, oldest first, and frees their
        slots before any of them is ticked; returns how many were taken.
    */
    int takeAll() noexcept
    {
        const auto numReady = fifo.getNumReady();

        for (int i = 0; i < numReady; ++i)
            scratch[(size_t) i] = fifo.read();

        return numReady;
    }

    Parameter* getTaken (int index) const noexcept { return scratch[(size_t) index]; }

    int getNumReady() const noexcept { return fifo.getNumReady(); }

    /** Raised by a parameter changed on a thread that may not push; cleared by the drain. */
    std::atomic<bool> collectionRequested { false };

private:
    LockFreeQueue<Parameter*, size> fifo;
    std::array<Parameter*, (size_t) size> scratch {};

    JUCE_DECLARE_NON_COPYABLE (ParameterQueue)
};
} // namespace zandrel
