#include "plugin/SessionState.h"

#include "parameters/OutsideValues.h"
#include "parameters/StateNodes.h"
#include "parameters/TimeUnit.h"
#include "patchlibrary/PatchFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

namespace SessionState
{
namespace
{
constexpr int headerSize = 8;
constexpr juce::uint32 magic = 0x21324356; // "VC2!" read as a little-endian number

namespace SN = Constants::StateNodes;

enum class Kind
{
    tempo, // beats per minute; 0 or less is no tempo
    number,
    whole,
    flag
};

struct StoredKey
{
    const juce::Identifier& key;
    Kind kind;
    double fallback, minimum, maximum;
};

/** Every key of the per-instance tree, with what its readers can take. A restored value
    reaches the engine, the editor's controls and the next saved session. */
const StoredKey storedKeys[] {
    { SN::GlobalTempo, Kind::tempo, 120.0, zandrel::ohm::mppi::TimeUnit::minimumTempo, zandrel::ohm::mppi::TimeUnit::maximumTempo },
    { SN::GlobalTuning, Kind::number, 440.0, 430.0, 450.0 },
    { SN::ExtendMode, Kind::whole, 1.0, 0.0, 1.0 },
    { SN::isBrowserVisible, Kind::flag, 0.0, 0.0, 1.0 },
    { SN::ReverbLock, Kind::flag, 0.0, 0.0, 1.0 },
    { SN::DelayLock, Kind::flag, 0.0, 0.0, 1.0 },
    { SN::DistortionLock, Kind::flag, 0.0, 0.0, 1.0 },
    { SN::BendRangeLock, Kind::flag, 0.0, 0.0, 1.0 },
    { SN::CurrentReverbPreset, Kind::whole, -1.0, -1.0, 4.0 },
    { SN::SequencerSliderView, Kind::whole, 0.0, 0.0, 1.0 },
    { SN::SequencerRecord, Kind::whole, 0.0, 0.0, 1.0 },
    { SN::SequencerPlayMode, Kind::whole, 0.0, 0.0, 3.0 },
    { SN::KeyboardHold, Kind::whole, 0.0, 0.0, 1.0 },
    { SN::NoteLock, Kind::flag, 0.0, 0.0, 1.0 },
    { SN::VelocityLock, Kind::flag, 0.0, 0.0, 1.0 },
    { SN::SequencerLock, Kind::flag, 0.0, 0.0, 1.0 },
    { SN::SequencerVisible, Kind::whole, 0.0, 0.0, 1.0 },
};

juce::var readStoredValue (const StoredKey& stored, const juce::var& value)
{
    namespace OV = zandrel::OutsideValues;

    switch (stored.kind)
    {
        case Kind::tempo:
        {
            const auto bpm = OV::readNumber (value);
            return bpm && *bpm > 0.0 ? juce::jlimit (stored.minimum, stored.maximum, *bpm) : stored.fallback;
        }

        case Kind::number:
            return OV::readNumber (value, stored.fallback, stored.minimum, stored.maximum);

        case Kind::whole:
            return OV::readWholeNumber (value, (int) stored.fallback, (int) stored.minimum, (int) stored.maximum);

        case Kind::flag:
            return OV::readFlag (value, stored.fallback != 0.0);
    }

    return stored.fallback;
}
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

juce::ValueTree readProcessorState (const juce::ValueTree& stored)
{
    juce::ValueTree state (SN::ProcessorStateNode);

    // In the stored order, which is the order the tree is written in again.
    for (int i = 0; i < stored.getNumProperties(); ++i)
    {
        const auto name = stored.getPropertyName (i);

        for (const auto& key : storedKeys)
            if (key.key == name)
                state.setProperty (name, readStoredValue (key, stored[name]), nullptr);
    }

    // A restore selects no reverb preset: the reverb keeps the values the session restores.
    state.setProperty (SN::CurrentReverbPreset, -1, nullptr);
    return state;
}

juce::ValueTree findChildIgnoringCase (const juce::ValueTree& parent, const juce::Identifier& name)
{
    for (const auto& child : parent)
        if (child.getType().toString().equalsIgnoreCase (name.toString()))
            return child;

    return {};
}
} // namespace SessionState
