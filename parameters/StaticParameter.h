#pragma once

#include "parameters/Parameter.h"

namespace zandrel
{
/** Delivers each new host value once, unramped; values of integer and on/off host
    parameters are rounded (halves away from zero). For mode switches, selectors and flags.
*/
class StaticParameter : public Parameter
{
public:
    StaticParameter() = default;
    ~StaticParameter() override = default;

    void attachToValueTreeParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id) override;
    void tick (float numSamples) override;

    bool isDiscrete = false;

protected:
    void hostValueChanged (float newNormalisedValue) override;
};
} // namespace zandrel
