#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <utility>

namespace zandrel
{
/** A fixed-capacity queue for exactly one writer thread and one reader thread.

    At most N - 1 entries are pending; a write to a full queue is dropped and reported.
    Nothing allocates except T's own copy, so the writer may be the audio thread.
*/
template <typename T, int N>
class LockFreeQueue
{
public:
    static_assert (N > 1, "a queue needs at least one usable slot");

    LockFreeQueue() = default;

    /** Copies the item in; returns false, leaving the queue unchanged, when it is full. */
    bool write (const T& item)
    {
        int start1, size1, start2, size2;
        fifo.prepareToWrite (1, start1, size1, start2, size2);

        if (size1 + size2 < 1)
            return false;

        // The slot is filled before the write position moves, so the reader never sees it half-written.
        slots[(size_t) (size1 > 0 ? start1 : start2)] = item;
        fifo.finishedWrite (1);
        return true;
    }

    /** The oldest entry, or a default-constructed T when nothing is pending. */
    T read()
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead (1, start1, size1, start2, size2);

        if (size1 + size2 < 1)
            return T {};

        auto& slot = slots[(size_t) (size1 > 0 ? start1 : start2)];

        // Moved out and emptied on the reader's side: the writer (often the audio thread)
        // then never has to destroy what a previous entry held when it reuses the slot.
        T item (std::move (slot));
        slot = T {};
        fifo.finishedRead (1);
        return item;
    }

    int getNumReady() const noexcept { return fifo.getNumReady(); }

    static constexpr int capacity() noexcept { return N - 1; }

private:
    juce::AbstractFifo fifo { N };
    std::array<T, (size_t) N> slots {};

    JUCE_DECLARE_NON_COPYABLE (LockFreeQueue)
};
} // namespace zandrel
