/*
 * Builds the C description a host reads for the plug-in's one type by asking a live processor for
 * its parameter list, which candidate output channel counts it accepts and whether it takes MIDI.
 * Every string given to the C structs is copied through keep into storage this object owns. The
 * component struct points into the parameters and channel-count vectors, so those vectors must not
 * grow once the constructor has filled them.
 */
#include "formats/aax/VellixAAXDescription.h"

VellixAAXDescription::VellixAAXDescription (juce::AudioProcessor& processor,
                                            const juce::String& name,
                                            const juce::String& manufacturer,
                                            uint32_t manufacturerCode,
                                            uint32_t productCode)
{
    const auto& processorParameters = processor.getParameters();
    parameters.reserve ((size_t) processorParameters.size());

    for (auto* parameter : processorParameters)
    {
        VellixAAXParameterInfo info {};

        // A parameter without a string ID falls back to its index as text, so the parameter at
        // index 7 gets the identifier "7".
        if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            info.identifier = keep (withID->getParameterID());
        else
            info.identifier = keep (juce::String (parameter->getParameterIndex()));

        info.name = keep (parameter->getName (1024));
        info.defaultValue = parameter->getDefaultValue();

        // The framework reports continuous parameters with its default step count.
        const auto steps = parameter->getNumSteps();
        // A parameter with 5 steps keeps 5, while one reporting the framework default becomes 0,
        // which the interface reads as continuous.
        info.numSteps = steps == juce::AudioProcessor::getDefaultNumParameterSteps() ? 0 : steps;
        parameters.push_back (info);
    }

    // Counts are tried in candidate order, so the table lists the accepted ones in that order, for
    // example {2} for a processor that refuses mono.
    for (const auto channels : candidateChannelCounts)
        if (supportsOutputChannels (processor, channels))
            outputChannelCounts.push_back (channels);

    component.name = keep (name);
    component.manufacturer = keep (manufacturer);
    component.manufacturerCode = manufacturerCode;
    component.productCode = productCode;
    // Count and pointer are taken after both loops, so they reflect the vector's final storage.
    component.numOutputLayouts = (int32_t) outputChannelCounts.size();
    component.outputChannelCounts = outputChannelCounts.data();

    if (processor.acceptsMidi())
    {
        // The MIDI node reuses the name already kept, so no second copy is stored.
        component.midiInputNodeName = component.name;
        component.midiInputChannelMask = 0xffffu; // all 16 channels
    }

    component.numParameters = (int32_t) parameters.size();
    component.parameters = parameters.data();
}

bool VellixAAXDescription::supportsOutputChannels (const juce::AudioProcessor& processor, int numChannels)
{
    // A processor with no buses cannot offer a main output, so it refuses every count without
    // being asked.
    if (processor.getBusCount (false) == 0)
        return false;

    return processor.checkBusesLayoutSupported (makeLayout (processor, numChannels));
}

juce::AudioProcessor::BusesLayout VellixAAXDescription::makeLayout (const juce::AudioProcessor& processor, int numChannels)
{
    // Starts from the current layout, so buses beyond the main output keep their present sets.
    auto layout = processor.getBusesLayout();

    for (auto& input : layout.inputBuses)
        input = juce::AudioChannelSet::disabled();

    if (! layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (numChannels);

    return layout;
}

const char* VellixAAXDescription::keep (const juce::String& text)
{
    // Each text gets its own heap string, so its c_str pointer stays put when the texts vector
    // reallocates.
    texts.push_back (std::make_unique<std::string> (text.toStdString()));
    return texts.back()->c_str();
}
