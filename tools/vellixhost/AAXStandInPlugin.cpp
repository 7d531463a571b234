#include "tools/vellixhost/AAXStandInPlugin.h"

#include <dlfcn.h>

namespace vellix::host
{
namespace
{
#if defined(__x86_64__)
// Matches the "<arch>-linux" folder names inside a bundle's Contents.
constexpr const char* thisArchitecture = "x86_64-linux";
#elif defined(__aarch64__)
constexpr const char* thisArchitecture = "aarch64-linux";
#else
// On other targets no architecture folder of this build is known, so only the scan of "*-linux"
// folders can find a binary.
constexpr const char* thisArchitecture = "";
#endif
} // namespace

juce::File AAXStandInModule::findBinary (const juce::File& bundleOrBinary)
{
    if (! bundleOrBinary.isDirectory())
        return bundleOrBinary;

    const auto contents = bundleOrBinary.getChildFile ("Contents");
    const auto name = bundleOrBinary.getFileName();
    // The binary carries the bundle folder's own name, e.g.
    // Synth.aaxplugin/Contents/x86_64-linux/Synth.aaxplugin.
    const auto ownArchitecture = contents.getChildFile (thisArchitecture).getChildFile (name);

    if (ownArchitecture.existsAsFile())
        return ownArchitecture;

    // Otherwise any other architecture folder holding a binary of that name is taken.
    for (const auto& folder : contents.findChildFiles (juce::File::findDirectories, false, "*-linux"))
        if (folder.getChildFile (name).existsAsFile())
            return folder.getChildFile (name);

    // The expected path is returned even though it is missing, so open's error names where the
    // binary was looked for.
    return ownArchitecture;
}

std::unique_ptr<AAXStandInModule> AAXStandInModule::open (const juce::File& bundleOrBinary, juce::String& error)
{
    const auto binary = findBinary (bundleOrBinary);

    if (! binary.existsAsFile())
    {
        error = "no AAX bundle binary at " + binary.getFullPathName();
        return {};
    }

    // RTLD_NOW resolves all of the binary's undefined symbols here, so a missing dependency fails
    // at load rather than inside a later call; RTLD_LOCAL keeps its symbols from resolving other
    // libraries' references.
    auto* handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        error = "cannot open the bundle: " + juce::String (dlerror());
        return {};
    }

    // Owned from here on, so every early return below closes the handle through the destructor.
    std::unique_ptr<AAXStandInModule> module (new AAXStandInModule (handle));

    // Stores whatever dlsym finds, cast to the member's function pointer type, and keeps only the
    // first missing name in error.
    const auto resolve = [&] (auto& function, const char* name)
    {
        function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (dlsym (handle, name));

        if (function == nullptr && error.isEmpty())
            error = juce::String ("the bundle does not export ") + name;
    };

    // Cleared so that a message left in the caller's string is not taken for a missing entry
    // point.
    error.clear();
    resolve (module->getSDKVersion, VELLIX_AAX_GET_SDK_VERSION);
    resolve (module->startup, VELLIX_AAX_STARTUP);
    resolve (module->shutdown, VELLIX_AAX_SHUTDOWN);
    resolve (module->registerPlugin, VELLIX_AAX_REGISTER_PLUGIN);
    resolve (module->registerComponent, VELLIX_AAX_REGISTER_COMPONENT);
    resolve (module->getClassFactory, VELLIX_AAX_GET_CLASS_FACTORY);
    resolve (module->canUnloadNow, VELLIX_AAX_CAN_UNLOAD_NOW);

    if (error.isNotEmpty())
        return {};

    uint64_t version = 0;

    // Another major version changed what exists; a bundle with fewer additions is still usable.
    if (module->getSDKVersion (&version) != kVellixAAX_OK
        || VELLIX_AAX_INTERFACE_MAJOR (version) != VELLIX_AAX_INTERFACE_MAJOR (VELLIX_AAX_INTERFACE_VERSION))
    {
        // The hex form shows the packed version as the bundle returned it.
        error = "the bundle speaks interface version 0x" + juce::String::toHexString ((juce::int64) version);
        return {};
    }

