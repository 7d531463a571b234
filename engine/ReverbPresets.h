#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The five reverb presets compiled into the plug-in (01 Slapback, 02 Small, 03 Medium,
    04 Large, 05 the largest), each an XML document whose root `savedParams` holds one
    `PARAM` element (attributes `id` and `value`, the value in the parameter's own range)
    per reverb setting. The reverb stage parses them into trees; the processor applies one
    when the user picks it. */
namespace ReverbPresets
{
constexpr int numPresets = 5;

/** The XML text of preset index (0 ... 4); empty for any other index. */
juce::String getPresetText (int index);

/** Preset index parsed into a `savedParams` tree; an invalid tree for any other index. */
juce::ValueTree createPresetTree (int index);
} // namespace ReverbPresets
