#pragma once

#include "engine/TimeUnit.h"
#include "parameters/Kortan_XModParameter.h"
#include "parameters/Vellix_XModProcessorParameterGenerator.h"
#include "parameters/Vellix_XModdedProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace vellix::test
{
/** The least processor that can own a parameter tree (with an optional undo manager). */
class XModHostProcessor final : public juce::AudioProcessor
{
public:
    explicit XModHostProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout, juce::UndoManager* undoManager = nullptr)
        : state (*this, undoManager, "parameter_data", std::move (layout))
    {
    }

    const juce::String getName() const override { return "Host"; }
    void prepareToPlay (double, int) override { }
    void releaseResources() override { }
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override { }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override { }
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override { }
    void getStateInformation (juce::MemoryBlock&) override { }
    void setStateInformation (const void*, int) override { }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = state.getParameter (id);
        jassert (p != nullptr);
        return *p;
    }

    /** Sets a host parameter in plain units, as the editor would (message thread). */
    void setPlain (const juce::String& id, float plainValue)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    float getPlain (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    juce::AudioProcessorValueTreeState state;
};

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
