/*
 * Makes the X-mod LFO's shape follow the product's shape parameter, mapping its values onto codes
 * taken from the LFO's shape table.
 */
#include "parameters/Kortan_XModParameter.h"

Kortan_XModParameter::~Kortan_XModParameter() = default;

void Kortan_XModParameter::attachToValueTreeParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    zandrel::XModParameter::attachToValueTreeParameter (state, id);

    xLfo.lfoShape.valueCallback = [this] (float value)
    { xLfo.setShapeCode (getShapeCodeForProductValue (value)); };
}

int Kortan_XModParameter::getShapeCodeForProductValue (float value) const noexcept
{
    static constexpr int codeIndices[] = { 1, 3, 5, 2, 7 };

    // 3.0 picks codeIndices[2] = 5, so shapeTable[5]; values below 1 or from 6 up take entry 0.
    const auto index = (value >= 1.0f && value < 6.0f) ? codeIndices[(int) value - 1] : 0;
    return xLfo.shapeTable[(size_t) index];
}