    // Stored for hasAdditions, which compares its additions part with the count each optional
    // feature needs.
    module->interfaceVersion = version;

    return module;
}

AAXStandInModule::AAXStandInModule (void* handleToUse)
    : handle (handleToUse)
{
}

AAXStandInModule::~AAXStandInModule()
{
    // Unloads only once every user of the bundle in this process has closed it.
    if (handle != nullptr)
        dlclose (handle);
}

//==============================================================================
std::unique_ptr<HostedPlugin> AAXStandInPlugin::load (const juce::File& bundle, int numOutputChannels, juce::String& error)
{
    // open fills error itself, so a null module is passed on without another message.
    auto module = AAXStandInModule::open (bundle, error);

    if (module == nullptr)
        return {};

    std::unique_ptr<AAXStandInPlugin> plugin (new AAXStandInPlugin (std::move (module), numOutputChannels));
    auto& m = *plugin->module;

    // Shapes each failure as the step and its numeric result, e.g. "ACFStartup failed (3)"; on
    // that return plugin goes out of scope, and its destructor undoes the steps already taken.
    const auto fail = [&] (const juce::String& step, VellixAAXResult result)
    {
        error = step + " failed (" + juce::String (result) + ")";
        return std::unique_ptr<HostedPlugin>();
    };

    if (const auto result = m.startup(); result != kVellixAAX_OK)
        return fail ("ACFStartup", result);

    // Set only once startup succeeds, so the destructor calls shutdown exactly when startup ran,
    // also when a later step fails.
    plugin->started = true;

    if (const auto result = m.registerPlugin (&plugin->definition); result != kVellixAAX_OK)
        return fail ("ACFRegisterPlugin", result);

    // Component 0 is the one this host uses; its description supplies the codes for the factory
    // lookup and the parameter list.
    if (const auto result = m.registerComponent (0, &plugin->description); result != kVellixAAX_OK)
        return fail ("ACFRegisterComponent", result);

    const auto& description = *plugin->description;

    if (const auto result = m.getClassFactory (description.manufacturerCode, description.productCode, &plugin->factory); result != kVellixAAX_OK)
        return fail ("ACFGetClassFactory", result);

    // The channel count is fixed when the instance is created; process checks each buffer against
    // it.
    if (const auto result = plugin->factory->createInstance (numOutputChannels, &plugin->instance); result != kVellixAAX_OK)
        return fail ("createInstance with " + juce::String (numOutputChannels) + " output channels", result);

    return plugin;
}

AAXStandInPlugin::AAXStandInPlugin (std::unique_ptr<AAXStandInModule> moduleToUse, int channels)
    : module (std::move (moduleToUse))
    , numOutputChannels (channels)
{
}

AAXStandInPlugin::~AAXStandInPlugin()
{
    // The instance goes before shutdown, while the bundle is still running; it is non-null only
    // after createInstance succeeded, which needs factory to be set.
    if (instance != nullptr)
        factory->destroyInstance (instance);

    // A bundle that is still running must stay loaded, or its threads would run unmapped code.
    if (started && module->shutdown() != kVellixAAX_OK)
    {
        // release() leaves the handle open for the rest of the process, so dlclose never runs for
        // it.
        [[maybe_unused]] auto* keptLoaded = module.release();
    }
}

bool AAXStandInPlugin::check (VellixAAXResult result) const
{
    // Only failures are recorded, so a later success does not clear the last error; lastError is
    // mutable so that const getters can record too.
    if (result != kVellixAAX_OK)
        lastError = result;

    return result == kVellixAAX_OK;
}

PluginIdentity AAXStandInPlugin::getIdentity() const
{
    return { juce::String::fromUTF8 (description->name),
             juce::String::fromUTF8 (description->manufacturer),
             description->manufacturerCode,
             description->productCode };
}

