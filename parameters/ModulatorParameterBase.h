#pragma once

#include <juce_core/juce_core.h>

namespace zandrel
{
/** The two names of a cross-modulation sub-parameter, reached by a cross-cast.

    The interface shows modulatorName with the value text and baseName as the title.
*/
class ModulatorParameterBase
{
public:
    ModulatorParameterBase (const juce::String& base, const juce::String& modulator)
        : baseName (base)
        , modulatorName (modulator)
    {
    }

    const juce::String baseName;
    const juce::String modulatorName;

protected:
    ~ModulatorParameterBase() = default;
};
} // namespace zandrel
