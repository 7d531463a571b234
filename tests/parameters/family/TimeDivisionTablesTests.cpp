// Notch lists and division texts of tempo-synced time parameters.
#include "parameters/TimebaseProcessorParameterFloat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using zandrel::TimebaseProcessorParameterFloat;

namespace
{
// The comparison is exact, so a value must match a table entry bit for bit.
bool contains (const std::vector<float>& list, float value)
{
    return std::find (list.begin(), list.end(), value) != list.end();
}
} // namespace

TEST (TimeDivisionTables, NotchListsHaveTheirSizesAndAscend)
{
    struct Case
    {
        const char* name;
        // Each case holds a reference to the static table itself rather than a copy.
        const std::vector<float>& list;
        size_t size;
        float first, last;
    };

    const Case cases[] = {
        { "DelayTime", TimebaseProcessorParameterFloat::DelayTimeNotchList, 16, 1.0f / 32.0f, 2.0f },
        { "LfoFreq", TimebaseProcessorParameterFloat::LfoFreqNotchList, 24, 1.0f / 10.0f, 20.0f },
        { "XLfoPeriod", TimebaseProcessorParameterFloat::XLfoPeriodNotchList, 31, 1.0f / 64.0f, 256.0f },
        { "XLfoDelay", TimebaseProcessorParameterFloat::XLfoDelayNotchList, 27, 0.0f, 256.0f },
        { "XAdsrEnv", TimebaseProcessorParameterFloat::XAdsrEnvNotchList, 36, 0.0f, 256.0f },
    };

    for (const auto& c : cases)
    {
        ASSERT_EQ (c.list.size(), c.size) << c.name;
        EXPECT_EQ (c.list.front(), c.first) << c.name;
        EXPECT_EQ (c.list.back(), c.last) << c.name;
        // With greater_equal, adjacent_find stops at the first pair whose earlier entry is not
        // below the later one. That means duplicates fail as well as descending pairs.
        EXPECT_TRUE (std::adjacent_find (c.list.begin(), c.list.end(), std::greater_equal<float>()) == c.list.end())
            << c.name << " is not strictly ascending";
    }
}

TEST (TimeDivisionTables, EntriesAreTheFloatsNearestToTheirFractions)
{
    const auto& env = TimebaseProcessorParameterFloat::XAdsrEnvNotchList;

    // 1/92, not 1/96, sits between 1/128 and 1/64.
    EXPECT_EQ (env[3], 1.0f / 128.0f);
    // The float nearest 1/92, widened to double, so the check pins the exact bits rather than
    // closeness.
    EXPECT_EQ ((double) env[4], 0.010869565419852734);
    EXPECT_EQ (env[5], 1.0f / 64.0f);
    EXPECT_FALSE (contains (env, 1.0f / 96.0f));

    // Comparing as double checks that each entry is exactly the float produced by its fraction.
    EXPECT_EQ ((double) TimebaseProcessorParameterFloat::DelayTimeNotchList[8], 0.3333333432674408);
    EXPECT_EQ ((double) TimebaseProcessorParameterFloat::DelayTimeNotchList[1], 0.0416666679084301);

    // The delay offers 3/16 and 3/2 but none of the map's extra divisions.
    const auto& delay = TimebaseProcessorParameterFloat::DelayTimeNotchList;
    EXPECT_TRUE (contains (delay, 3.0f / 16.0f));
    // Divisions such as 1/10, 4/3 and 10 have texts in TimeToStringMap but must not appear among
    // the delay notches.
    for (const auto extra : { 1.0f / 10.0f, 4.0f / 3.0f, 3.0f, 4.0f, 6.0f, 8.0f, 10.0f })
        EXPECT_FALSE (contains (delay, extra)) << extra;
}

