#include "engine/Synthesiser.h"

#include "engine/CpuFeatures.h"
#include "engine/Kortan_Sequencer.h"
#include "engine/SynthVoice.h"
#include "parameters/ParameterIDs.h"
#include "parameters/ProcessorParameterBase.h"
#include "parameters/ScopedAudioThread.h"
#include "engine/MidiControllerReceiver.h"

#include <bitset>
#include <cmath>
#include <limits>
#include <utility>

namespace
{
constexpr int allNotesOffController = 123;
constexpr float pitchUnitsPerOctave = 65536.0f;
} // namespace

Synthesiser::Synthesiser (juce::AudioProcessorValueTreeState& state,
                          zandrel::Value<int>& hold,
                          zandrel::ohm::mppi::TimeUnit& unit,
                          Kortan_Sequencer& sequencerToUse)
    : ZD_Synthesiser_Base (state, &sequencerToUse)
    , Vellix_XModdedProcessor (state, unit)
    , sequencerRef (sequencerToUse)
    , keyboardHold (hold)
    , filtersSideBySide (vellix::avx2KernelsEnabled())
{
    ppcLfo.set_sample_freq (Vellix_XModdedProcessor::sampleRate);
    ppcLfo.set_type (0);

    initialiseParameter (
        ppcLfoRate, [this] (float beats)
        { applyPerformanceLfoRate (beats); },
        ParameterIDs::PPCLfoRate);
    initialiseParameter (
        keyboardModeParameter, [this] (float value)
        { keyboardModeParameterChanged (value); },
        ParameterIDs::KeyboardMode);
    initialiseParameter (
        polyphonyParameter, [this] (float value)
        { numVoicesInUse = juce::jlimit (1, maxVoices, juce::roundToInt (value)); },
        ParameterIDs::Polyphony);
    initialiseParameter (
        vintageParameter, [this] (float value)
        { vintageChanged (value); },
        ParameterIDs::Vintage);
    initialiseParameter (
        unisonParameter, [this] (float value)
        { unisonParameterChanged (value); },
        ParameterIDs::Unison);
    initialiseParameter (
        seqArpModeParameter, [this] (float)
        { sequencerModeChanged(); },
        ParameterIDs::SeqArpMode);
    initialiseParameter (
        recordParameter, [this] (float)
        { releaseAllVoices(); },
        ParameterIDs::Record);
    initialiseXModParameter (
        detuneAmount, [this] (float value)
        { detuneChanged (value); },
        ParameterIDs::DetuneAmount, 1);

    stages.reserve (8);

    // Called on the writing thread: the audio thread routing the pedal, or the message thread
    // for a mapped controller or the interface. Either way the voices wait for the audio thread.
    keyboardHold.onChange = [this] (int held)
    {
        if (held == 0)
        {
            holdReleasePending = true;
            signalParameterWork();
        }
    };
}

Synthesiser::~Synthesiser()
{
    keyboardHold.onChange = nullptr;
}

void Synthesiser::addXModdedProcessor (Vellix_XModdedProcessor* stage)
{
    if (stage != nullptr && std::find (stages.begin(), stages.end(), stage) == stages.end())
        stages.push_back (stage);
}

float Synthesiser::getVoiceDetune (int voiceIndex) const noexcept
{
    return juce::isPositiveAndBelow (voiceIndex, maxVoices) ? voiceDetune[(size_t) voiceIndex] : 0.0f;
}

//==============================================================================
void Synthesiser::setSampleRate (float rate)
{
    if (! (rate > 0.0f))
        return;

    Vellix_XModdedProcessor::setSampleRate (rate);
    juce::Synthesiser::setCurrentPlaybackSampleRate (rate);

    voicesMarkedInWord = 0;

    for (size_t i = 0; i < voiceList.size(); ++i)
    {
        auto& voice = voiceList[i]->voice;
        voice.setRestClock (&restClock);

        if (voice.marksWorkIn (voiceWorkMarks, (int) i))
            voicesMarkedInWord |= std::uint32_t { 1 } << i;
    }

    ppcLfo.set_sample_freq (rate);

    // Delivers every parameter's present value once, without a ramp: the voices and the LFO
    // take the stored settings even where no change has been reported yet.
    for (auto* parameter : parameters)
        parameter->killRamp();

    {
        const HeldVoiceMode held (*this);
        zandrel::AudioProcessorBase::updateParameters (0);
    }

    resolveVoiceModeUnlessHeld();
}

