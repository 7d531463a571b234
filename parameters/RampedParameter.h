#pragma once

#include "parameters/Parameter.h"

namespace zandrel
{
/** Moves linearly to each new host value over a few ticks (0.1 ms worth of samples at the
    sample rate, counted in ticks), for continuous values that must not click.

    A change is only stored: the owner picks it up in its next full refresh.
*/
class RampedParameter : public Parameter
{
public:
    static constexpr float defaultRampTime = 0.0001f;

    RampedParameter() = default;
    ~RampedParameter() override = default;

    void attachToValueTreeParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id) override;
    void tick (float numSamples) override;
    void hostValueChanged (float newNormalisedValue) override;

protected:
    /** Stores the change; false when it is dropped (unattached or locked). */
    bool storeChange (float newNormalisedValue);
};
} // namespace zandrel
