// The change flags JUCE's VST3 wrapper polls on every block, compiled into the wrapper in place
// of the module's own header (cmake/VellixVst3Wrapper.cmake).
//
// The wrapper keeps one flag per parameter it shows a host: the plug-in's own, its 2,080 MIDI
// controller stand-ins and its bypass, about 2,700 items. Every block it asks which of them
// changed, whether or not the host listens for changes. The module's cache answers by testing
// every item one by one; this one keeps a mark that says whether anything was set since the
// last question, skips the words that hold no flag, and within a word goes straight from one
// set item to the next.
//
// Same interface and behaviour as the module's header of JUCE 7.0.5: items are reported in
// index order with their flags, each word that holds flags is taken and cleared with one
// exchange, an item set while the flags are read is reported by this pass if its word has not
// been taken yet and by the next one otherwise.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#define VELLIX_VST3_FLAG_CACHE 1

namespace juce
{
// Its own namespace inside juce, so that no symbol of these classes can stand in for the
// module's, or the module's for these, in a binary that holds both.
inline namespace vellix_vst3_wrapper
{
template <size_t requiredFlagBitsPerItem>
class FlagCache
{
    using FlagType = uint32_t;

public:
    FlagCache() = default;

    explicit FlagCache (size_t items)
        : flags (divCeil (items, groupsPerWord) + 1)
    {
        clear();
    }

    void set (size_t index, FlagType bits)
    {
        const auto word = index / groupsPerWord;
        jassert (word + 1 < flags.size());

        const auto placed = (bits & groupMask) << ((index - word * groupsPerWord) * bitsPerGroup);

        if (placed == 0)
            return;

        flags[word + 1].fetch_or (placed, std::memory_order_acq_rel);
        // After the item's flags: a reader that takes the mark finds them. Sequentially
        // consistent, so that the mark cannot wait in this thread's store buffer while a pass
        // that starts after the set returns finding no mark.
        flags[0].store (1, std::memory_order_seq_cst);
    }

    /*  Calls the callback (index, flags) for every item with flags set, in index order, and
        clears them.
    */
    template <typename Callback>
    void ifSet (Callback&& callback)
    {
        if (flags.empty() || flags[0].exchange (0, std::memory_order_seq_cst) == 0)
            return;

        for (size_t word = 1; word < flags.size(); ++word)
        {
            // A word read as clear has no flag that was set before the mark was taken.
            if (flags[word].load (std::memory_order_relaxed) == 0)
                continue;

            auto taken = flags[word].exchange (0, std::memory_order_acq_rel);
            const auto firstItem = (word - 1) * groupsPerWord;

            while (taken != 0)
            {
                const auto group = (size_t) countTrailingZeros (taken) / bitsPerGroup;
                const auto shift = group * bitsPerGroup;

                callback (firstItem + group, (taken >> shift) & groupMask);
                taken &= ~(wholeGroup << shift);
            }
        }
    }

    void clear()
    {
        for (auto& word : flags)
            word.store (0, std::memory_order_relaxed);
    }

private:
    static int countTrailingZeros (FlagType word) noexcept { return __builtin_ctz (word); }

    static constexpr size_t nextPowerOfTwo (size_t value)
    {
        size_t result = 1;

        while (result < value)
            result *= 2;

        return result;
    }

    static constexpr size_t divCeil (size_t a, size_t b) { return a / b + (a % b != 0 ? 1 : 0); }

    static_assert (requiredFlagBitsPerItem >= 1 && requiredFlagBitsPerItem <= 32);

    // An item's flags sit in a group of a power-of-two width, so that no group straddles a word.
    static constexpr size_t bitsPerGroup = nextPowerOfTwo (requiredFlagBitsPerItem);
    static constexpr size_t groupsPerWord = (8 * sizeof (FlagType)) / bitsPerGroup;
    static constexpr FlagType groupMask = requiredFlagBitsPerItem == 32 ? ~FlagType {} : (((FlagType) 1 << requiredFlagBitsPerItem) - 1);
    static constexpr FlagType wholeGroup = bitsPerGroup == 32 ? ~FlagType {} : (((FlagType) 1 << bitsPerGroup) - 1);

    // [0] is the mark that some item was set since the last ifSet; the items' flags follow.
    // A vector keeps the cache movable, as the wrapper needs.
    std::vector<std::atomic<FlagType>> flags;
};

template <size_t requiredFlagBitsPerItem>
class FlaggedFloatCache
{
public:
    FlaggedFloatCache() = default;

    explicit FlaggedFloatCache (size_t sizeIn)
        : values (sizeIn)
        , flags (sizeIn)
    {
        for (auto& value : values)
            value.store (0.0f, std::memory_order_relaxed);
    }

    size_t size() const noexcept { return values.size(); }

    void setValue (size_t index, float value)
    {
        jassert (index < size());
        values[index].store (value, std::memory_order_relaxed);
    }

    void setBits (size_t index, uint32_t bits) { flags.set (index, bits); }

    void setValueAndBits (size_t index, float value, uint32_t bits)
    {
        setValue (index, value);
        setBits (index, bits);
    }

    float get (size_t index) const noexcept
    {
        jassert (index < size());
        return values[index].load (std::memory_order_relaxed);
    }

    /*  Calls the callback (index, value, flags) for every entry flagged since the last call,
        in index order.
    */
    template <typename Callback>
    void ifSet (Callback&& callback)
    {
        flags.ifSet ([this, &callback] (size_t index, uint32_t bits)
                     { callback (index, values[index].load (std::memory_order_relaxed), bits); });
    }

private:
    std::vector<std::atomic<float>> values;
    FlagCache<requiredFlagBitsPerItem> flags;
};
} // namespace vellix_vst3_wrapper
} // namespace juce
