/*
 * Turns each host change into one unramped value: hostValueChanged converts the normalised value
 * to a plain one, rounds it for integer and on/off host parameters, stores it and flags it
 * pending, and the next tick passes getValue() to the value callback.
 */
#include "parameters/StaticParameter.h"

#include "parameters/ProcessorParameterBool.h"
#include "parameters/ProcessorParameterInt.h"

#include <cmath>

namespace zandrel
{
void StaticParameter::attachToValueTreeParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    if (! attachToHostParameter (state, id))
        return;

    // Set only after a successful attach; otherwise it keeps its last value.
    isDiscrete = dynamic_cast<ProcessorParameterInt*> (hostParameter) != nullptr
        || dynamic_cast<ProcessorParameterBool*> (hostParameter) != nullptr;
}

void StaticParameter::hostValueChanged (float newNormalisedValue)
{
    if (hostParameter == nullptr || isHostParameterLocked())
        return;

    auto plain = toPlainValue (newNormalisedValue);

    if (isDiscrete)
        plain = std::round (plain);

    ramp.newValue = plain;
    ramp.changed = true;
    pending = true;

    announceChange (true);
}

void StaticParameter::tick (float)
{
    if (! (ramp.changed.load() || pending.load()))
        return;

    if (valueCallback)
        valueCallback (getValue());

    pending = false;
}
} // namespace zandrel