void Synthesiser::setCurrentPlaybackSampleRate (double newRate)
{
    setSampleRate ((float) newRate);
}

void Synthesiser::tempoChanged (float bpm)
{
    Vellix_XModdedProcessor::tempoChanged (bpm);

    // The LFO belongs to the audio thread: from anywhere else the change waits for the next
    // update.
    if (! zandrel::ScopedAudioThread::isActive())
    {
        lfoTempoPending = true;
        signalParameterWork();
        return;
    }

    applyPerformanceLfoRate (ppcLfoRate.getValue());
}

void Synthesiser::applyPerformanceLfoRate (float beatsPerCycle)
{
    auto bpm = timeUnit.get_tempo();

    if (! (bpm > 0.0) || ! std::isfinite (bpm))
        bpm = zandrel::ohm::mppi::TimeUnit::defaultTempo;

    ppcLfo.set_period ((float) ((double) beatsPerCycle * 60.0 / bpm));
}

//==============================================================================
void Synthesiser::updateParameters (int numSamples)
{
    // A hold release, a tempo for the LFO and every queued parameter raise the mark: without
    // it none of them is waiting.
    if (takeSignalledWork())
    {
        applyPendingHoldRelease();

        {
            const HeldVoiceMode held (*this);
            processParameterChangeQueue (numSamples);
        }

        resolveVoiceModeUnlessHeld();

        // Plain loads first: most updates find nothing marked and are spared the locked exchanges.
        if (lfoTempoPending.load() && lfoTempoPending.exchange (false))
            applyPerformanceLfoRate (ppcLfoRate.getValue());
    }
    else
    {
        endIdleDrain();
    }

    const auto wheel = modWheel.load();

    if (wheel != 0.0f)
    {
        ppcLfo.tick (numSamples);
        setVibratoPitch ((int) std::floor (ppcLfo.get_val() * wheel * pitchUnitsPerOctave + 0.5f));
    }

    if (modWheelReleased.load() && modWheelReleased.exchange (false))
    {
        ppcLfo.tick (numSamples);
        setVibratoPitch (0);
    }
}

void Synthesiser::setVibratoPitch (int pitch)
{
    for (auto* voice : voiceList)
    {
        auto& core = voice->voice.generatorStage.core;
        core.commonPitch = pitch;
        core.compute_and_update_vco_1_final_pitch();
    }
}

void Synthesiser::renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (blockAsksForWork && updateHasWork())
        updateParameters (numSamples);

    // Without channels or samples no voice renders, as the voices themselves decide.
    if (buffer.getNumChannels() <= 0 || numSamples <= 0)
        return;

    const auto sideBySide = filtersSideBySide && numSamples <= PelmontVoice::maxLanesBlockSize;

    // Voices rendered in turn add to the output as they go: it is cleared before them. Side
    // by side, a lone sounding voice writes over a stereo pair.
    if (outputToOverwrite && ! sideBySide)
    {
        vellix::clearChannels (buffer, 0, startSample, numSamples);
        outputToOverwrite = false;
    }

    int numSounding = 0;

    // Some voice's count on the clock would reach its maximum: each counts on its own again.
    if (restClock.now >= restClock.foldAt)
    {
        for (auto* voice : voiceList)
            voice->voice.leaveRestClock();

        restClock.foldAt = std::numeric_limits<std::int64_t>::max();
    }

    // A resting voice sounds nothing and only moves its LFO on: it is not rendered at all,
    // and one whose blocks the clock counts is passed over. What a voice does touches no
    // other voice, so the resting ones can go first. The voices the clock counts and for
    // which no work arrived are known from two words, without a look at each.
    static_assert (maxVoices < 32, "a bit for each voice");
    const auto passedOver = restClock.counted & voicesMarkedInWord & ~voiceWorkMarks.load (std::memory_order_acquire);
    auto toVisit = ((std::uint32_t { 1 } << voiceList.size()) - 1) & ~passedOver;

    for (; toVisit != 0; toVisit &= toVisit - 1)
    {
        auto* synthVoice = voiceList[(size_t) __builtin_ctz (toVisit)];
        auto& voice = synthVoice->voice;

        if (voice.staysAtRest())
        {
            if (! voice.countsOnRestClock())
                voice.rest (numSamples);

            continue;
        }

        // Its count so far, before the clock moves past this block.
        voice.leaveRestClock();

        if (sideBySide)
            soundingVoices[(size_t) numSounding++] = synthVoice;
        else
            synthVoice->renderNextBlock (buffer, startSample, numSamples);
    }

    restClock.now += numSamples;

    // Side by side only pays where two or more voices sound: a lone filter runs its own loop.
    if (numSounding == 1)
    {
        soundingVoices[0]->addBlockTo (buffer, startSample, numSamples, std::exchange (outputToOverwrite, false));
        return;
    }

    if (std::exchange (outputToOverwrite, false))
        vellix::clearChannels (buffer, 0, startSample, numSamples);

    if (numSounding > 1)
        renderVoicesSideBySide (buffer, startSample, numSamples, numSounding);
}

