#pragma once

#include "parameters/ModulatorParameterBase.h"
#include "parameters/ProcessorParameterInt.h"

namespace zandrel
{
/** A whole-number cross-modulation sub-parameter (the LFO shapes); its host name is the
    base name, a space and the modulator name. Its text function takes the value as a float.
*/
class ModulatorParameterInt : public ProcessorParameterInt,
                              public ModulatorParameterBase
{
public:
    using FloatValueToText = std::function<juce::String (float, int)>;

    ModulatorParameterInt (const juce::String& id,
                           const juce::String& baseNameToUse,
                           const juce::String& modulatorNameToUse,
                           int minimum,
                           int maximum,
                           float defaultValue,
                           const juce::String& label,
                           FloatValueToText valueToText,
                           TextToValue textToValue)
        : ProcessorParameterInt (id,
                                 baseNameToUse + " " + modulatorNameToUse,
                                 minimum,
                                 maximum,
                                 juce::roundToInt (defaultValue),
                                 label,
                                 asIntegerText (std::move (valueToText)),
                                 std::move (textToValue))
        , ModulatorParameterBase (baseNameToUse, modulatorNameToUse)
    {
    }

    ~ModulatorParameterInt() override = default;

private:
    // An empty function stays empty so that the integer parameter installs its default text.
    static ValueToText asIntegerText (FloatValueToText floatText)
    {
        if (! floatText)
            return {};

        return [text = std::move (floatText)] (int v, int maximumLength) { return text ((float) v, maximumLength); };
    }
};
} // namespace zandrel
