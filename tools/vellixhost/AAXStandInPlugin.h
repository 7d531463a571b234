#pragma once

#include "formats/aax/VellixAAXHostInterface.h"
#include "tools/vellixhost/HostedPlugin.h"

namespace vellix::host
{
/** The bundle's binary opened with dlopen and its seven entry points. Closing the module
    (only once nothing of it is in use) is left to the owner, after every plug-in is gone. */
class AAXStandInModule
{
public:
    /** The binary of a bundle folder (<bundle>/Contents/<arch>-linux/<name>.aaxplugin), or
        the file itself when it is not a folder. */
    static juce::File findBinary (const juce::File& bundleOrBinary);

    /** Null with a reason when the binary cannot be opened, lacks an entry point or speaks
        another major version of the interface. */
    static std::unique_ptr<AAXStandInModule> open (const juce::File& bundleOrBinary, juce::String& error);

    ~AAXStandInModule();

    VellixAAXGetSDKVersionFunction getSDKVersion = nullptr;
    VellixAAXStartupFunction startup = nullptr;
    VellixAAXShutdownFunction shutdown = nullptr;
    VellixAAXRegisterPluginFunction registerPlugin = nullptr;
    VellixAAXRegisterComponentFunction registerComponent = nullptr;
    VellixAAXGetClassFactoryFunction getClassFactory = nullptr;
    VellixAAXCanUnloadNowFunction canUnloadNow = nullptr;

    /** The bundle's interface version; what it adds at the ends of the structs is used only
        when its count of additions reaches the one that brought it. */
    uint64_t interfaceVersion = 0;

    bool hasAdditions (uint32_t count) const noexcept { return VELLIX_AAX_INTERFACE_ADDITIONS (interfaceVersion) >= count; }

private:
    explicit AAXStandInModule (void* handle);

    void* handle = nullptr;
};

/** A plug-in of an AAX stand-in bundle: started, described, created, prepared and driven
    through the bundle's C interface. Owns its module: destroying the plug-in destroys the
    instance, shuts the bundle down and closes it when it allows that. */
class AAXStandInPlugin final : public HostedPlugin
{
public:
    static std::unique_ptr<HostedPlugin> load (const juce::File& bundle, int numOutputChannels, juce::String& error);

    ~AAXStandInPlugin() override;

    juce::String getFormatName() const override { return "AAX"; }
    PluginIdentity getIdentity() const override;

    int getNumParameters() const override { return (int) description->numParameters; }
    ParameterInfo getParameterInfo (int index) const override;
    float getParameter (int index) const override;
    void setParameter (int index, float value) override;

    int getNumOutputChannels() const override { return numOutputChannels; }
    bool prepare (double sampleRate, int maximumBlockSize) override;
    bool setTransport (const std::optional<TransportState>& transport) override;
    bool process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) override;

    juce::MemoryBlock getState() override;
    bool setState (const juce::MemoryBlock& state) override;

    void idle() override;

    const VellixAAXComponentDescription& getDescription() const noexcept { return *description; }
    const VellixAAXPluginDefinition& getDefinition() const noexcept { return *definition; }

    /** The result of the last call into the bundle that failed, or kVellixAAX_OK. */
    VellixAAXResult getLastError() const noexcept { return lastError; }

private:
    AAXStandInPlugin (std::unique_ptr<AAXStandInModule>, int numOutputChannels);
    bool check (VellixAAXResult result) const;

    std::unique_ptr<AAXStandInModule> module;
    const int numOutputChannels;
    bool started = false;
    const VellixAAXPluginDefinition* definition = nullptr;
    const VellixAAXComponentDescription* description = nullptr;
    const VellixAAXClassFactory* factory = nullptr;
    VellixAAXInstance* instance = nullptr;

    std::vector<VellixAAXMidiEvent> events;
    mutable VellixAAXResult lastError = kVellixAAX_OK;
};
} // namespace vellix::host
