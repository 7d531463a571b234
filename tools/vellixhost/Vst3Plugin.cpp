/*
 * Hosts one VST3 bundle through JUCE's VST3 hosting classes behind the HostedPlugin interface.
 * load creates an instance of the bundle's first type and fixes its buses. The constructor then
 * builds the parameters array, whose positions are the indices every parameter method uses, and
 * installs playHead. process refuses to run until prepare has; setTransport only stores a state in
 * playHead, which the instance reads during processBlock. getComponent and getIdentity reach the
 * underlying VST3 component through extensions visitors.
 */
#include "tools/vellixhost/Vst3Plugin.h"

#include "tools/vellixhost/MessageLoop.h"

#include <thread>

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

namespace vellix::host
{
namespace
{
// A VST3 class ID as bytes keeps its four 32-bit words in big-endian order on this platform.
uint32_t readBigEndianWord (const Steinberg::TUID id, int word)
{
    const auto* bytes = reinterpret_cast<const uint8_t*> (id) + word * 4;
    return ((uint32_t) bytes[0] << 24) | ((uint32_t) bytes[1] << 16) | ((uint32_t) bytes[2] << 8) | (uint32_t) bytes[3];
}
} // namespace

std::unique_ptr<HostedPlugin> Vst3Plugin::load (const juce::File& bundle, int numOutputChannels, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        error = "no VST3 plug-in in " + bundle.getFullPathName();
        return {};
    }

    // Only the first type found is used. prepare later sets the rate and block size actually used
    // for rendering.
    auto instance = format.createInstanceFromDescription (*types.getFirst(), 44100.0, 512, error);

    if (instance == nullptr)
        return {};

    auto layout = instance->getBusesLayout();

    // Audio inputs are disabled, so the plug-in runs with outputs only. Only the first output bus
    // is set to the requested count; for example, 2 gives stereo through canonicalChannelSet.
    for (auto& input : layout.inputBuses)
        input = juce::AudioChannelSet::disabled();

    if (! layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (numOutputChannels);

    // A layout is applied only after checkBusesLayoutSupported accepts it. A plug-in with no
    // output buses is refused with the same message.
    if (layout.outputBuses.isEmpty() || ! instance->checkBusesLayoutSupported (layout) || ! instance->setBusesLayout (layout))
    {
        error = "the plug-in refuses " + juce::String (numOutputChannels) + " output channels";
        return {};
    }

    return std::unique_ptr<HostedPlugin> (new Vst3Plugin (std::move (instance), *types.getFirst()));
}

Vst3Plugin::Vst3Plugin (std::unique_ptr<juce::AudioPluginInstance> instanceToUse, const juce::PluginDescription& descriptionToUse)
    : instance (std::move (instanceToUse))
    , description (descriptionToUse)
{
    // parameters holds non-owning pointers into the instance's list, with the wrapper's parameters
    // left out, so its indices can differ from the instance's own.
    for (auto* parameter : instance->getParameters())
        if (isPluginParameter (*instance, *parameter))
            parameters.add (parameter);

    instance->setPlayHead (&playHead);
}

Vst3Plugin::~Vst3Plugin()
{
    // The instance keeps the play head's address, so it is detached here before playHead is
    // destroyed.
    instance->setPlayHead (nullptr);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> Vst3Plugin::HostPlayHead::getPosition() const
{
    // With no transport, an empty position is returned, so the plug-in sees no host position for
    // that block.
    if (! transport.has_value())
        return {};

    PositionInfo info;
    info.setIsPlaying (transport->playing);
    info.setBpm (transport->tempo);
    info.setTimeInSamples (transport->positionInSamples);
    info.setTimeInSeconds ((double) transport->positionInSamples / sampleRate);
    info.setPpqPosition (transport->positionInQuarterNotes);
    info.setTimeSignature (TimeSignature { transport->timeSignatureNumerator, transport->timeSignatureDenominator });
    info.setIsLooping (transport->looping);

    if (transport->loopPoints.has_value())
        info.setLoopPoints (*transport->loopPoints);

    // The bar start as a host with one signature throughout has it.
    const auto quarterNotesPerBar = 4.0 * transport->timeSignatureNumerator / transport->timeSignatureDenominator;
    // For 7/8 a bar is 4 × 7 / 8 = 3.5 quarter notes, so position 4.0 gives floor(4.0 / 3.5) × 3.5
    // = 3.5 as the bar start.
    info.setPpqPositionOfLastBarStart (std::floor (transport->positionInQuarterNotes / quarterNotesPerBar) * quarterNotesPerBar);
    return info;
}

bool Vst3Plugin::isPluginParameter (const juce::AudioPluginInstance& pluginInstance, const juce::AudioProcessorParameter& parameter)
{
    // The bypass parameter is always dropped. Any other parameter is kept unless it is both
    // non-automatable and named with the "MIDI CC " prefix.
    if (&parameter == pluginInstance.getBypassParameter())
        return false;

    // JUCE's VST3 wrapper emulates controllers with parameters that hosts cannot automate.
    return parameter.isAutomatable() || ! parameter.getName (64).startsWith ("MIDI CC ");
}

PluginIdentity Vst3Plugin::getIdentity() const
{
    // Both codes stay 0 when no VST3 component is exposed or getControllerClassId does not
    // succeed.
    PluginIdentity identity { description.name, description.manufacturerName, 0, 0 };

    // The wrapper puts the manufacturer and product codes into the last two words of its
    // class IDs; the component hands out its controller's.
    struct ControllerID final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            if (auto* component = client.getIComponentPtr())
                found = component->getControllerClassId (id) == Steinberg::kResultOk;
        }

        Steinberg::TUID id {};
        bool found = false;
    };

