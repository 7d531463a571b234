#include "parameters/RampedQueueableParameter.h"

namespace zandrel
{
void RampedQueueableParameter::attachToValueTreeParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    RampedParameter::attachToValueTreeParameter (state, id);

    // Owners that install the push functions before attaching get the first value delivered by the next drain.
    if (hostParameter != nullptr && queueForChange)
        requestChangeTick();
}

void RampedQueueableParameter::hostValueChanged (float newNormalisedValue)
{
    if (! storeChange (newNormalisedValue))
        return;

    announceChange (true);
}

void RampedQueueableParameter::tick (float)
{
    if (valueCallback)
        valueCallback (getValue());

    if (ramp.rampRemaining > 0)
        requestTick();
}
} // namespace zandrel
