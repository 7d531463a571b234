/*
 * Hands a typed text to the reading of whichever concrete parameter class the parameter is, trying
 * float, then int, then bool. A parameter of any other class, or a null pointer, fails all three
 * casts and reads as nothing.
 */
#include "parameters/ProcessorParameterBase.h"

#include "parameters/ProcessorParameterBool.h"
#include "parameters/ProcessorParameterFloat.h"
#include "parameters/ProcessorParameterInt.h"

namespace zandrel
{
std::optional<float> ProcessorParameterBase::readTypedValue (const juce::AudioProcessorParameter* parameter, const juce::String& text)
{
    if (const auto* p = dynamic_cast<const ProcessorParameterFloat*> (parameter))
        return p->readTypedValue (text);

    if (const auto* p = dynamic_cast<const ProcessorParameterInt*> (parameter))
        return p->readTypedValue (text);

    if (const auto* p = dynamic_cast<const ProcessorParameterBool*> (parameter))
        return p->readTypedValue (text);

    return std::nullopt;
}
} // namespace zandrel
