#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace vellix::host
{
/** Who a plug-in says it is. Codes hold four characters, the first in the highest byte. */
struct PluginIdentity
{
    juce::String name;
    juce::String manufacturer;
    uint32_t manufacturerCode = 0;
    uint32_t productCode = 0;
};

struct ParameterInfo
{
    juce::String identifier; // the format's own: the plug-in's text for AAX, a number for VST3
    juce::String name;
    float defaultValue = 0.0f; // normalised
    int numSteps = 0; // 0 for continuous parameters
};

/** Where the host's transport is at the start of a block, as its play head reports it. */
struct TransportState
{
    double tempo = 120.0; // beats per minute
    bool playing = false;
    juce::int64 positionInSamples = 0;
    double positionInQuarterNotes = 0.0;
    int timeSignatureNumerator = 4;
    int timeSignatureDenominator = 4;
    bool looping = false; // the loop flag
    std::optional<juce::AudioPlayHead::LoopPoints> loopPoints; // in quarter notes
};

/** A plug-in loaded from its built bundle, driven the way a host drives it. Everything runs
    on the thread that loaded it, which is the message thread of the host's framework. */
class HostedPlugin
{
public:
    virtual ~HostedPlugin() = default;

    virtual juce::String getFormatName() const = 0;
    virtual PluginIdentity getIdentity() const = 0;

    /** The plug-in's own parameters, in its index order. What a format adds on its own (the
        VST3 wrapper's MIDI controller stand-ins and bypass switch) is left out. */
    virtual int getNumParameters() const = 0;
    virtual ParameterInfo getParameterInfo (int index) const = 0;

    /** Normalised values, 0 to 1. Setting one is an automation step: it reaches the audio
        processing with the next block. */
    virtual float getParameter (int index) const = 0;
    virtual void setParameter (int index, float value) = 0;

    /** The index of the parameter with this name or identifier, or -1. */
    int findParameter (const juce::String& nameOrIdentifier) const;

    virtual int getNumOutputChannels() const = 0;
    virtual bool prepare (double sampleRate, int maximumBlockSize) = 0;

    /** The transport the next process() call reports to the plug-in; nothing takes it away
        (the plug-in then sees no host position). A host sets it before every block, on the
        thread that processes. False when the plug-in's format cannot take one. */
    virtual bool setTransport (const std::optional<TransportState>& transport) = 0;

    /** Renders the buffer's length into its channels (at least getNumOutputChannels()), with
        the MIDI events stamped inside it. */
    virtual bool process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) = 0;

    virtual juce::MemoryBlock getState() = 0;
    virtual bool setState (const juce::MemoryBlock& state) = 0;

    /** Gives the plug-in's message-thread work (timers, asynchronous updates) time to run. */
    virtual void idle() = 0;
};

/** Loads a VST3 (a folder ending in .vst3) or an AAX stand-in bundle (a folder ending in
    .aaxplugin, or the binary inside it) with a mono or stereo output. Null with a reason
    when it cannot. */
std::unique_ptr<HostedPlugin> loadPlugin (const juce::File& bundle, int numOutputChannels, juce::String& error);

/** Four characters of a code as text: 0x5a6e6472 gives "Zndr". */
juce::String codeToString (uint32_t code);
} // namespace vellix::host
