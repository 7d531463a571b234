#pragma once

#include "tools/vellixhost/HostedPlugin.h"

namespace Steinberg::Vst
{
class IComponent;
}

namespace vellix::host
{
/** A VST3 bundle hosted through JUCE's own hosting classes.

    Parameter values read back are the host's view of them: the last value set, or what the
    plug-in reported since (after a state restore, the plug-in's own values).
*/
class Vst3Plugin final : public HostedPlugin
{
public:
    static std::unique_ptr<HostedPlugin> load (const juce::File& bundle, int numOutputChannels, juce::String& error);

    ~Vst3Plugin() override;

    /** Whether a hosted parameter belongs to the plug-in rather than to the VST3 wrapper
        (its MIDI controller stand-ins "MIDI CC <channel>|<controller>" and its bypass). */
    static bool isPluginParameter (const juce::AudioPluginInstance& instance, const juce::AudioProcessorParameter& parameter);

    juce::String getFormatName() const override { return "VST3"; }
    PluginIdentity getIdentity() const override;

    int getNumParameters() const override { return parameters.size(); }
    ParameterInfo getParameterInfo (int index) const override;
    float getParameter (int index) const override;
    void setParameter (int index, float value) override;

    /** The text the plug-in shows for a normalised value, and the normalised value it reads
        from a typed text, both asked through its edit controller as a host asks them. */
    juce::String getParameterText (int index, float value) const;
    float getValueForText (int index, const juce::String& text) const;

    /** Every parameter the VST3 shows, the wrapper's own included. */
    int getNumHostedParameters() const { return instance->getParameters().size(); }

    /** The name of the first program of the plug-in's first program list, asked through its
        unit information as a VST3 host (and Steinberg's validator) asks it; empty when it
        has none. */
    juce::String getFirstProgramName() const;

    /** The plug-in's VST3 component as JUCE's hosting classes hold it (not owned; null if
        they hold none). */
    Steinberg::Vst::IComponent* getComponent() const;

    int getNumOutputChannels() const override { return instance->getTotalNumOutputChannels(); }
    bool prepare (double sampleRate, int maximumBlockSize) override;
    bool setTransport (const std::optional<TransportState>& transport) override;
    bool process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) override;

    juce::MemoryBlock getState() override;
    bool setState (const juce::MemoryBlock& state) override;

    void idle() override;

    /** The plug-in's editor as a host window shows it (null when it has none); the caller
        owns it and deletes it before the plug-in. */
    std::unique_ptr<juce::AudioProcessorEditor> createEditor();

    /** Deletes the plug-in as a host does that removes an instance on a thread of its own:
        the hosting classes let go of it on this thread, and the last reference to its
        component goes on a new thread, which is waited for. False when that reference was
        not the last one. */
    static bool releaseOnAnotherThread (std::unique_ptr<Vst3Plugin> plugin);

private:
    /** What JUCE's VST3 hosting turns into the plug-in's process context every block. */
    class HostPlayHead final : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override;

        std::optional<TransportState> transport;
        double sampleRate = 44100.0;
    };

    Vst3Plugin (std::unique_ptr<juce::AudioPluginInstance>, const juce::PluginDescription&);

    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription description;
    juce::Array<juce::AudioProcessorParameter*> parameters;
    juce::MidiBuffer midiScratch; // the plug-in may write into the MIDI it is given
    HostPlayHead playHead; // the instance keeps a pointer to it
    bool prepared = false;
};
} // namespace vellix::host
