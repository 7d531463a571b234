#pragma once

// A script of what the VST3 wrapper does with its change-flag cache, played against a cache
// class: the flags set, the polls, and what a poll's callback sets while it runs. Each
// translation unit of this test plays it against one implementation.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

namespace vellix::test
{
struct FlagStep
{
    enum Kind
    {
        SetBits, // item, bits
        SetValue, // item, value (no flags)
        SetValueAndBits, // item, value, bits
        Poll, // ifSet; while item `during` is reported, `then` items are set
        Clear,
    };

    Kind kind;
    size_t item = 0;
    uint32_t bits = 0;
    float value = 0.0f;
    size_t during = 0;
    std::vector<std::pair<size_t, uint32_t>> then {};
};

struct FlagScenario
{
    const char* name;
    size_t bitsPerItem; // 1, 2 or 3
    size_t items;
    std::vector<FlagStep> steps;
    bool holdsValues = true; // a FlaggedFloatCache; otherwise the FlagCache alone (clear() is its own)
    bool replaceBeforeUse = false; // built empty, then assigned a sized cache, as the wrapper does
};

/** One item reported by a poll: which poll, the item, its value and its flags. */
using FlagReport = std::tuple<int, size_t, float, uint32_t>;

/** Plays the scenario against a FlagCache<N> (values reported as 0) or a FlaggedFloatCache<N>. */
template <typename Cache, bool holdsValues>
std::vector<FlagReport> play (const FlagScenario& scenario)
{
    std::optional<Cache> cache;

    if (scenario.replaceBeforeUse)
    {
        cache.emplace();
        *cache = Cache (scenario.items);
    }
    else
    {
        cache.emplace (scenario.items);
    }

    std::vector<FlagReport> reports;
    int poll = 0;

    const auto setBits = [&] (size_t item, uint32_t bits)
    {
        if constexpr (holdsValues)
            cache->setBits (item, bits);
        else
            cache->set (item, bits);
    };

    for (const auto& step : scenario.steps)
    {
        const auto report = [&] (size_t item, float value, uint32_t bits)
        {
            reports.emplace_back (poll, item, value, bits);

            if (item == step.during)
                for (const auto& [other, otherBits] : step.then)
                    setBits (other, otherBits);
        };

        switch (step.kind)
        {
            case FlagStep::SetBits:
                setBits (step.item, step.bits);
                break;
            case FlagStep::SetValue:
                if constexpr (holdsValues)
                    cache->setValue (step.item, step.value);
                break;
            case FlagStep::SetValueAndBits:
                if constexpr (holdsValues)
                    cache->setValueAndBits (step.item, step.value, step.bits);
                break;
            case FlagStep::Clear:
                if constexpr (! holdsValues)
                    cache->clear();
                break;
            case FlagStep::Poll:
                if constexpr (holdsValues)
                    cache->ifSet (report);
                else
                    cache->ifSet ([&] (size_t item, uint32_t bits) { report (item, 0.0f, bits); });
                ++poll;
                break;
        }
    }

    if constexpr (holdsValues)
        for (size_t item = 0; item < cache->size(); ++item)
            if (cache->get (item) != 0.0f)
                reports.emplace_back (-1, item, cache->get (item), 0u); // what get() reads afterwards

    return reports;
}

/** Plays the scenario against one implementation's two classes, with its flags per item. */
template <template <size_t> class FlaggedFloatCache, template <size_t> class FlagCache, size_t bitsPerItem = 1>
std::vector<FlagReport> playWith (const FlagScenario& scenario)
{
    if constexpr (bitsPerItem < 3)
        if (scenario.bitsPerItem > bitsPerItem)
            return playWith<FlaggedFloatCache, FlagCache, bitsPerItem + 1> (scenario);

    return scenario.holdsValues ? play<FlaggedFloatCache<bitsPerItem>, true> (scenario)
                                : play<FlagCache<bitsPerItem>, false> (scenario);
}

std::vector<FlagReport> playWithOwnCache (const FlagScenario&);
std::vector<FlagReport> playWithModuleCache (const FlagScenario&);
} // namespace vellix::test
