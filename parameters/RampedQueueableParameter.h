#pragma once

#include "parameters/RampedParameter.h"

namespace zandrel
{
/** A ramped parameter that asks to be ticked itself: a change queues it, and it stays
    queued, one step per drain, until its ramp lands.
*/
class RampedQueueableParameter : public RampedParameter
{
public:
    RampedQueueableParameter() = default;
    ~RampedQueueableParameter() override = default;

    void attachToValueTreeParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id) override;
    void tick (float numSamples) override;

protected:
    void hostValueChanged (float newNormalisedValue) override;
};
} // namespace zandrel
