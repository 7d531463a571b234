// The bundle's exported functions: the only symbols a host sees (see VellixAAXHostInterface.h).
// No exception may cross into a host written in C: every function that reaches the
// processor or allocates turns one into kVellixAAX_Error_Internal.

#include "formats/aax/VellixAAXDescription.h"
#include "formats/aax/VellixAAXHostInterface.h"
#include "formats/aax/VellixAAXInstance.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

// Gives the exported functions default visibility so that dlsym can resolve them by their C names.
#define VELLIX_AAX_EXPORT extern "C" __attribute__ ((visibility ("default")))

namespace juce
{
// The framework's own step of its message loop; its plug-in wrappers drive it the same way.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// The same pair of codes fills the plugin definition and the component description and is checked
// in ACFGetClassFactory, so a host must pass exactly these to get the factory.
constexpr uint32_t manufacturerCode = JucePlugin_AAXManufacturerCode;
constexpr uint32_t productCode = JucePlugin_AAXProductId;

// Every call that reads or writes these arrives on the message thread (see the host
// interface), so they need no lock.
int startupCount = 0;
// Instances created and not yet destroyed; the last ACFShutdown and ACFCanUnloadNow refuse while
// this is above zero.
int liveInstances = 0;
// Built by the first ACFRegisterComponent and kept until the last ACFShutdown, which keeps the
// pointer handed out valid for that long.
std::unique_ptr<VellixAAXDescription> description;

// The last field is the component count, one, which matches the single index ACFRegisterComponent
// accepts.
const VellixAAXPluginDefinition pluginDefinition { JucePlugin_Name, JucePlugin_Manufacturer, manufacturerCode, 1 };

VellixAAXResult createInstance (int32_t numOutputChannels, VellixAAXInstance** result) noexcept
try
{
    if (result == nullptr)
        return kVellixAAX_Error_InvalidArgument;

    *result = nullptr;

    // Creation needs the framework started and its message thread fixed by ACFStartup.
    if (startupCount == 0)
        return kVellixAAX_Error_NotStarted;

    std::unique_ptr<VellixAAXInstance> instance;
    const auto status = VellixAAXInstance::create ((int) numOutputChannels, instance);

    // Ownership passes to the host only on success. On failure create leaves the pointer empty and
    // the count unchanged.
    if (status == kVellixAAX_OK)
    {
        *result = instance.release();
        ++liveInstances;
    }

    return status;
}
catch (...)
{
    return kVellixAAX_Error_Internal;
}

VellixAAXResult destroyInstance (VellixAAXInstance* instance) noexcept
try
{
    if (instance == nullptr)
        return kVellixAAX_Error_InvalidArgument;

    --liveInstances;
    // The pointer must be one that createInstance handed out. Deleting it releases the processor's
    // resources if it was prepared.
    delete instance;
    return kVellixAAX_OK;
}
catch (...)
{
    return kVellixAAX_Error_Internal;
}

// These forwarding functions check only the handle and out pointers; range and value checks happen
// in the instance.
VellixAAXResult prepare (VellixAAXInstance* instance, double sampleRate, int32_t maximumBlockSize) noexcept
try
{
    return instance == nullptr ? kVellixAAX_Error_InvalidArgument : instance->prepare (sampleRate, (int) maximumBlockSize);
}
catch (...)
{
    return kVellixAAX_Error_Internal;
}

VellixAAXResult process (VellixAAXInstance* instance, float* const* outputs, int32_t numSamples, const VellixAAXMidiEvent* events, int32_t numEvents) noexcept
try
{
    return instance == nullptr ? kVellixAAX_Error_InvalidArgument : instance->process (outputs, (int) numSamples, events, (int) numEvents);
}
catch (...)
{
    return kVellixAAX_Error_Internal;
}

VellixAAXResult setTransport (VellixAAXInstance* instance, const VellixAAXTransport* transport) noexcept
{
    return instance == nullptr ? kVellixAAX_Error_InvalidArgument : instance->setTransport (transport);
}

VellixAAXResult getParameter (const VellixAAXInstance* instance, int32_t index, float* value) noexcept
{
    return instance == nullptr || value == nullptr ? kVellixAAX_Error_InvalidArgument : instance->getParameter ((int) index, *value);
}

VellixAAXResult setParameter (VellixAAXInstance* instance, int32_t index, float value) noexcept
try
{
    return instance == nullptr ? kVellixAAX_Error_InvalidArgument : instance->setParameter ((int) index, value);
}
catch (...)
{
    return kVellixAAX_Error_Internal;
}

VellixAAXResult getStateSize (VellixAAXInstance* instance, int32_t* size) noexcept
try
{
    return instance == nullptr || size == nullptr ? kVellixAAX_Error_InvalidArgument : instance->getStateSize (*size);
}
catch (...)
{
    return kVellixAAX_Error_Internal;
}

VellixAAXResult getState (VellixAAXInstance* instance, void* data, int32_t size) noexcept
{
    return instance == nullptr ? kVellixAAX_Error_InvalidArgument : instance->getState (data, size);
}

VellixAAXResult setState (VellixAAXInstance* instance, const void* data, int32_t size) noexcept
try
{
    return instance == nullptr ? kVellixAAX_Error_InvalidArgument : instance->setState (data, size);
}
catch (...)
{
    return kVellixAAX_Error_Internal;
}

VellixAAXResult idle() noexcept
try
{
    if (startupCount == 0)
        return kVellixAAX_Error_NotStarted;

    // Bounded, so that a message that keeps posting itself cannot hold the host.
    const auto end = juce::Time::getMillisecondCounter() + 20;

    // Each pass handles one pending message. Passing true makes the call return instead of waiting
    // when nothing is pending, which ends the loop.
    while (juce::dispatchNextMessageOnSystemQueue (true))
        if (juce::Time::getMillisecondCounter() >= end)
            break;

    return kVellixAAX_OK;
}
catch (...)
{
    return kVellixAAX_Error_Internal;
}

// The initialisers must follow the field order of VellixAAXClassFactory, with setTransport last as
// the latest addition.
const VellixAAXClassFactory classFactory {
    createInstance,
    destroyInstance,
    prepare,
    process,
    getParameter,
    setParameter,
    getStateSize,
    getState,
    setState,
    idle,
    setTransport,
};
} // namespace

