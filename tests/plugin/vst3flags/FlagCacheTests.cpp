// The change-flag cache JUCE's VST3 wrapper is built with reports what the module's own cache
// reports, poll by poll: the same items, in the same order, with the same flags and values.

#include "FlagScenario.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vellix::test
{
// Lets googletest print a scenario by its name in test names and failure output instead of as raw
// bytes.
void PrintTo (const FlagScenario& scenario, std::ostream* out) { *out << scenario.name; }

namespace
{
// What the wrapper holds: Vellix's 628 parameters, the 2,080 MIDI controller stand-ins and
// the bypass. 2709 = 84 whole words of 32 and 21 items in the last.
constexpr size_t wrapperItems = 2709;

// Bits default to 1, the one flag of a single-flag cache. setValue passes bits 0, so it changes a
// value without flagging the item.
FlagStep set (size_t item, uint32_t bits = 1) { return { FlagStep::SetBits, item, bits }; }
FlagStep setValue (size_t item, float value) { return { FlagStep::SetValue, item, 0, value }; }
FlagStep setValueAndBits (size_t item, float value, uint32_t bits = 1) { return { FlagStep::SetValueAndBits, item, bits, value }; }
// The item field is set to the largest size_t, beyond every cache size used here.
FlagStep poll() { return { FlagStep::Poll, ~size_t {} }; }
FlagStep clear() { return { FlagStep::Clear }; }

// A poll that, while it reports item during, sets each (item, bits) pair in then. When the
// reference is spelt out below, pairs in an earlier or the same word wait for the next poll, and a
// later word is reported in the same poll.
FlagStep pollSettingWhile (size_t during, std::vector<std::pair<size_t, uint32_t>> then)
{
    FlagStep step { FlagStep::Poll };
    step.during = during;
    step.then = std::move (then);
    return step;
}

std::vector<FlagStep> everyItemThenPoll (size_t items)
{
    std::vector<FlagStep> steps;

    // Items are set from last to first, with value (item + 1) / items, so every value is distinct
    // and nonzero. With 64 items, item 0 gets 1/64 and item 63 gets 1.0. The second poll then
    // shows what, if anything, the first left behind.
    for (size_t item = items; item-- > 0;)
        steps.push_back (setValueAndBits (item, (float) (item + 1) / (float) items));

    steps.push_back (poll());
    steps.push_back (poll());
    return steps;
}

std::vector<FlagScenario> scenarios()
{
    return {
        { "NothingSet", 1, wrapperItems, { poll(), poll() } },
        { "ValueWithoutFlagsIsNotReported", 1, wrapperItems, { setValue (5, 0.5f), poll() } },
        { "FirstItem", 1, wrapperItems, { setValueAndBits (0, 0.25f), poll(), poll() } },
        { "LastItemOfTheFirstWord", 1, wrapperItems, { setValueAndBits (31, 0.5f), poll() } },
        { "FirstItemOfTheSecondWord", 1, wrapperItems, { setValueAndBits (32, 0.75f), poll() } },
        { "BothSidesOfAWordBoundary", 1, wrapperItems, { setValueAndBits (32, 0.1f), setValueAndBits (31, 0.2f), poll() } },
        { "LastItemOfAPartlyUsedLastWord", 1, wrapperItems, { setValueAndBits (wrapperItems - 1, 1.0f), poll() } },
        { "LatestValueOfAnItemSetTwice", 1, wrapperItems, { setValueAndBits (700, 0.3f), setValueAndBits (700, 0.6f), poll() } },
        { "ItemsInIndexOrderWhateverTheSettingOrder", 1, wrapperItems,
          { set (2000), set (3), set (64), set (63), set (2708), set (1), set (0), poll() } },
        { "SetAfterAPollIsReportedByTheNext", 1, wrapperItems, { set (10), poll(), set (10), set (11), poll(), poll() } },
        { "SetWhileReportingAnEarlierWordWaitsForTheNextPoll", 1, wrapperItems,
          { set (40), pollSettingWhile (40, { { 10, 1 } }), poll() } },
        { "SetWhileReportingTheSameWordWaitsForTheNextPoll", 1, wrapperItems,
          { set (40), pollSettingWhile (40, { { 41, 1 }, { 33, 1 }, { 40, 1 } }), poll() } },
        { "SetWhileReportingALaterWordIsReportedAtOnce", 1, wrapperItems,
          { set (40), pollSettingWhile (40, { { 100, 1 }, { 2708, 1 } }), poll() } },
        { "EveryItem", 1, wrapperItems, everyItemThenPoll (wrapperItems) },
        { "EveryItemOfWholeWords", 1, 64, everyItemThenPoll (64) },
        { "TwoFlagsAnItem", 2, 100,
          { set (5, 2), set (5, 1), set (15, 2), set (16, 1), set (99, 3), set (7, 4), poll(), poll() } },
        { "ThreeFlagsAnItemInGroupsOfFour", 3, 100,
          { set (7, 7), set (8, 5), set (9, 8), set (0, 2), set (99, 1), poll() } },
        { "TwoFlagsSetWhileReporting", 2, 100,
          { set (20, 1), pollSettingWhile (20, { { 20, 2 }, { 31, 2 }, { 32, 3 }, { 3, 1 } }), poll() } },
        { "NoItems", 1, 0, { poll() } },
        { "SizedByAssignment", 1, wrapperItems, { setValueAndBits (33, 0.5f), poll(), set (2708), poll() }, true, true },
        { "FlagsAloneCleared", 1, wrapperItems, { set (3), set (900), clear(), poll(), set (4), poll() }, false },
        { "FlagsAloneInIndexOrder", 2, wrapperItems, { set (900, 3), set (3, 1), set (16, 2), poll(), poll() }, false },
    };
}

// An empty fixture, needed only so each scenario runs as its own parameterised test.
class WrapperFlagCache : public ::testing::TestWithParam<FlagScenario>
{
};

TEST_P (WrapperFlagCache, ReportsWhatTheModulesCacheReports)
{
    const auto expected = playWithModuleCache (GetParam());
    const auto reported = playWithOwnCache (GetParam());

    // Checking the sizes first keeps the loop below in range; a size mismatch stops the test
    // before any report is compared.
    ASSERT_EQ (reported.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        // The fields are unpacked only to name the report's poll and item in the trace.
        const auto& [poll, item, value, bits] = expected[i];
        SCOPED_TRACE ("report " + std::to_string (i) + ": poll " + std::to_string (poll) + ", item " + std::to_string (item));
        EXPECT_EQ (reported[i], expected[i]);
    }
}

INSTANTIATE_TEST_SUITE_P (Scenarios, WrapperFlagCache, ::testing::ValuesIn (scenarios()),
                          [] (const ::testing::TestParamInfo<FlagScenario>& info) { return std::string (info.param.name); });

// The reference is not vacuous: a few scenarios spelt out.
TEST (WrapperFlagCacheReports, WhatWasSetAndNothingElse)
{
    // Item 40 is reported while 10, 41 and 100 are set. 100 lies in a later word, so poll 0
    // reports it. 10 lies in an earlier word and 41 in 40's own word, so both wait for poll 1.
    const FlagScenario duringPoll { "", 1, wrapperItems, { set (40), pollSettingWhile (40, { { 10, 1 }, { 41, 1 }, { 100, 1 } }), poll(), poll() } };
    const std::vector<FlagReport> expected {
        { 0, 40, 0.0f, 1u }, { 0, 100, 0.0f, 1u }, // 100's word was still to come
        { 1, 10, 0.0f, 1u }, { 1, 41, 0.0f, 1u },
    };
    EXPECT_EQ (playWithOwnCache (duringPoll), expected);

    const FlagScenario twoFlags { "", 2, 100, { set (16, 2), set (15, 3), set (16, 1), set (99, 4), poll() } };
    // With two flags an item, the bits set on item 16 combine to 2 | 1 = 3. Bits 4 on item 99 is
    // not reported, since it falls outside the two flags.
    EXPECT_EQ (playWithOwnCache (twoFlags), (std::vector<FlagReport> { { 0, 15, 0.0f, 3u }, { 0, 16, 0.0f, 3u } }));

    const FlagScenario values { "", 1, wrapperItems, { setValue (1, 0.5f), setValueAndBits (2708, 0.25f), poll() } };
    // No poll reports item 1, whose value was set without flags. It still appears, with its value,
    // among the final entries marked poll -1 and bits 0, next to item 2708.
    EXPECT_EQ (playWithOwnCache (values), (std::vector<FlagReport> { { 0, 2708, 0.25f, 1u }, { -1, 1, 0.5f, 0u }, { -1, 2708, 0.25f, 0u } }));
}
} // namespace
} // namespace vellix::test