void Synthesiser::renderVoicesSideBySide (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numSounding)
{
    // Each filter's feedback makes every sample wait on the one before; side by side in the
    // lanes of one vector, the voices' filters wait together. The voices are added in the
    // same order as when rendered alone, so the sums round the same.
    int numLanes = 0;

    for (int i = 0; i < numSounding; ++i)
    {
        auto& voice = soundingVoices[(size_t) i]->voice;
        splitVoices[(size_t) i] = &voice;
        voice.renderUpToFilter (numSamples);

        if (const auto* lane = voice.pendingFilterLane())
            filterLanes[(size_t) numLanes++] = *lane;
    }

    processFilterLanes (filterLanes.data(), numLanes);

    if (buffer.getNumChannels() != 2)
    {
        for (int i = 0; i < numSounding; ++i)
        {
            soundingVoices[(size_t) i]->voice.finishBlock();
            soundingVoices[(size_t) i]->addRendered (buffer, startSample, numSamples);
        }

        return;
    }

    // Straight into both channels, as adding each voice's scratch buffers would add it: the
    // first voice to sound into a buffer marked clear is copied into its left channel (and
    // the mark goes); a buffer into which nothing sounded keeps its mark.
    const auto* const* channels = buffer.getArrayOfReadPointers();
    auto* left = const_cast<float*> (channels[0]) + startSample;
    auto* right = const_cast<float*> (channels[1]) + startSample;
    const auto replaceLeft = buffer.hasBeenCleared();

    if (PelmontVoice::finishBlocks (splitVoices.data(), numSounding, left, right, replaceLeft) && replaceLeft)
        buffer.getArrayOfWritePointers(); // takes the mark away
}

//==============================================================================
void Synthesiser::updateBeforeBlock()
{
    // Changes waiting since the last block (a mode, a pedal's release) act before the first
    // event or step note of this one, not after it; nothing advances in time here, and
    // nothing renders.
    blockBuffer = nullptr;
    updateParameters (0);
}

void Synthesiser::dispatchMidiEvent (const juce::MidiMessageMetadata& event)
{
    renderPending();

    if (event.numBytes <= 0 || event.numBytes > 3 || event.data[0] == 0xf0)
        return;

    handleMidiEvent (juce::MidiMessage (event.data, event.numBytes, 0.0));
}

void Synthesiser::handlePitchWheel (int midiChannel, int wheelValue)
{
    for (auto* voice : voices)
        if (midiChannel <= 0 || voice->isPlayingChannel (midiChannel))
            voice->pitchWheelMoved (wheelValue);
}

void Synthesiser::handleAftertouch (int midiChannel, int midiNoteNumber, int aftertouchValue)
{
    for (auto* voice : voices)
        if (voice->getCurrentlyPlayingNote() == midiNoteNumber && (midiChannel <= 0 || voice->isPlayingChannel (midiChannel)))
            voice->aftertouchChanged (aftertouchValue);
}

