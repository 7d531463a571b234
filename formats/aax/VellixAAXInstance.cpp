/*
 * Wraps one processor behind the C class factory. create checks and sets the requested output
 * layout, and prepare fixes the rate and block size and reserves MIDI room. process validates the
 * host's events, splits long blocks into parts of the prepared size and feeds each part to the
 * processor under its callback lock. A play head built from the host's transport stays attached
 * from construction to destruction and advances with every rendered part. State goes out in two
 * steps: getStateSize takes a snapshot and getState copies it, so the calls must come in that
 * order.
 */
#include "formats/aax/VellixAAXInstance.h"

#include "formats/aax/VellixAAXDescription.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <cmath>
#include <cstring>

VellixAAXResult VellixAAXInstance::create (int numOutputChannels, std::unique_ptr<VellixAAXInstance>& instance)
{
    // The out pointer is emptied first, so every failure return leaves it null.
    instance.reset();

    // A count below one is refused before any processor is built; other counts are left to the
    // processor to judge.
    if (numOutputChannels < 1)
        return kVellixAAX_Error_UnsupportedLayout;

    auto processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_AAX);

    if (processor == nullptr)
        return kVellixAAX_Error_Internal;

    // Either the layout check or setBusesLayout can refuse; both give UnsupportedLayout, and the
    // processor is freed on return.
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
    // Reports nothing until the host sets a transport, as if there were no play head.
    processor->setPlayHead (&playHead);
}

VellixAAXInstance::~VellixAAXInstance()
{
    // A maximum above zero means prepare succeeded, so releaseResources only follows an earlier
    // prepareToPlay.
    if (maximumBlockSize > 0)
        processor->releaseResources();

    // The play head is a member and dies with this object, so the processor must stop pointing at
    // it.
    processor->setPlayHead (nullptr);
}

//==============================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> VellixAAXInstance::TransportPlayHead::getPosition() const
{
    if (! present)
        return {};

    PositionInfo info;
    info.setIsPlaying (transport.isPlaying != 0);
    info.setBpm (transport.tempo);
    info.setTimeInSamples (transport.positionInSamples);
    // Seconds are derived from samples and the prepared rate, so 96000 samples at 48000 Hz give 2
    // s.
    info.setTimeInSeconds ((double) transport.positionInSamples / sampleRate);
    info.setPpqPosition (transport.positionInQuarterNotes);
    info.setTimeSignature (TimeSignature { transport.timeSignatureNumerator, transport.timeSignatureDenominator });

    // The host gives no bar start: it follows from the position while the signature has held.
    const auto quarterNotesPerBar = 4.0 * transport.timeSignatureNumerator / transport.timeSignatureDenominator;
    // In 7/8 a bar is 3.5 quarter notes, so position 9.0 gives floor(9.0 / 3.5) * 3.5 = 7.0 as the
    // bar start.
    info.setPpqPositionOfLastBarStart (std::floor (transport.positionInQuarterNotes / quarterNotesPerBar) * quarterNotesPerBar);
    return info;
}

void VellixAAXInstance::TransportPlayHead::set (const VellixAAXTransport& newTransport) noexcept
{
    transport = newTransport;
    // From here on getPosition reports the copied fields until clear is called.
    present = true;
}

void VellixAAXInstance::TransportPlayHead::advance (int numSamples) noexcept
{
    // A stopped or absent transport keeps its position, so the host need only resend it when
    // something changes.
    if (! present || transport.isPlaying == 0)
        return;

    transport.positionInSamples += numSamples;
    // Quarter notes advance by tempo / 60 per second: 480 samples at 48000 Hz and 120 bpm add 480
    // * 120 / 2880000 = 0.02.
    transport.positionInQuarterNotes += (double) numSamples * transport.tempo / (60.0 * sampleRate);
}

VellixAAXResult VellixAAXInstance::prepare (double sampleRate, int newMaximumBlockSize)
{
    // NaN, infinite or non-positive rates and empty blocks are rejected before the processor is
    // touched.
    if (! std::isfinite (sampleRate) || sampleRate <= 0.0 || newMaximumBlockSize <= 0)
        return kVellixAAX_Error_InvalidArgument;

    // Setting the details as well as calling prepareToPlay makes the processor's getSampleRate and
    // getBlockSize report these values.
    processor->setRateAndBufferSizeDetails (sampleRate, newMaximumBlockSize);
    processor->prepareToPlay (sampleRate, newMaximumBlockSize);
    playHead.sampleRate = sampleRate;

    // Room for a block's worth of three-byte events with their headers.
    midi.ensureSize ((size_t) reservedMidiEvents * 16);
    // Set last: a non-zero value marks the instance as prepared, both for process and for the
    // destructor.
    maximumBlockSize = newMaximumBlockSize;
    return kVellixAAX_OK;
}

