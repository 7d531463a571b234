/*
 * Builds the fixed tables of tempo-synced values. These are ascending notch lists in beats (Hz for
 * the LFO frequency) that synced sliders snap to, and a map from beat values to their musical
 * texts. snapToNotch picks the nearest notch of a list, and getSyncedDelayTimeText snaps a delay
 * time to its list and looks the result up in the map to print it with " Beats".
 */
#include "parameters/TimebaseProcessorParameterFloat.h"

#include <algorithm>
#include <utility>

namespace zandrel
{
namespace
{
// Each fraction is rounded to float once, so equal fractions are equal keys bit for bit.
constexpr float f (double numerator, double denominator = 1.0) { return (float) (numerator / denominator); }

std::map<float, juce::String> makeTimeToStringMap()
{
    // Keys come from the same f() as the notch lists, so a snapped notch finds its text by exact
    // float comparison.
    const std::pair<float, const char*> pairs[] = {
        { f (1, 32), "1/32" }, { f (1, 24), "1/24" }, { f (1, 16), "1/16" }, { f (1, 12), "1/12" },
        { f (1, 10), "1/10" }, { f (1, 8), "1/8" }, { f (1, 6), "1/6" }, { f (3, 16), "3/16" },
        { f (1, 6), "1/6" }, // given twice; the map keeps one entry
        { f (1, 4), "1/4" }, { f (1, 3), "1/3" }, { f (3, 8), "3/8" }, { f (1, 2), "1/2" },
        { f (2, 3), "2/3" }, { f (3, 4), "3/4" }, { f (1), "1" }, { f (4, 3), "4/3" },
        { f (3, 2), "1 1/2" }, { f (2), "2" }, { f (3), "3" }, { f (4), "4" },
        { f (6), "6" }, { f (8), "8" }, { f (10), "10" }
    };

    std::map<float, juce::String> map;

    // emplace leaves an existing key alone, so the repeated 1/6 keeps its first text.
    for (const auto& [key, text] : pairs)
        map.emplace (key, text);

    return map;
}
} // namespace

const std::vector<float> TimebaseProcessorParameterFloat::DelayTimeNotchList {
    f (1, 32), f (1, 24), f (1, 16), f (1, 12), f (1, 8), f (1, 6), f (3, 16), f (1, 4),
    f (1, 3), f (3, 8), f (1, 2), f (2, 3), f (3, 4), f (1), f (3, 2), f (2)
};

const std::vector<float> TimebaseProcessorParameterFloat::LfoFreqNotchList {
    f (1, 10), f (1, 8), f (1, 6), f (1, 5), f (1, 4), f (1, 3), f (3, 8), f (1, 2),
    f (2, 3), f (3, 4), f (1), f (4, 3), f (3, 2), f (2), f (3), f (4),
    f (6), f (8), f (10), f (12), f (14), f (16), f (18), f (20)
};

const std::vector<float> TimebaseProcessorParameterFloat::XLfoPeriodNotchList {
    f (1, 64), f (1, 32), f (1, 24), f (1, 16), f (1, 12), f (1, 8), f (1, 6), f (1, 4),
    f (1, 3), f (3, 8), f (1, 2), f (2, 3), f (3, 4), f (1), f (4, 3), f (3, 2),
    f (2), f (3), f (4), f (6), f (8), f (12), f (16), f (24),
    f (32), f (48), f (64), f (96), f (128), f (192), f (256)
};

// This list begins at 0, so values at or below 0, and NaN, snap to 0.
const std::vector<float> TimebaseProcessorParameterFloat::XLfoDelayNotchList {
    f (0), f (1, 16), f (1, 8), f (1, 4), f (1, 3), f (3, 8), f (1, 2), f (2, 3),
    f (3, 4), f (1), f (4, 3), f (3, 2), f (2), f (3), f (4), f (6),
    f (8), f (12), f (16), f (24), f (32), f (48), f (64), f (96),
    f (128), f (192), f (256)
};

// 1/92 (not 1/96) sits between 1/128 and 1/64.
const std::vector<float> TimebaseProcessorParameterFloat::XAdsrEnvNotchList {
    f (0), f (1, 256), f (1, 192), f (1, 128), f (1, 92), f (1, 64), f (1, 32), f (1, 24),
    f (1, 16), f (1, 12), f (1, 8), f (1, 6), f (1, 4), f (1, 3), f (3, 8), f (1, 2),
    f (2, 3), f (3, 4), f (1), f (4, 3), f (3, 2), f (2), f (3), f (4),
    f (6), f (8), f (12), f (16), f (24), f (32), f (48), f (64),
    f (96), f (128), f (192), f (256)
};

const std::map<float, juce::String> TimebaseProcessorParameterFloat::TimeToStringMap = makeTimeToStringMap();

float TimebaseProcessorParameterFloat::snapToNotch (const std::vector<float>& notches, float value)
{
    jassert (! notches.empty());

    if (notches.empty())
        return value;

    // Written so that a NaN lands on the first entry instead of walking off the list.
    if (! (value > notches.front()))
        return notches.front();

    // From here the value lies strictly between the first and last notches, so upper_bound finds
    // an entry and that entry has a predecessor.
    if (value >= notches.back())
        return notches.back();

    // First entry above the value; its predecessor is at or below it.
    const auto upper = std::upper_bound (notches.begin(), notches.end(), value);
    const auto lower = std::prev (upper);

    // A tie goes to the upper notch: 1.25 lies 0.25 from both 1 and 1.5 and snaps to 1.5.
    return (value - *lower) < (*upper - value) ? *lower : *upper;
}

juce::String TimebaseProcessorParameterFloat::getSyncedDelayTimeText (float beats)
{
    const auto snapped = snapToNotch (DelayTimeNotchList, beats);
    // Every entry of DelayTimeNotchList has a text in the map, so the plain-number fallback is not
    // reached for it. For example, 0.3 beats snaps to 1/3 and prints "1/3 Beats", and 1.5 prints
    // "1 1/2 Beats".
    const auto entry = TimeToStringMap.lower_bound (snapped);

    const auto text = (entry != TimeToStringMap.end() && entry->first == snapped) ? entry->second
                                                                                 : juce::String (snapped);
    return text + " Beats";
}
} // namespace zandrel
