/*
 * Puts the plug-in's JUCE processor behind plain calls that return result codes: create builds a
 * processor of the AAX wrapper type for a fixed number of output channels, prepare passes on the
 * rate and block size, process renders the host's buffers with timestamped short MIDI events, and
 * the remaining calls reach the processor's parameters and saved state. While maximumBlockSize is
 * zero, process only silences the outputs, so prepare must succeed first. State is read in two
 * steps: getStateSize takes a snapshot and reports its size, and getState then copies exactly that
 * snapshot.
 */
#include "plugin/aax/VellixAAXInstance.h"

#include "plugin/aax/VellixAAXDescription.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <cmath>
#include <cstring>

VellixAAXResult VellixAAXInstance::create (int numOutputChannels, std::unique_ptr<VellixAAXInstance>& instance)
{
    // Cleared first, so every failing return leaves the caller holding no instance.
    instance.reset();

    if (numOutputChannels < 1)
        return kVellixAAX_Error_UnsupportedLayout;

    auto processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_AAX);

    if (processor == nullptr)
        return kVellixAAX_Error_Internal;

    // A count the description rejects or a layout the processor refuses gives UnsupportedLayout,
    // and the local processor is destroyed on return.
    if (! VellixAAXDescription::supportsOutputChannels (*processor, numOutputChannels)
        || ! processor->setBusesLayout (VellixAAXDescription::makeLayout (*processor, numOutputChannels)))
        return kVellixAAX_Error_UnsupportedLayout;

    instance.reset (new VellixAAXInstance (std::move (processor), numOutputChannels));
    return kVellixAAX_OK;
}

VellixAAXInstance::VellixAAXInstance (std::unique_ptr<juce::AudioProcessor> processorToUse, int numChannels)
    : processor (std::move (processorToUse))
    , numOutputChannels (numChannels)
{
}

VellixAAXInstance::~VellixAAXInstance()
{
    // Only a successful prepare sets maximumBlockSize above zero, so resources are released only
    // when they were prepared.
    if (maximumBlockSize > 0)
        processor->releaseResources();
}

VellixAAXResult VellixAAXInstance::prepare (double sampleRate, int newMaximumBlockSize)
{
    // NaN and infinite rates are rejected too; a rejected call keeps any earlier preparation.
    if (! std::isfinite (sampleRate) || sampleRate <= 0.0 || newMaximumBlockSize <= 0)
        return kVellixAAX_Error_InvalidArgument;

    // Set before prepareToPlay so the processor already reports the new rate and block size while
    // it prepares.
    processor->setRateAndBufferSizeDetails (sampleRate, newMaximumBlockSize);
    processor->prepareToPlay (sampleRate, newMaximumBlockSize);

    // Room for a block's worth of three-byte events with their headers.
    midi.ensureSize ((size_t) reservedMidiEvents * 16);
    // Set only after the processor is prepared; process splits longer blocks by this length.
    maximumBlockSize = newMaximumBlockSize;
    return kVellixAAX_OK;
}

bool VellixAAXInstance::isValid (const VellixAAXMidiEvent& event, int numSamples) noexcept
{
    // For example, a note-on with status 0x90, size 3, at offset 0 of a 64-sample block passes;
    // offset 64, size 4 or a leading data byte such as 0x40 fails.
    const auto status = event.data[0];

    // Short messages only: a status byte first, no system-exclusive start or end.
    return event.sampleOffset >= 0 && event.sampleOffset < numSamples
        && event.size >= 1 && event.size <= 3
        && status >= 0x80 && status != 0xf0 && status != 0xf7;
}

void VellixAAXInstance::clearOutputs (float* const* outputs, int numSamples) const noexcept
{
    for (int channel = 0; channel < numOutputChannels; ++channel)
        juce::FloatVectorOperations::clear (outputs[channel], numSamples);
}