void Synthesiser::handleChannelPressure (int midiChannel, int channelPressureValue)
{
    for (auto* voice : voices)
        if (midiChannel <= 0 || voice->isPlayingChannel (midiChannel))
            voice->channelPressureChanged (channelPressureValue);
}

void Synthesiser::applyPendingHoldRelease()
{
    // A plain load first: most calls find nothing and are spared the locked exchange.
    if (! holdReleasePending.load() || ! holdReleasePending.exchange (false))
        return;

    for (auto* voice : voiceList)
        if (! voice->isKeyDown())
            voice->voice.setAllNotesOff (0.0f);

    std::bitset<128> keysDown;

    for (int i = 0; i < heldNotes.size(); ++i)
        if (const auto note = heldNotes.getReference (i).getNoteNumber(); juce::isPositiveAndBelow (note, 128))
            keysDown.set ((size_t) note);

    sequencerRef.holdReleased (keysDown);
}

void Synthesiser::settleStageParameters()
{
    for (auto* stage : stages)
        stage->settleParameters();
}

void Synthesiser::stagesNoteOn (int note, float velocity)
{
    for (auto* stage : stages)
        stage->noteOn (note, velocity);
}

void Synthesiser::stagesNoteOff()
{
    for (auto* stage : stages)
        stage->noteOff();
}

void Synthesiser::releaseAllVoices()
{
    renderPending();

    for (auto* voice : voiceList)
        voice->voice.setAllNotesOff (0.0f);

    stagesNoteOff();
}

void Synthesiser::releaseChannel (int midiChannel)
{
    stagesNoteOff();

    for (auto* voice : voiceList)
    {
        if (! voice->isPlayingChannel (midiChannel))
            continue;

        // Every key of the voice goes, not only its latest: an older key still on its keyboard
        // would otherwise sound again and hang.
        voice->setKeyDown (false);
        voice->voice.setAllNotesOff (0.0f);
        voice->stopNote (0.0f, true);
    }

    heldNotes.clearQuick();
}

//==============================================================================
void Synthesiser::handleMidiEvent (const juce::MidiMessage& message)
{
    applyPendingHoldRelease();

    // Whatever the event changes in a voice, the voice looks at itself again next block.
    for (auto* voice : voiceList)
        voice->voice.wake();

    const auto isNoteOn = message.isNoteOn (false);
    const auto isNoteOff = message.isNoteOff (true);
    const auto channel = message.getChannel();
    const auto holdOn = keyboardHold.getValue() != 0;

    if (! holdOn || ! (isNoteOn || isNoteOff))
    {
        if (isNoteOn)
            stagesNoteOn (message.getNoteNumber(), 2.0f * message.getFloatVelocity());
        else if (isNoteOff)
            stagesNoteOff();
        else if (message.isController() && message.getControllerNumber() == allNotesOffController)
            releaseChannel (channel);

        ZD_Synthesiser_Base::handleMidiEvent (message);

        if (message.getRawDataSize() < 1)
            return;

        switch (message.getRawData()[0] & 0xf0)
        {
            case 0xa0:
                handleAftertouch (channel, message.getNoteNumber(), message.getAfterTouchValue());
                break;
            case 0xb0:
                handleController (channel, message.getControllerNumber(), message.getControllerValue());
                break;
            case 0xd0:
                handleChannelPressure (channel, message.getChannelPressureValue());
                break;
            case 0xe0:
                handlePitchWheel (channel, message.getPitchWheelValue());
                break;
            default:
                break;
        }

        return;
    }

    const auto note = message.getNoteNumber();

    if (isNoteOff)
    {
        // Latched: the key leaves the voice keyboard, but the voice keeps sounding.
        for (auto* voice : voiceList)
        {
            if (voice->voice.keyboard.get_core().is_held (note))
            {
                voice->noteToRelease = note;
                voice->voice.keyboard.note_off (note);
                voice->setKeyDown (false);
                break;
            }
        }

        removeNoteFromList (note);
        return;
    }

    const auto velocity = message.getFloatVelocity();

    if (! heldNotes.isEmpty() && (keyboardMode == Mono || keyboardMode == Legato))
    {
        stagesNoteOff();
        const auto newest = heldNotes.getLast();
        handleNoteOffMonoLegato (newest.getChannel(), newest.getNoteNumber());
    }
    else if (keyboardMode == Poly)
    {
        for (auto* voice : voiceList)
        {
            if (voice->getCurrentlyPlayingNote() != note)
                continue;

            auto* sound = voice->getCurrentlyPlayingSound().get();

            if (sound == nullptr)
                break;

            // The sequencer hears this key too, though a voice still has its note (a step's,
            // perhaps): it is held as any other key, and restarts the voice only where keys
            // sound on their own.
            if (sequencerTakesKeys())
            {
                stagesNoteOn (note, 2.0f * velocity);
                appendHeldNote (message);
                sequencer->handleNoteOn (note, velocityToMidi (velocity), channel, heldNotes.size());

                if (! passesDirectPlayTest())
                    return;
            }

            voice->voice.voiceStolen = true;
            voice->voice.noRetrigger = false;
            startVoice (voice, sound, channel, note, 2.0f * velocity);
            voice->setKeyDown (true);
            return;
        }
    }

    stagesNoteOn (note, 2.0f * velocity);
    appendHeldNote (message);

    // Unison is not consulted while the hold is on; Duo keys take the Mono road.
    handleNoteOn (channel, note, velocity, keyboardMode == Legato ? heldNotes.size() == 1 : true);
}

