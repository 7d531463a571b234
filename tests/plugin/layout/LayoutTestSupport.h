#pragma once

#include "engine/TimeUnit.h"
#include "plugin/VellixParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace vellix::test
{
/** The least processor that can own the instrument's parameter tree. */
class LayoutHostProcessor final : public juce::AudioProcessor
{
public:
    explicit LayoutHostProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : state (*this, nullptr, "parameter_data", std::move (layout))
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

    juce::AudioProcessorValueTreeState state;
};

/** The processor's four time units and sequencer mode, and a tree built from the real layout. */
struct LayoutFixture
{
    zandrel::ohm::mppi::TimeUnit performanceUnit, lfoUnit, xmodUnit, delayUnit;
    std::atomic<int> lastNonZeroSequencerMode { 1 };

    std::unique_ptr<LayoutHostProcessor> host = std::make_unique<LayoutHostProcessor> (
        VellixParameterLayout::create ({ performanceUnit, lfoUnit, xmodUnit, delayUnit,
                                         [this]
                                         { return lastNonZeroSequencerMode.load(); } }));

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = host->state.getParameter (id);

        if (p == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());

        return *p;
    }

    juce::String textOf (const juce::String& id, float plainValue)
    {
        auto& p = parameter (id);
        return p.getText (p.convertTo0to1 (plainValue), 0);
    }

    /** The plain value a typed text sets. */
    float valueOf (const juce::String& id, const juce::String& text)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValueForText (text));
    }

    void setPlain (const juce::String& id, float plainValue)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }
};
} // namespace vellix::test