bool VellixAAXInstance::isValid (const VellixAAXMidiEvent& event, int numSamples) noexcept
{
    // A note-on with status 0x90 passes. A data byte such as 0x40 in first place fails, and so do
    // the system-exclusive bytes.
    const auto status = event.data[0];

    // Short messages only: a status byte first, no system-exclusive start or end.
    return event.sampleOffset >= 0 && event.sampleOffset < numSamples
        && event.size >= 1 && event.size <= 3
        && status >= 0x80 && status != 0xf0 && status != 0xf7;
}

void VellixAAXInstance::clearOutputs (float* const* outputs, int numSamples) const noexcept
{
    // Only the instance's own channel count is cleared, so the host must pass at least that many
    // buffers.
    for (int channel = 0; channel < numOutputChannels; ++channel)
        juce::FloatVectorOperations::clear (outputs[channel], numSamples);
}

VellixAAXResult VellixAAXInstance::process (float* const* outputs, int numSamples, const VellixAAXMidiEvent* events, int numEvents)
{
    if (outputs == nullptr || numSamples < 0 || numEvents < 0 || (numEvents > 0 && events == nullptr))
        return kVellixAAX_Error_InvalidArgument;

    // Every channel pointer is checked before anything is written, so a bad array leaves the
    // outputs untouched.
    for (int channel = 0; channel < numOutputChannels; ++channel)
        if (outputs[channel] == nullptr)
            return kVellixAAX_Error_InvalidArgument;

    // Outputs are still cleared so the host never plays what its buffers held before.
    if (maximumBlockSize == 0)
    {
        clearOutputs (outputs, numSamples);
        return kVellixAAX_Error_NotPrepared;
    }

    // All events are checked before rendering, and one bad event silences the whole block instead
    // of only being dropped.
    for (int i = 0; i < numEvents; ++i)
    {
        if (! isValid (events[i], numSamples))
        {
            clearOutputs (outputs, numSamples);
            return kVellixAAX_Error_InvalidArgument;
        }
    }

    // Held across all parts, so anything else taking the processor's callback lock waits until the
    // whole block is done.
    const juce::ScopedLock callbackLock (processor->getCallbackLock());

    // A block longer than the prepared maximum is rendered in parts, each with its own events.
    int start = 0;

    // A zero-length block still runs one part of length zero.
    do
    {
        const auto length = juce::jmin (maximumBlockSize, numSamples - start);
        // The buffer refers into the host's arrays at the part's start; no samples are copied.
        buffer.setDataToReferTo (outputs, numOutputChannels, start, length);
        midi.clear();

        for (int i = 0; i < numEvents; ++i)
        {
            // Offsets are shifted into the part: with a prepared maximum of 512, an event at 700
            // lands in the second part at 188.
            const auto offset = events[i].sampleOffset - start;

            if (offset >= 0 && offset < length)
                midi.addEvent (events[i].data, events[i].size, offset);
        }

        // A suspended processor renders silence, but the play head still advances.
        if (processor->isSuspended())
            buffer.clear();
        else
            processor->processBlock (buffer, midi);

        // Each part is a block of its own to the processor: the next one starts later.
        playHead.advance (length);
        start += length;
    } while (start < numSamples);

    // Emptied again so that no event of this block stays in the buffer until the next call.
    midi.clear();
    return kVellixAAX_OK;
}

VellixAAXResult VellixAAXInstance::setTransport (const VellixAAXTransport* transport)
{
    if (transport == nullptr)
    {
        playHead.clear();
        return kVellixAAX_OK;
    }

    // A host built against a longer struct passes more; one shorter than this layout lacks fields.
    if (transport->structSize < sizeof (VellixAAXTransport)
        || ! std::isfinite (transport->tempo) || transport->tempo <= 0.0
        || ! std::isfinite (transport->positionInQuarterNotes)
        || transport->timeSignatureNumerator < 1 || transport->timeSignatureDenominator < 1)
        return kVellixAAX_Error_InvalidArgument;

    // Only an accepted transport replaces the current one; a rejected one leaves the previous
    // transport in effect.
    playHead.set (*transport);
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
    // Values out of range are clamped, so 1.5 becomes 1.0. NaN is rejected above because clamping
    // cannot place it.
    const auto newValue = juce::jlimit (0.0f, 1.0f, value);

    // A host change is not reported back to the host, only to the plug-in's own listeners.
    if (parameter->getValue() != newValue)
    {
        parameter->setValue (newValue);
        // setValue does not notify on its own, so the plug-in's listeners are told here.
        parameter->sendValueChangedMessageToListeners (newValue);
    }

    return kVellixAAX_OK;
}

VellixAAXResult VellixAAXInstance::getStateSize (int32_t& size)
{
    // Each call takes a fresh snapshot, so the reported size matches what the next getState
    // copies.
    stateSnapshot.reset();
    processor->getStateInformation (stateSnapshot);

    // The size must fit the interface's int32_t; a larger state is dropped and reported as an
    // internal failure.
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

    // Only an exact match copies: a host that skipped getStateSize or passes another size gets
    // SizeMismatch and nothing copied.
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

    // The bytes reach the processor as given; any check of their contents is left to the
    // processor.
    processor->setStateInformation (data, (int) size);
    return kVellixAAX_OK;
}
