#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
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
        const auto position = writePosition.load (std::memory_order_relaxed);
        const auto next = advance (position);

        if (next == readPosition.load (std::memory_order_acquire))
            return false;

        // The slot is filled before the release of the new position, so the reader never
        // sees it half-written.
        slots[(size_t) position] = item;
        writePosition.store (next, std::memory_order_release);
        return true;
    }

    /** The oldest entry, or a default-constructed T when nothing is pending. */
    T read()
    {
        const auto position = readPosition.load (std::memory_order_relaxed);

        if (position == writePosition.load (std::memory_order_acquire))
            return T {};

        auto& slot = slots[(size_t) position];

        // Moved out and emptied on the reader's side: the writer (often the audio thread)
        // then never has to destroy what a previous entry held when it reuses the slot.
        T item (std::move (slot));
        slot = T {};
        readPosition.store (advance (position), std::memory_order_release);
        return item;
    }

    /** Nothing waits: cheaper than counting. */
    bool isEmpty() const noexcept
    {
        return writePosition.load (std::memory_order_acquire) == readPosition.load (std::memory_order_acquire);
    }

    int getNumReady() const noexcept
    {
        const auto pending = writePosition.load (std::memory_order_acquire) - readPosition.load (std::memory_order_acquire);
        return pending >= 0 ? pending : pending + N;
    }

    static constexpr int capacity() noexcept { return N - 1; }

private:
    static constexpr int advance (int position) noexcept { return position + 1 < N ? position + 1 : 0; }

    // Acquire/release pairs are all the two sides need; the stronger ordering of a general
    // FIFO costs a full fence per entry, and parameters pass through here every block.
    std::atomic<int> writePosition { 0 }, readPosition { 0 };
    std::array<T, (size_t) N> slots {};

    JUCE_DECLARE_NON_COPYABLE (LockFreeQueue)
};
} // namespace zandrel
