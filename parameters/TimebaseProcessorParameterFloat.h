#pragma once

#include "parameters/ProcessorParameterFloat.h"

#include <map>
#include <vector>

namespace zandrel
{
/** A float parameter whose value can follow the host tempo: while its sync switch is on,
    the value is a number of beats and the interface snaps it to one of the notch lists.
*/
class TimebaseProcessorParameterFloat : public ProcessorParameterFloat
{
public:
    using ProcessorParameterFloat::ProcessorParameterFloat;
    ~TimebaseProcessorParameterFloat() override = default;

    // Ascending notches (beats, or Hz for the LFO frequency) the sliders snap to while synced.
    static const std::vector<float> DelayTimeNotchList;
    static const std::vector<float> LfoFreqNotchList;
    static const std::vector<float> XLfoPeriodNotchList;
    static const std::vector<float> XLfoDelayNotchList;
    static const std::vector<float> XAdsrEnvNotchList;

    /** The text of each musical division, keyed by its value in beats. */
    static const std::map<float, juce::String> TimeToStringMap;

    /** The nearest entry of an ascending notch list; the upper one when exactly halfway. */
    static float snapToNotch (const std::vector<float>& notches, float value);

    /** Text of a synced delay time: snapped to DelayTimeNotchList, written as its division,
        followed by " Beats".
    */
    static juce::String getSyncedDelayTimeText (float beats);
};
} // namespace zandrel
