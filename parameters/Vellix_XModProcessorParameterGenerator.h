#pragma once

#include "parameters/XModProcessorParameterGenerator.h"

/** The instrument's generator: the same families as the generic one, except that the LFO
    shape sub-parameter offers the instrument's six LFO shapes (0 .. 5).
*/
class Vellix_XModProcessorParameterGenerator : public zandrel::XModProcessorParameterGenerator
{
public:
    using zandrel::XModProcessorParameterGenerator::XModProcessorParameterGenerator;
    ~Vellix_XModProcessorParameterGenerator() override;

    /** Replaces the family's generic shape sub-parameter by the instrument's, in place. */
    static void setCustomXLfoShapeParam (ParameterList& parameters, const juce::String& id, const juce::String& name);

    /** The instrument's shape sub-parameter of the family with this base id and name. */
    static std::unique_ptr<juce::RangedAudioParameter> getXLfoShapeParam (const juce::String& id, const juce::String& name);

    /** Text of a shape value; anything outside 1 .. 5 shows "Sine". */
    static juce::String getShapeText (float value);

protected:
    /** Gives every family the instrument's shape sub-parameter. */
    void finishFamily (ParameterList& family, const juce::String& id, const juce::String& name) override;
};