VellixAAXResult VellixAAXInstance::process (float* const* outputs, int numSamples, const VellixAAXMidiEvent* events, int numEvents)
{
    if (outputs == nullptr || numSamples < 0 || numEvents < 0 || (numEvents > 0 && events == nullptr))
        return kVellixAAX_Error_InvalidArgument;

    for (int channel = 0; channel < numOutputChannels; ++channel)
        if (outputs[channel] == nullptr)
            return kVellixAAX_Error_InvalidArgument;

    if (maximumBlockSize == 0)
    {
        clearOutputs (outputs, numSamples);
        return kVellixAAX_Error_NotPrepared;
    }

    // One bad event rejects the whole call with silence before anything renders, so no block is
    // half processed.
    for (int i = 0; i < numEvents; ++i)
    {
        if (! isValid (events[i], numSamples))
        {
            clearOutputs (outputs, numSamples);
            return kVellixAAX_Error_InvalidArgument;
        }
    }

    // Held across every part, so nothing else taking this lock can act between the parts of one
    // host block.
    const juce::ScopedLock callbackLock (processor->getCallbackLock());

    // A block longer than the prepared maximum is rendered in parts, each with its own events.
    int start = 0;

    // With maximumBlockSize 512 and 1200 samples the parts are 512, 512 and 176; an event at 600
    // lands in the second at offset 88. A zero-sample call still makes one empty processBlock
    // call.
    do
    {
        const auto length = juce::jmin (maximumBlockSize, numSamples - start);
        // The buffer points into the host's arrays, so the processor renders straight into the
        // outputs.
        buffer.setDataToReferTo (outputs, numOutputChannels, start, length);
        midi.clear();

        for (int i = 0; i < numEvents; ++i)
        {
            const auto offset = events[i].sampleOffset - start;

            if (offset >= 0 && offset < length)
                midi.addEvent (events[i].data, events[i].size, offset);
        }

        // A suspended processor leaves that part silent.
        if (processor->isSuspended())
            buffer.clear();
        else
            processor->processBlock (buffer, midi);

        start += length;
    } while (start < numSamples);

    midi.clear();
    return kVellixAAX_OK;
}

VellixAAXResult VellixAAXInstance::getParameter (int index, float& value) const
{
    const auto& parameters = processor->getParameters();

    if (! juce::isPositiveAndBelow (index, parameters.size()))
        return kVellixAAX_Error_InvalidArgument;

    value = parameters.getUnchecked (index)->getValue();
    return kVellixAAX_OK;
}

VellixAAXResult VellixAAXInstance::setParameter (int index, float value)
{
    const auto& parameters = processor->getParameters();

    if (! juce::isPositiveAndBelow (index, parameters.size()) || std::isnan (value))
        return kVellixAAX_Error_InvalidArgument;

    auto* parameter = parameters.getUnchecked (index);
    // Clamped before comparing, so 1.5 is stored as 1.0, and a value equal to the stored one
    // reaches no listener.
    const auto newValue = juce::jlimit (0.0f, 1.0f, value);

    // A host change is not reported back to the host, only to the plug-in's own listeners.
    if (parameter->getValue() != newValue)
    {
        parameter->setValue (newValue);
        parameter->sendValueChangedMessageToListeners (newValue);
    }

    return kVellixAAX_OK;
}

VellixAAXResult VellixAAXInstance::getStateSize (int32_t& size)
{
    // A fresh snapshot each time; a state larger than int32 can express is dropped and leaves size
    // untouched.
    stateSnapshot.reset();
    processor->getStateInformation (stateSnapshot);

    if (stateSnapshot.getSize() > (size_t) std::numeric_limits<int32_t>::max())
    {
        stateSnapshot.reset();
        return kVellixAAX_Error_Internal;
    }

    size = (int32_t) stateSnapshot.getSize();
    return kVellixAAX_OK;
}

VellixAAXResult VellixAAXInstance::getState (void* data, int32_t size) const
{
    if (size < 0 || (size > 0 && data == nullptr))
        return kVellixAAX_Error_InvalidArgument;

    // Only a size equal to the last snapshot's is accepted, so getStateSize must come first.
    if ((size_t) size != stateSnapshot.getSize())
        return kVellixAAX_Error_SizeMismatch;

    if (size > 0)
        std::memcpy (data, stateSnapshot.getData(), (size_t) size);

    return kVellixAAX_OK;
}

VellixAAXResult VellixAAXInstance::setState (const void* data, int32_t size)
{
    if (size < 0 || (size > 0 && data == nullptr))
        return kVellixAAX_Error_InvalidArgument;

    // The size is non-negative here, so the cast keeps it; whatever the processor makes of the
    // data, the result is OK.
    processor->setStateInformation (data, (int) size);
    return kVellixAAX_OK;
}