TEST (TimeDivisionTables, TimeToStringMapWritesEachDivision)
{
    const auto& map = TimebaseProcessorParameterFloat::TimeToStringMap;

    // 24 pairs with 1/6 given twice.
    EXPECT_EQ (map.size(), 23u);

    struct Case
    {
        float key;
        const char* text;
    };

    // Thirds and tenths are looked up as well as halves. 1.5 is written as a mixed number and
    // whole numbers are written plainly.
    for (const auto& c : { Case { 1.0f / 32.0f, "1/32" }, Case { 1.0f / 10.0f, "1/10" }, Case { 1.0f / 6.0f, "1/6" },
                           Case { 3.0f / 16.0f, "3/16" }, Case { 1.0f / 3.0f, "1/3" }, Case { 4.0f / 3.0f, "4/3" },
                           Case { 1.5f, "1 1/2" }, Case { 1.0f, "1" }, Case { 10.0f, "10" } })
    {
        // find needs the exact float key, so each key is computed by the same float division as
        // the table entry.
        const auto entry = map.find (c.key);
        ASSERT_NE (entry, map.end()) << c.text;
        EXPECT_EQ (entry->second, c.text);
    }

    // Every delay notch is a key, bit for bit.
    for (const auto notch : TimebaseProcessorParameterFloat::DelayTimeNotchList)
        EXPECT_EQ (map.count (notch), 1u) << notch;
}

TEST (TimeDivisionTables, SyncedDelayTimeSnapsToTheNearestDivision)
{
    struct Case
    {
        float beats;
        const char* text;
    };

    // Each case shows the text of the nearest notch with " Beats" appended. NaN falls to the first
    // entry, just like values below the list.
    for (const auto& c : { Case { 0.1f, "1/12 Beats" },  // between 1/12 and 1/8, nearer 1/12
                           Case { 0.3f, "1/3 Beats" },
                           Case { 1.5f, "1 1/2 Beats" },
                           Case { 1.25f, "1 1/2 Beats" }, // exactly halfway: the upper one
                           Case { 1.75f, "2 Beats" },
                           Case { 0.0f, "1/32 Beats" },   // below the list
                           Case { 5.0f, "2 Beats" },      // above the list
                           Case { std::numeric_limits<float>::quiet_NaN(), "1/32 Beats" } })
        EXPECT_EQ (TimebaseProcessorParameterFloat::getSyncedDelayTimeText (c.beats), c.text) << c.beats;
}

TEST (TimeDivisionTables, SnapsToAnyListAndTheParameterIsAPlainFloatParameter)
{
    const auto& env = TimebaseProcessorParameterFloat::XAdsrEnvNotchList;
    // 0.0105 lies between 1/128 (about 0.0078) and 1/92 (about 0.01087). It is about 0.0004 from
    // 1/92 and 0.0027 from 1/128, so it snaps to 1/92.
    EXPECT_EQ (TimebaseProcessorParameterFloat::snapToNotch (env, 0.0105f), 1.0f / 92.0f);
    // Values above the list clamp to its last entry, 256, and values below clamp to its first, 0.
    EXPECT_EQ (TimebaseProcessorParameterFloat::snapToNotch (env, 300.0f), 256.0f);
    EXPECT_EQ (TimebaseProcessorParameterFloat::snapToNotch (env, -1.0f), 0.0f);

    // The range runs from 1/32 to 2 beats, and the default is the range start.
    std::unique_ptr<juce::RangedAudioParameter> time = std::make_unique<TimebaseProcessorParameterFloat> (
        "DelayTimeL", "Delay Time L", juce::NormalisableRange<float> (1.0f / 32.0f, 2.0f), 1.0f / 32.0f, "",
        juce::AudioProcessorParameter::genericParameter, nullptr, nullptr);
    // The dynamic_cast proves that the time parameter derives from ProcessorParameterFloat.
    EXPECT_NE (dynamic_cast<zandrel::ProcessorParameterFloat*> (time.get()), nullptr);
    // The default, 1/32, is the start of the range, so its normalised value is 0.
    EXPECT_FLOAT_EQ (time->getDefaultValue(), 0.0f);
}