ParameterInfo AAXStandInPlugin::getParameterInfo (int index) const
{
    // An out-of-range index gives an empty ParameterInfo with its default values.
    if (! juce::isPositiveAndBelow (index, getNumParameters()))
        return {};

    const auto& info = description->parameters[index];
    return { juce::String::fromUTF8 (info.identifier), juce::String::fromUTF8 (info.name), info.defaultValue, (int) info.numSteps };
}

float AAXStandInPlugin::getParameter (int index) const
{
    float value = 0.0f;
    // On failure 0 is returned, and the result is kept for getLastError.
    check (factory->getParameter (instance, index, &value));
    return value;
}

void AAXStandInPlugin::setParameter (int index, float value)
{
    check (factory->setParameter (instance, index, value));
}

bool AAXStandInPlugin::prepare (double sampleRate, int maximumBlockSize)
{
    // Room for one event per sample of the largest block, so a block with no more events than
    // samples adds no allocation in process.
    events.reserve ((size_t) maximumBlockSize);
    return check (factory->prepare (instance, sampleRate, maximumBlockSize));
}

bool AAXStandInPlugin::setTransport (const std::optional<TransportState>& transport)
{
    // Without the transport additions the factory is never asked, so clearing still reports
    // success and passing a transport reports false.
    if (! module->hasAdditions (VELLIX_AAX_ADDITIONS_TRANSPORT))
        return ! transport.has_value(); // an older bundle never had one to take away

    if (! transport.has_value())
        return check (factory->setTransport (instance, nullptr));

    // Zero-initialised, and structSize tells the bundle how much of the struct the host filled.
    VellixAAXTransport t {};
    t.structSize = (uint32_t) sizeof (t);
    t.isPlaying = transport->playing ? 1 : 0;
    t.tempo = transport->tempo;
    t.positionInSamples = transport->positionInSamples;
    t.positionInQuarterNotes = transport->positionInQuarterNotes;
    t.timeSignatureNumerator = transport->timeSignatureNumerator;
    t.timeSignatureDenominator = transport->timeSignatureDenominator;
    return check (factory->setTransport (instance, &t));
}

bool AAXStandInPlugin::process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi)
{
    // Refused before any call when the buffer has fewer channels than the instance was created
    // with; more channels are allowed.
    if (buffer.getNumChannels() < numOutputChannels)
        return false;

    events.clear();

    // The event list is rebuilt from the MIDI buffer every block, keeping each event's sample
    // position.
    for (const auto metadata : midi)
    {
        if (metadata.numBytes < 1 || metadata.numBytes > 3)
            continue; // the interface carries short messages only

        VellixAAXMidiEvent event {};
        event.sampleOffset = metadata.samplePosition;
        event.size = (uint8_t) metadata.numBytes;
        std::copy (metadata.data, metadata.data + metadata.numBytes, event.data);
        events.push_back (event);
    }

    return check (factory->process (instance,
                                    buffer.getArrayOfWritePointers(),
                                    buffer.getNumSamples(),
                                    events.data(),
                                    (int32_t) events.size()));
}

juce::MemoryBlock AAXStandInPlugin::getState()
{
    int32_t size = 0;

    if (! check (factory->getStateSize (instance, &size)))
        return {};

    // The size is asked for first and the state is then written into a block of exactly that size;
    // either failure returns an empty block.
    juce::MemoryBlock state ((size_t) size);

    if (! check (factory->getState (instance, state.getData(), size)))
        return {};

    return state;
}

bool AAXStandInPlugin::setState (const juce::MemoryBlock& state)
{
    return check (factory->setState (instance, state.getData(), (int32_t) state.getSize()));
}

void AAXStandInPlugin::idle()
{
    // Called on the factory as a whole rather than on the instance.
    check (factory->idle());
}
} // namespace vellix::host