// Needs no ACFStartup, so a host can compare the major version before starting anything.
VELLIX_AAX_EXPORT VellixAAXResult ACFGetSDKVersion (uint64_t* version)
{
    if (version == nullptr)
        return kVellixAAX_Error_InvalidArgument;

    *version = VELLIX_AAX_INTERFACE_VERSION;
    return kVellixAAX_OK;
}

VELLIX_AAX_EXPORT VellixAAXResult ACFStartup()
try
{
    // The first start makes the calling thread the framework's message thread.
    if (startupCount == 0)
        juce::initialiseJuce_GUI();

    // Later starts only raise the count; each must be matched by an ACFShutdown before the
    // framework stops.
    ++startupCount;
    return kVellixAAX_OK;
}
catch (...)
{
    return kVellixAAX_Error_Internal;
}

VELLIX_AAX_EXPORT VellixAAXResult ACFShutdown()
try
{
    if (startupCount == 0)
        return kVellixAAX_Error_NotStarted;

    // Only the shutdown that would stop the framework is refused while instances live. With two
    // starts and one instance, the first shutdown succeeds and the second returns InUse.
    if (startupCount == 1 && liveInstances > 0)
        return kVellixAAX_Error_InUse;

    if (--startupCount == 0)
    {
        // Dropping the cached description makes a later start rebuild it from a new processor.
        description.reset();
        juce::shutdownJuce_GUI();
    }

    return kVellixAAX_OK;
}
catch (...)
{
    return kVellixAAX_Error_Internal;
}

VELLIX_AAX_EXPORT VellixAAXResult ACFRegisterPlugin (const VellixAAXPluginDefinition** definition)
{
    if (definition == nullptr)
        return kVellixAAX_Error_InvalidArgument;

    *definition = nullptr;

    if (startupCount == 0)
        return kVellixAAX_Error_NotStarted;

    *definition = &pluginDefinition;
    return kVellixAAX_OK;
}

VELLIX_AAX_EXPORT VellixAAXResult ACFRegisterComponent (int32_t index, const VellixAAXComponentDescription** result)
try
{
    if (result == nullptr)
        return kVellixAAX_Error_InvalidArgument;

    *result = nullptr;

    if (startupCount == 0)
        return kVellixAAX_Error_NotStarted;

    // Only index 0 exists, matching the one component in the plugin definition.
    if (index != 0)
        return kVellixAAX_Error_InvalidArgument;

    if (description == nullptr)
    {
        // Described from a processor of its own, made as an instance would be.
        const auto processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_AAX);

        // The processor lives only for this call: the description copies what it needs, and the
        // processor is freed on return.
        if (processor == nullptr)
            return kVellixAAX_Error_Internal;

        description = std::make_unique<VellixAAXDescription> (*processor, JucePlugin_Name, JucePlugin_Manufacturer, manufacturerCode, productCode);
    }

    *result = &description->getComponent();
    return kVellixAAX_OK;
}
catch (...)
{
    return kVellixAAX_Error_Internal;
}

VELLIX_AAX_EXPORT VellixAAXResult ACFGetClassFactory (uint32_t requestedManufacturer, uint32_t requestedProduct, const VellixAAXClassFactory** factory)
{
    if (factory == nullptr)
        return kVellixAAX_Error_InvalidArgument;

    *factory = nullptr;

    if (startupCount == 0)
        return kVellixAAX_Error_NotStarted;

    // Both codes must match; any other pair gets UnknownClass and a null factory.
    if (requestedManufacturer != manufacturerCode || requestedProduct != productCode)
        return kVellixAAX_Error_UnknownClass;

    *factory = &classFactory;
    return kVellixAAX_OK;
}

VELLIX_AAX_EXPORT VellixAAXResult ACFCanUnloadNow()
{
    // Unloading is allowed only when both counts are back to zero; if either is above zero the
    // result is InUse.
    return startupCount == 0 && liveInstances == 0 ? kVellixAAX_OK : kVellixAAX_Error_InUse;
}
