#pragma once

#include "support/BareProcessor.h"

#include <stdexcept>

namespace vellix::test
{
/** The least processor that can own a parameter tree, for tests of code that binds to
    host parameters without the real plug-in processor. */
class HostProcessor final : public BareProcessor
{
public:
    explicit HostProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout,
                            juce::UndoManager* undoManager = nullptr)
        : state (*this, undoManager, "parameter_data", std::move (layout))
    {
    }

    const juce::String getName() const override { return "Host"; }
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

    /** The parameter with this id; throws (failing the test) if there is none. */
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = state.getParameter (id);

        if (p == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());

        return *p;
    }

    /** Sets a host parameter in plain units, as the editor does (message thread). */
    void setPlain (const juce::String& id, float plainValue)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    float getPlain (const juce::String& id)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    juce::AudioProcessorValueTreeState state;
};
} // namespace vellix::test
