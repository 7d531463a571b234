/*
 * Feeds host changes into a linear ramp: attaching resets it to the stored value, a change stores
 * a plain target and flags it, and tick reports the value while a change or ramp is pending.
 */
#include "parameters/RampedParameter.h"

namespace zandrel
{
void RampedParameter::attachToValueTreeParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    if (! attachToHostParameter (state, id))
        return;

    // Until the next setSampleRate the ramp has its 48 kHz length.
    ramp.rampTime = defaultRampTime;
    ramp.rampSampleRate = 48000.0f;
    ramp.rampLength = rampLengthFor (ramp.rampSampleRate, ramp.rampTime);

    // Starting current and target at the stored value with nothing left to ramp means no ramp runs
    // from a stale value.
    const auto plain = ramp.newValue.load();
    ramp.currentValue = plain;
    ramp.targetValue = plain;
    ramp.rampRemaining = 0;
    ramp.changed = true;
}

bool RampedParameter::storeChange (float newNormalisedValue)
{
    if (hostParameter == nullptr || isHostParameterLocked())
        return false;

    ramp.newValue = toPlainValue (newNormalisedValue);
    ramp.changed = true;
    return true;
}

void RampedParameter::hostValueChanged (float newNormalisedValue)
{
    storeChange (newNormalisedValue);
}

void RampedParameter::tick (float)
{
    if ((ramp.changed.load() || ramp.rampRemaining > 0) && valueCallback)
        valueCallback (getValue());
}
} // namespace zandrel
