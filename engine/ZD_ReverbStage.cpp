/*
 * Binds the reverb stage's parameters and mixes the reverb's wet output into the dry buffer in
 * place. processSubBlock drains the parameter queue, takes any pending clear request, and returns
 * when the stage is off, unmixed or has nothing to render. Otherwise it renders the sub-block in
 * passes of at most wetBufferLength samples and adds each pass with a gain ramped linearly from
 * previousMix to the current mix. previousMix carries that ramp from one sub-block to the next,
 * and clearRequest is the only state shared with other threads.
 */
#include "engine/ZD_ReverbStage.h"

#include "engine/BasicMixing.h"
#include "parameters/ParameterIDs.h"

ZD_ReverbStage::ZD_ReverbStage (juce::AudioProcessorValueTreeState& state, zandrel::ohm::mppi::TimeUnit& unit)
    : Vellix_XModdedProcessor (state, unit)
{
    // Starts the wet scratch buffer at silence.
    wetBuffer.clear();

    // Every preset tree is built once here, so getPreset only copies a stored tree.
    for (int i = 0; i < ReverbPresets::numPresets; ++i)
        presets[(size_t) i] = ReverbPresets::createPresetTree (i);

    // A switch moved inside a block ticks at once, unqueued: it raises the mark itself, so that
    // a stage skipped while off learns of it.
    initialiseParameter (
        reverbState, [this] (float)
        { signalParameterWork(); },
        ParameterIDs::ReverbState);

    // The processing reads every other value itself, once per sub-block.
    initialiseParameter (reverbPredelay, {}, ParameterIDs::ReverbPreDelay);
    initialiseParameter (reverbSize, {}, ParameterIDs::ReverbSize);
    initialiseXModParameter (reverbDamping, {}, ParameterIDs::ReverbDamping, 1);
    initialiseXModParameter (reverbDecay, {}, ParameterIDs::ReverbDecay, 1);
    initialiseXModParameter (reverbMix, {}, ParameterIDs::ReverbMix, 1);
}

ZD_ReverbStage::~ZD_ReverbStage() = default;

void ZD_ReverbStage::setSampleRate (float rate)
{
    // The base takes the rate before the reverb is rebuilt for it.
    Vellix_XModdedProcessor::setSampleRate (rate);
    reverb.setSampleRate (rate);
}

void ZD_ReverbStage::hardReset() noexcept
{
    reverb.reset();
    clearRequest.store (false);
}

juce::ValueTree ZD_ReverbStage::getPreset (int index) const
{
    if (index < 0 || index >= ReverbPresets::numPresets)
        return {};

    return presets[(size_t) index];
}

void ZD_ReverbStage::processSubBlock (juce::AudioBuffer<float>& buffer, int start, int n)
{
    processParameterChangeQueue (n);

    // The load skips the exchange while no request waits. The exchange then takes the request, so
    // each request empties the reverb once.
    if (clearRequest.load (std::memory_order_acquire) && clearRequest.exchange (false))
        reverb.reset();

    const auto mix = reverbMix.getValue();
    const auto numChannels = buffer.getNumChannels();

    // An early return leaves previousMix as it was, so the next mixed sub-block ramps from the
    // last mix actually applied.
    if (reverbState.getValue() == 0.0f || mix == 0.0f || numChannels == 0 || n <= 0)
        return;

    const auto stereo = numChannels > 1;
    const auto predelay = reverbPredelay.getValue();
    const auto size = reverbSize.getValue();
    const auto decay = reverbDecay.getValue();
    const auto damping = reverbDamping.getValue();

    auto* dryLeft = buffer.getWritePointer (0, start);
    auto* dryRight = stereo ? buffer.getWritePointer (1, start) : nullptr;
    auto* wetLeft = wetBuffer.getWritePointer (0);
    auto* wetRight = stereo ? wetBuffer.getWritePointer (1) : nullptr;

    // The wet buffer holds 4096 samples: longer sub-blocks run in passes of that size, with
    // the mix ramp continuing across them.
    const auto gainAt = [this, mix, n] (int offset)
    {
        // The offset counts samples from the sub-block start, so the ramp spans the whole
        // sub-block across passes. For example, with previousMix 0, mix 1 and n 8192, the first
        // pass runs from 0 to 0.5 and the second from 0.5 to 1.
        return previousMix == mix ? mix : previousMix + (float) offset * (mix - previousMix) / (float) n;
    };

    for (int offset = 0; offset < n; offset += wetBufferLength)
    {
        const auto length = std::min (wetBufferLength, n - offset);

        // When process returns false, the wet buffer is not mixed for this pass and the dry
        // samples stay untouched.
        if (! reverb.process (dryLeft + offset, stereo ? dryRight + offset : nullptr, wetLeft, wetRight, length,
                              predelay, size, decay, damping))
            continue; // resting: nothing to add

        const auto gainBegin = gainAt (offset);
        const auto gainEnd = gainAt (offset + length);

        zandrel::ohm::dsp::BasicMixing::mix_1_1_vlrauto (dryLeft + offset, wetLeft, length, gainBegin, gainEnd);

        if (stereo)
            zandrel::ohm::dsp::BasicMixing::mix_1_1_vlrauto (dryRight + offset, wetRight, length, gainBegin, gainEnd);
    }

    previousMix = mix;
}
