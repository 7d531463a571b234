#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace zandrel
{
class Parameter;

/** Bits of a word of work marks: raised by any thread (after the work is stored), lowered by
    the audio thread before it looks for the work. One word can hold the marks of many owners,
    so that one load tells which of them have work. */
struct WorkMark
{
    std::atomic<std::uint32_t>* word = nullptr;
    std::uint32_t bits = 0;

    void raise() const noexcept { word->fetch_or (bits, std::memory_order_release); }
    bool isRaised() const noexcept { return (word->load (std::memory_order_acquire) & bits) != 0; }

    /** Whether the mark was raised, lowering it. */
    bool take() const noexcept
    {
        return (word->load (std::memory_order_acquire) & bits) != 0 && (word->fetch_and (~bits, std::memory_order_acq_rel) & bits) != 0;
    }
};

/** One of a stage's two FIFOs of parameters waiting to be ticked on the audio thread.

    Each FIFO has exactly one producer thread (changeQueue: the message thread; tickQueue:
    the audio thread) and one consumer, the audio thread's drain. Changes reported on any
    other thread never push: they mark the parameter and raise collectionRequested, and the
    drain collects them.

    A parameter waits in at most one of its owner's FIFOs at a time, so a FIFO with a slot for
    every parameter its owner holds never fills; the owner sizes it while it is built.
*/
class ParameterQueue
{
public:
    /** The room a FIFO has even for an owner with fewer parameters. */
    static constexpr int minimumCapacity = 32;

    ParameterQueue() { setCapacity (minimumCapacity); }

    /** Room for at least numEntries waiting at once; never shrinks. Entries waiting now are
        kept. Only while no other thread uses the FIFO (while its owner is built). */
    void setCapacity (int numEntries)
    {
        if (numEntries <= capacity())
            return;

        std::vector<Parameter*> waiting;

        while (getNumReady() > 0)
            waiting.push_back (read());

        slots.assign ((size_t) numEntries + 1, nullptr);
        scratch.assign ((size_t) numEntries, nullptr);
        writePosition = 0;
        readPosition = 0;

        for (auto* parameter : waiting)
            push (parameter);
    }

    /** Entries that can wait at once. */
    int capacity() const noexcept { return (int) slots.size() - 1; }

    /** One entry; false (and nothing changes) when the FIFO is full. */
    bool push (Parameter* parameter) noexcept
    {
        const auto position = writePosition.load (std::memory_order_relaxed);
        const auto next = advance (position);

        if (next == readPosition.load (std::memory_order_acquire))
            return false;

        slots[(size_t) position] = parameter;
        writePosition.store (next, std::memory_order_release);
        signalActivity();
        return true;
    }

    /** Moves every entry ready now into the scratch array, oldest first, and frees their
        slots before any of them is ticked; returns how many were taken.
    */
    int takeAll() noexcept
    {
        const auto numReady = getNumReady();

        for (int i = 0; i < numReady; ++i)
            scratch[(size_t) i] = read();

        return numReady;
    }

    Parameter* getTaken (int index) const noexcept { return scratch[(size_t) index]; }

    /** Nothing waits: the test of every idle block, cheaper than counting. */
    bool isEmpty() const noexcept
    {
        return writePosition.load (std::memory_order_acquire) == readPosition.load (std::memory_order_acquire);
    }

    int getNumReady() const noexcept
    {
        const auto pending = writePosition.load (std::memory_order_acquire) - readPosition.load (std::memory_order_acquire);
        return pending >= 0 ? pending : pending + (int) slots.size();
    }

    /** Raised by a parameter changed on a thread that may not push; cleared by the drain. */
    std::atomic<bool> collectionRequested { false };

    /** Marks a collection for the drain. Any thread. */
    void requestCollection() noexcept
    {
        collectionRequested.store (true);
        signalActivity();
    }

    /** Raised after every push and collection request: an owner that sits idle learns of new
        work from one mark instead of testing each of its FIFOs. Set while the owner is built
        (until then a word of the FIFO's own that nobody reads); the owner lowers the mark
        before it looks for the work. */
    std::atomic<std::uint32_t> unownedMark { 0 };
    WorkMark activity { &unownedMark, 1 };

    /** Raised, when set, after activity: one flag that an owner of many FIFOs looks at for all
        of them. Set while the owner is built. */
    std::atomic<bool>* sharedActivity = nullptr;

    void signalActivity() noexcept
    {
        activity.raise();

        if (sharedActivity != nullptr)
            sharedActivity->store (true, std::memory_order_release);
    }

private:
    Parameter* read() noexcept
    {
        const auto position = readPosition.load (std::memory_order_relaxed);

        if (position == writePosition.load (std::memory_order_acquire))
            return nullptr;

        auto* parameter = slots[(size_t) position];
        readPosition.store (advance (position), std::memory_order_release);
        return parameter;
    }

    int advance (int position) const noexcept { return position + 1 < (int) slots.size() ? position + 1 : 0; }

    std::vector<Parameter*> slots, scratch;
    std::atomic<int> writePosition { 0 }, readPosition { 0 };

    JUCE_DECLARE_NON_COPYABLE (ParameterQueue)
};
} // namespace zandrel