void Synthesiser::handleController (int midiChannel, int controllerNumber, int controllerValue)
{
    auto* delegate = controllerDelegate.load();

    if (delegate != nullptr && ! delegate->isLearning.load())
        delegate->handleControllerMessage (midiChannel, controllerNumber, controllerValue);
}

//==============================================================================
void Synthesiser::handleSequencerNoteOn (int midiChannel, int note, int velocity)
{
    renderPending();

    const auto engineVelocity = 2.0f * (float) velocity / 127.0f;
    stagesNoteOn (note, engineVelocity);

    if (unison)
    {
        auto* sound = sounds.getFirst().get();

        if (sound == nullptr)
            return;

        for (int i = 0; i < numVoicesInUse; ++i)
        {
            if (auto* voice = getVoiceFromList (i))
            {
                voice->voice.voiceStolen = true;
                voice->voice.noRetrigger = false;
                startVoice (voice, sound, midiChannel, note, engineVelocity);
            }
        }

        if (auto* last = getVoiceFromList (maxVoices - 1))
            setLastAllocatedVoice (last);

        return;
    }

    juce::SynthesiserSound* sound = nullptr;
    SynthVoice* voice = nullptr;
    allocateVoice (sound, voice, midiChannel, note);

    if (voice == nullptr || sound == nullptr)
        return;

    voice->voice.noRetrigger = false;
    startVoice (voice, sound, midiChannel, note, engineVelocity);
    setLastAllocatedVoice (voice);
}

void Synthesiser::releaseSequencerNote (int midiChannel, int note)
{
    renderPending();

    stagesNoteOff();
    releaseKey (midiChannel, note);
}

//==============================================================================
void Synthesiser::setHostParameter (const juce::String& id, float plainValue)
{
    auto* parameter = parameterTree.getParameter (id);

    if (parameter == nullptr)
        return;

    const auto normalised = parameter->convertTo0to1 (plainValue);

    // Already there (the message thread got there first): nobody needs telling.
    if (parameter->getValue() == normalised)
        return;

    if (zandrel::ScopedAudioThread::isActive())
        zandrel::ProcessorParameterBase::setValueFromAudioThread (parameterTree, *parameter, normalised);
    else
        parameter->setValueNotifyingHost (normalised);
}

void Synthesiser::keyboardModeParameterChanged (float value)
{
    deliveredVoiceMode.mode = juce::jlimit ((int) Mono, (int) Poly, juce::roundToInt (value));
    modeDelivered = true;
    resolveVoiceModeUnlessHeld();
}

void Synthesiser::unisonParameterChanged (float value)
{
    deliveredVoiceMode.unison = value != 0.0f;
    unisonDelivered = true;
    resolveVoiceModeUnlessHeld();
}

