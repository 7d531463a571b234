#include "parameters/Vellix_XModProcessorParameterGenerator.h"

#include "parameters/ModulatorParameterInt.h"
#include "parameters/XModParameterIDs.h"

Vellix_XModProcessorParameterGenerator::~Vellix_XModProcessorParameterGenerator() = default;

void Vellix_XModProcessorParameterGenerator::finishFamily (ParameterList& family, const juce::String& id, const juce::String& name)
{
    setCustomXLfoShapeParam (family, id, name);
}

void Vellix_XModProcessorParameterGenerator::setCustomXLfoShapeParam (ParameterList& parameters, const juce::String& id, const juce::String& name)
{
    const auto target = id + zandrel::XModParameterIDs::LfoShape;

    // Replaced where it stands, so the host sees the same parameter order as with the generic generator.
    for (auto& parameter : parameters)
        if (parameter != nullptr && parameter->getParameterID() == target)
            parameter = getXLfoShapeParam (id, name);
}

std::unique_ptr<juce::RangedAudioParameter> Vellix_XModProcessorParameterGenerator::getXLfoShapeParam (const juce::String& id, const juce::String& name)
{
    return std::make_unique<zandrel::ModulatorParameterInt> (
        id + zandrel::XModParameterIDs::LfoShape,
        name,
        "LFO Shape",
        0,
        5,
        0.0f,
        juce::String(),
        [] (float value, int)
        { return getShapeText (value); },
        zandrel::ModulatorParameterInt::TextToValue());
}

juce::String Vellix_XModProcessorParameterGenerator::getShapeText (float value)
{
    // Depends on nothing but the value, so the text stays valid after the generator is gone.
    if (! (value >= 1.0f && value < 6.0f))
        return "Sine";

    static const char* const names[] = { "Sine", "Triangle", "Ramp Up", "Ramp Down", "Square", "Random" };
    return names[(int) value];
}
