/*
 * Builds a named group for the parameter layout that already holds one parameter when it is
 * created. Each of the three constructors passes the id, name and subgroup separator to the JUCE
 * group and then hands a float, integer or boolean parameter to addChild, which takes ownership of
 * it; further parameters or subgroups are added afterwards by the caller.
 */
#pragma once

#include "parameters/ProcessorParameterBool.h"
#include "parameters/ProcessorParameterFloat.h"
#include "parameters/ProcessorParameterInt.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace zandrel
{
/** A named group of the parameter layout, created together with its first parameter. */
class ProcessorParameterGroup : public juce::AudioProcessorParameterGroup
{
public:
    // The pointer is taken by value, so the caller's unique_ptr is left empty once the group owns
    // the parameter.
    ProcessorParameterGroup (juce::String groupID, juce::String groupName, juce::String subgroupSeparator,
                             std::unique_ptr<ProcessorParameterFloat> firstParameter)
        : juce::AudioProcessorParameterGroup (std::move (groupID), std::move (groupName), std::move (subgroupSeparator))
    {
        addChild (std::move (firstParameter));
    }

    ProcessorParameterGroup (juce::String groupID, juce::String groupName, juce::String subgroupSeparator,
                             std::unique_ptr<ProcessorParameterInt> firstParameter)
        : juce::AudioProcessorParameterGroup (std::move (groupID), std::move (groupName), std::move (subgroupSeparator))
    {
        addChild (std::move (firstParameter));
    }

    ProcessorParameterGroup (juce::String groupID, juce::String groupName, juce::String subgroupSeparator,
                             std::unique_ptr<ProcessorParameterBool> firstParameter)
        : juce::AudioProcessorParameterGroup (std::move (groupID), std::move (groupName), std::move (subgroupSeparator))
    {
        addChild (std::move (firstParameter));
    }
};
} // namespace zandrel