void Synthesiser::resolveVoiceMode()
{
    if (! (modeDelivered || unisonDelivered))
        return;

    // From the values the drain ends on, not from the order it took them in: a host that
    // sets both in one block ends on the same setting whichever it sent first.
    const auto delivered = deliveredVoiceMode;
    const auto resolved = UnisonModeRule::resolve (delivered, unisonDelivered);
    const auto modeToApply = modeDelivered || resolved.mode != delivered.mode;
    deliveredVoiceMode = resolved;

    {
        // The host hears what the rule changed. Its followers deliver the value straight back
        // to the handlers above, which only note it meanwhile.
        const HeldVoiceMode held (*this);

        if (resolved.unison != delivered.unison)
            setHostParameter (ParameterIDs::Unison, resolved.unison ? 1.0f : 0.0f);

        if (resolved.mode != delivered.mode)
            setHostParameter (ParameterIDs::KeyboardMode, (float) resolved.mode);
    }

    modeDelivered = false;
    unisonDelivered = false;

    // Unison taking over Poly keeps the voices as they are: the mode is stored, so the reset
    // a change of mode makes does not run.
    if (resolved.mode != delivered.mode && keyboardMode == Poly)
        keyboardMode = Mono;

    unison = resolved.unison;

    if (modeToApply)
        applyKeyboardMode (resolved.mode);
}

void Synthesiser::applyKeyboardMode (int mode)
{
    const auto previous = keyboardMode;

    keyboardModeChanged ((KeyboardMode) mode);

    const auto notDuo = mode != Duo;

    for (auto* synthVoice : voiceList)
    {
        auto& voice = synthVoice->voice;
        voice.wake(); // its keyboard and activity may change below
        synthVoice->keyboardMode = mode;

        voice.keyboard.set_last_note_priority (notDuo);

        if (voice.notDuoMode != notDuo)
        {
            voice.notDuoMode = notDuo;
            voice.retargetGlide();
        }

        voice.legatoMode = mode == Legato;
        voice.polyMode = mode == Poly;
    }

    if (mode == previous)
        return;

    for (auto* synthVoice : voiceList)
    {
        auto& voice = synthVoice->voice;

        if (mode == Poly)
        {
            if (voice.currentNote >= 0)
            {
                voice.keyboard.clear();
                voice.keyboard.note_on (voice.currentNote);
            }
        }
        else if (synthVoice != lastAllocatedVoice.getValue())
        {
            voice.keyboard.clear();
            voice.isActive = false;
            voice.currentNote = -1;
            voice.xModShouldTick (false);
        }
    }
}

void Synthesiser::sequencerModeChanged()
{
    releaseAllVoices();
    heldNotes.clearQuick(); // keeps the storage: later appends never reallocate
}

void Synthesiser::detuneChanged (float value)
{
    const auto a = value / 2.0f;
    const auto count = juce::jmin (numVoicesInUse, (int) voiceList.size());

    for (int i = 0; i < count; ++i)
    {
        // One voice in use divides by 0: it stays in tune.
        auto detune = (float) i * (2.0f * a / (float) (numVoicesInUse - 1)) - a;

        if (! std::isfinite (detune))
            detune = 0.0f;

        voiceDetune[(size_t) i] = detune;
        voiceList[(size_t) i]->voice.generatorStage.vcoTuneCallback (0, detune);
    }
}

void Synthesiser::vintageChanged (float value)
{
    for (size_t i = 0; i < voiceList.size(); ++i)
    {
        auto& voice = voiceList[i]->voice;
        auto& vintage = voice.vintageMod;
        const auto index = (size_t) juce::jlimit (0, (int) vintage.vintageTable.size() - 1, vintage.vintageIndex);
        const auto offset = vintage.vintageTable[index] * value * 0.1f;

        if (offset == vintage.vintageValue.getValue())
            continue;

        // Stored and applied here on the audio thread. setValue would also tell the oscillator
        // stage later on the message thread, which would then drop the unison spread again.
        vintage.vintageValue.value.store (offset);

        if (vintage.vintageValue.onChange)
            vintage.vintageValue.onChange (offset);

        // The stage recomputes VCO 1's detune from the new offset; the voice keeps the unison
        // spread it was last given.
        voice.generatorStage.vcoTuneCallback (0, voiceDetune[i]);
    }
}
