/*
 * A continuous sub-parameter that hands its combined name to `ProcessorParameterFloat` and keeps
 * the two parts in `ModulatorParameterBase`. Code holding the parameter cross-casts to the base to
 * show the parts apart.
 */
#pragma once

#include "parameters/ModulatorParameterBase.h"
#include "parameters/ProcessorParameterFloat.h"

namespace zandrel
{
/** A continuous cross-modulation sub-parameter; its host name is the base name, a space
    and the modulator name.
*/
class ModulatorParameterFloat : public ProcessorParameterFloat,
                                public ModulatorParameterBase
{
public:
    // Base "Cutoff" and modulator "Depth" give the host name "Cutoff Depth". The range and both
    // text functions are moved into the float parameter.
    ModulatorParameterFloat (const juce::String& id,
                             const juce::String& baseNameToUse,
                             const juce::String& modulatorNameToUse,
                             juce::NormalisableRange<float> range,
                             float defaultValue,
                             const juce::String& label,
                             juce::AudioProcessorParameter::Category category,
                             ValueToText valueToText,
                             TextToValue textToValue)
        : ProcessorParameterFloat (id,
                                   baseNameToUse + " " + modulatorNameToUse,
                                   std::move (range),
                                   defaultValue,
                                   label,
                                   category,
                                   std::move (valueToText),
                                   std::move (textToValue))
        , ModulatorParameterBase (baseNameToUse, modulatorNameToUse)
    {
    }

    ~ModulatorParameterFloat() override = default;
};
} // namespace zandrel
