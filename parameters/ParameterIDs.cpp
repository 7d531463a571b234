/*
 * Builds each effect's id list from the ParameterIDs constants and returns a new StringArray on
 * every call, so adding an id to an effect means adding its constant here.
 */
#include "parameters/ParameterIDs.h"

namespace ParameterIDs
{
juce::StringArray getReverbParamIDs()
{
    return { ReverbState, ReverbSize, ReverbDamping, ReverbModFreq, ReverbModDepth, ReverbDecay, ReverbMix };
}

juce::StringArray getDelayParamIDs()
{
    return { DelayAmount, DelayFeedback, DelayTimeL, DelayTimeR, DelayState };
}

juce::StringArray getDistortionParamIDs()
{
    return { DistortionGain, DistortionState, DistortionTone, DistortionType };
}
} // namespace ParameterIDs
