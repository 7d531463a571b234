#pragma once

#include "formats/aax/VellixAAXHostInterface.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

/** What the bundle tells a host about its one plug-in type, in the C form of the host
    interface. The texts and tables it points into live as long as this object.

    Built from a processor created for the purpose, so that the parameter list and the
    accepted output layouts are the processor's own answers rather than a second copy of them.
*/
class VellixAAXDescription
{
public:
    VellixAAXDescription (juce::AudioProcessor& processor,
                          const juce::String& name,
                          const juce::String& manufacturer,
                          uint32_t manufacturerCode,
                          uint32_t productCode);

    const VellixAAXComponentDescription& getComponent() const noexcept { return component; }

    /** Whether the processor accepts a main output of this many channels with no input. */
    static bool supportsOutputChannels (const juce::AudioProcessor& processor, int numChannels);

    /** The layout an instance runs with: the main output with this many channels, inputs off. */
    static juce::AudioProcessor::BusesLayout makeLayout (const juce::AudioProcessor& processor, int numChannels);

    /** The channel counts a host may ask for. */
    static constexpr int candidateChannelCounts[] = { 1, 2 };

private:
    const char* keep (const juce::String& text);

    std::vector<std::unique_ptr<std::string>> texts;
    std::vector<VellixAAXParameterInfo> parameters;
    std::vector<int32_t> outputChannelCounts;
    VellixAAXComponentDescription component {};

    JUCE_DECLARE_NON_COPYABLE (VellixAAXDescription)
};
