#include "plugin/SessionState.h"

#include "parameters/StateNodes.h"
#include "patchlibrary/PatchFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

namespace SessionState
{
namespace
{
constexpr int headerSize = 8;
constexpr juce::uint32 magic = 0x21324356; // "VC2!" read as a little-endian number
} // namespace

juce::ValueTree createState (const juce::ValueTree& metadata,
                             const juce::ValueTree& parameterData,
                             const juce::ValueTree& processorData)
{
    juce::ValueTree state (Constants::StateNodes::EntireStateNode);

    for (const auto* tree : { &metadata, &parameterData, &processorData })
        if (tree->isValid())
            state.appendChild (tree->createCopy(), nullptr);

    return state;
}

juce::MemoryBlock writeBlock (const juce::ValueTree& state)
{
    juce::MemoryBlock block;

    if (const auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, block);

    return block;
}

juce::ValueTree readBlock (const void* data, int numBytes)
{
    if (data == nullptr || numBytes <= headerSize)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length <= 0)
        return {};

    // The text ends at the block's end or at its terminating zero, whichever comes first.
    const auto* text = bytes + headerSize;
    auto textLength = (size_t) juce::jmin (length, numBytes - headerSize);

    if (const auto* terminator = std::memchr (text, 0, textLength))
        textLength = (size_t) (static_cast<const char*> (terminator) - text);

    // A strict reader: no document type declarations, bounded size and depth.
    auto root = PatchFile::parseXml (text, textLength);

    if (! root.isValid() || ! root.getType().toString().equalsIgnoreCase (Constants::StateNodes::EntireStateNode.toString()))
        return {};

    return root;
}

juce::ValueTree findChildIgnoringCase (const juce::ValueTree& parent, const juce::Identifier& name)
{
    for (const auto& child : parent)
        if (child.getType().toString().equalsIgnoreCase (name.toString()))
            return child;

    return {};
}
} // namespace SessionState
