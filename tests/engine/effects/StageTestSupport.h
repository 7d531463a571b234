#pragma once

#include "engine/TimeUnit.h"
#include "parameters/ParameterIDs.h"
#include "parameters/ProcessorParameterBool.h"
#include "parameters/ProcessorParameterFloat.h"
#include "parameters/ScalingFunctions.h"
#include "parameters/Vellix_XModProcessorParameterGenerator.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vellix::test::effects
{
/** The least processor that owns a parameter tree holding every effect parameter with the
    ranges and mappings the plug-in declares. */
class EffectsHost final : public juce::AudioProcessor
{
public:
    EffectsHost()
        : state (*this, nullptr, "parameter_data", createLayout (layoutTimeUnit))
    {
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout (zandrel::ohm::mppi::TimeUnit& unit)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        Vellix_XModProcessorParameterGenerator generator ({}, &unit);
        zandrel::XModProcessorParameterGenerator timeGenerator ({}, &unit);

        auto add = [&layout] (zandrel::XModProcessorParameterGenerator::ParameterList family)
        {
            for (auto& parameter : family)
                layout.add (std::move (parameter));
        };

        const juce::NormalisableRange<float> unit01 { 0.0f, 1.0f };
        const juce::NormalisableRange<float> volume { 0.0f, 1.0f, ScalingFunctions::denormaliseVolume, ScalingFunctions::normaliseVolume };
        const juce::NormalisableRange<float> beats { 1.0f / 32.0f, 2.0f, ScalingFunctions::denormaliseDelayTime, ScalingFunctions::normaliseDelayTime };

        auto onOff = [&layout] (const juce::String& id, bool defaultValue)
        {
            layout.add (std::make_unique<zandrel::ProcessorParameterBool> (id, id, defaultValue, "", nullptr, nullptr));
        };

        auto plainFloat = [&layout] (const juce::String& id, juce::NormalisableRange<float> range, float defaultValue)
        {
            layout.add (std::make_unique<zandrel::ProcessorParameterFloat> (id, id, range, defaultValue, "",
                                                                            juce::AudioProcessorParameter::genericParameter, nullptr, nullptr));
        };

        add (generator.createFloat (ParameterIDs::DistortionGain, "Distortion Gain", unit01, 0.0f, "", {}, {}));
        add (generator.createFloat (ParameterIDs::DistortionTone, "Distortion Tone", unit01, 0.0f, "", {}, {}));
        onOff (ParameterIDs::DistortionState, false);

        add (generator.createFloat (ParameterIDs::OutputAmp, "Output", volume, 0.5f, "dB", {}, {}));

        add (generator.createFloat (ParameterIDs::DelayAmount, "Delay Amount", volume, 0.0f, "", {}, {}));
        add (generator.createFloat (ParameterIDs::DelayFeedback, "Delay Feedback", volume, 0.0f, "", {}, {}));
        add (timeGenerator.createTimebaseFloat (ParameterIDs::DelayTimeL, "Delay Time L", beats, 1.0f / 32.0f, "", {}, {}));
        add (timeGenerator.createTimebaseFloat (ParameterIDs::DelayTimeR, "Delay Time R", beats, 1.0f / 32.0f, "", {}, {}));
        onOff (ParameterIDs::DelayState, false);
        onOff (ParameterIDs::DelayPPMode, false);
        onOff (ParameterIDs::DelayTimeLink, false);

        plainFloat (ParameterIDs::ReverbPreDelay, { 0.0f, 1.0f }, 0.0f);
        plainFloat (ParameterIDs::ReverbSize, { 0.0f, 2.0f }, 0.5f);
        add (generator.createFloat (ParameterIDs::ReverbDamping, "Reverb Damping", { -1.0f, 1.0f }, 0.0f, "", {}, {}));
        add (generator.createFloat (ParameterIDs::ReverbDecay, "Reverb Decay", unit01, 0.5f, "", {}, {}));
        add (generator.createFloat (ParameterIDs::ReverbMix, "Reverb Mix", unit01, 0.0f, "", {}, {}));
        onOff (ParameterIDs::ReverbState, false);

        return layout;
    }

    /** Sets a host parameter in plain units, as the editor would (message thread). */
    void set (const juce::String& id, float plainValue)
    {
        auto* parameter = state.getParameter (id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    const juce::String getName() const override { return "Effects"; }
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

    zandrel::ohm::mppi::TimeUnit layoutTimeUnit; // the parameters' texts read it
    zandrel::ohm::mppi::TimeUnit crossModulation, delay;
    juce::AudioProcessorValueTreeState state;
};
} // namespace vellix::test::effects
