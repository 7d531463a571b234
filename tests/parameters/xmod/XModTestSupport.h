#pragma once

#include "parameters/Kortan_XModParameter.h"
#include "parameters/TimeUnit.h"
#include "parameters/Vellix_XModdedProcessor.h"
#include "parameters/Vellix_XModProcessorParameterGenerator.h"

#include "support/HostProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace vellix::test
{
using XModHostProcessor = HostProcessor;

/** Appends a whole family to a layout. */
inline void addFamily (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                       zandrel::XModProcessorParameterGenerator::ParameterList family)
{
    for (auto& parameter : family)
        layout.add (std::move (parameter));
}

/** Captures JUCE assertions that a test provokes on purpose, instead of failing the run. */
class ExpectedAssertions final : public juce::Logger
{
public:
    ExpectedAssertions()
        : previous (juce::Logger::getCurrentLogger())
    {
        juce::Logger::setCurrentLogger (this);
    }
    ~ExpectedAssertions() override { juce::Logger::setCurrentLogger (previous); }

    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure"))
            ++count;
    }

    int count = 0;

private:
    juce::Logger* previous;
};

/** A stage whose parameter bookkeeping the tests may look at. */
class XModTestStage : public Vellix_XModdedProcessor
{
public:
    using Vellix_XModdedProcessor::Vellix_XModdedProcessor;

    using Vellix_XModdedProcessor::xModParameters;
    using zandrel::AudioProcessorBase::changeQueue;
    using zandrel::AudioProcessorBase::parameters;
    using zandrel::AudioProcessorBase::tickQueue;
};
} // namespace vellix::test