    ControllerID controller;
    instance->getExtensions (controller);

    if (controller.found)
    {
        identity.manufacturerCode = readBigEndianWord (controller.id, 2);
        identity.productCode = readBigEndianWord (controller.id, 3);
    }

    return identity;
}

ParameterInfo Vst3Plugin::getParameterInfo (int index) const
{
    // juce::Array::operator[] returns null for an index out of range, so a bad index yields a
    // default ParameterInfo here, and 0, an empty string or nothing in the other parameter
    // methods.
    const auto* parameter = parameters[index];

    if (parameter == nullptr)
        return {};

    const auto steps = parameter->getNumSteps();

    // Hosted parameters report their ID, and others fall back to the index as text. A step count
    // equal to JUCE's default is reported as 0.
    return { dynamic_cast<const juce::HostedAudioProcessorParameter*> (parameter) != nullptr
                 ? static_cast<const juce::HostedAudioProcessorParameter*> (parameter)->getParameterID()
                 : juce::String (index),
             parameter->getName (1024),
             parameter->getDefaultValue(),
             steps == juce::AudioProcessor::getDefaultNumParameterSteps() ? 0 : steps };
}

float Vst3Plugin::getParameter (int index) const
{
    const auto* parameter = parameters[index];
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

void Vst3Plugin::setParameter (int index, float value)
{
    // Values are clamped to 0..1 before they reach the plug-in, so 1.5 arrives as 1.0.
    if (auto* parameter = parameters[index])
        parameter->setValue (juce::jlimit (0.0f, 1.0f, value));
}

juce::String Vst3Plugin::getParameterText (int index, float value) const
{
    // A VST3 text holds at most 128 characters.
    const auto* parameter = parameters[index];
    return parameter != nullptr ? parameter->getText (value, 128) : juce::String();
}

float Vst3Plugin::getValueForText (int index, const juce::String& text) const
{
    const auto* parameter = parameters[index];
    return parameter != nullptr ? parameter->getValueForText (text) : 0.0f;
}

bool Vst3Plugin::prepare (double sampleRate, int maximumBlockSize)
{
    // A repeated prepare releases resources first, so the instance is never prepared twice without
    // a release in between.
    if (prepared)
        instance->releaseResources();

    instance->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    instance->prepareToPlay (sampleRate, maximumBlockSize);
    playHead.sampleRate = sampleRate;
    midiScratch.ensureSize (4096 * 16);
    prepared = true;
    return true;
}

bool Vst3Plugin::setTransport (const std::optional<TransportState>& transport)
{
    // Only stored here; the instance asks playHead for it during the next processBlock.
    playHead.transport = transport;
    return true;
}

bool Vst3Plugin::process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi)
{
    // Refuses until prepare has run, and refuses a buffer with fewer channels than the plug-in
    // writes.
    if (! prepared || buffer.getNumChannels() < getNumOutputChannels())
        return false;

    midiScratch.clear();
    // Events are copied into the scratch buffer with their offsets kept; any outside 0 to the
    // block length are dropped.
    midiScratch.addEvents (midi, 0, buffer.getNumSamples(), 0);
    instance->processBlock (buffer, midiScratch);
    return true;
}

juce::MemoryBlock Vst3Plugin::getState()
{
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    return state;
}

bool Vst3Plugin::setState (const juce::MemoryBlock& state)
{
    instance->setStateInformation (state.getData(), (int) state.getSize());
    return true;
}

Steinberg::Vst::IComponent* Vst3Plugin::getComponent() const
{
    struct ComponentFinder final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        void* component = nullptr;
    };

    ComponentFinder finder;
    instance->getExtensions (finder);
    // Null when the instance is not a VST3 client, because the visitor is then never called.
    return static_cast<Steinberg::Vst::IComponent*> (finder.component);
}

juce::String Vst3Plugin::getFirstProgramName() const
{
    auto* component = getComponent();
    Steinberg::Vst::IUnitInfo* units = nullptr;

    // A successful queryInterface adds a reference, which units->release() below gives back on
    // every path past this check.
    if (component == nullptr
        || component->queryInterface (Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)) != Steinberg::kResultOk
        || units == nullptr)
        return {};

    juce::String name;
    Steinberg::Vst::ProgramListInfo list {};
    Steinberg::Vst::String128 text {};

    // Only the first program of the first list is asked for. String128 holds UTF-16, read up to
    // its terminator.
    if (units->getProgramListCount() > 0 && units->getProgramListInfo (0, list) == Steinberg::kResultOk
        && list.programCount > 0 && units->getProgramName (list.id, 0, text) == Steinberg::kResultOk)
        name = juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));

    units->release();
    return name;
}

void Vst3Plugin::idle()
{
    runPendingMessages();
}
} // namespace vellix::host

namespace vellix::host
{
std::unique_ptr<juce::AudioProcessorEditor> Vst3Plugin::createEditor()
{
    return std::unique_ptr<juce::AudioProcessorEditor> (instance->createEditorIfNeeded());
}

bool Vst3Plugin::releaseOnAnotherThread (std::unique_ptr<Vst3Plugin> plugin)
{
    auto* component = plugin->getComponent();

    if (component == nullptr)
        return false;

    // The extra reference keeps the component alive while plugin.reset() destroys the JUCE
    // instance on this thread, so the final release falls to the new thread.
    component->addRef();
    plugin.reset();

    // left starts at 1, so only the thread's release can make the result true. join() keeps the
    // by-reference capture valid, and release() returning 0 means that call dropped the last
    // reference.
    Steinberg::uint32 left = 1;
    std::thread last ([component, &left]
                      { left = component->release(); });
    last.join();
    return left == 0;
}
} // namespace vellix::host
