#pragma once

#include "parameters/XModParameter.h"

/** The instrument's cross-modulated parameter: its LFO shape sub-parameter offers the
    instrument's six shapes, 0 sine, 1 triangle, 2 rising saw, 3 falling saw, 4 square,
    5 chaotic sine.
*/
class Kortan_XModParameter : public zandrel::XModParameter
{
public:
    using zandrel::XModParameter::XModParameter;
    ~Kortan_XModParameter() override;

    void attachToValueTreeParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id) override;

    /** The shape code of an instrument shape value; anything outside 1 .. 5 is the sine. */
    int getShapeCodeForProductValue (float value) const noexcept;
};
