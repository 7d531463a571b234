#include "engine/Kortan_Sequencer.h"
#include "parameters/TimeUnit.h"

#include "parameters/ParameterIDs.h"
#include "parameters/ProcessorParameterBase.h"
#include "parameters/ScopedAudioThread.h"
#include "parameters/StateNodes.h"

#include <algorithm>
#include <cmath>

namespace
{
// One row per scale (Major, Natural, Harmonic, Melodic Minor); entry 12 is read for root -1.
constexpr std::array<std::array<int, 16>, 4> scaleTables { {
    { 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0 },
    { 0, 1, 0, 0, -1, 0, 1, 0, 0, -1, 0, -1, 0, 0, 0, 0 },
    { 0, 1, 0, 0, 1, 0, 1, 0, 0, -1, 1, 0, 0, 0, 0, 0 },
    { 0, 1, 0, 0, -1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0 },
} };

void setHostValue (juce::AudioProcessorValueTreeState& tree, juce::RangedAudioParameter* parameter, float plainValue)
{
    if (parameter == nullptr)
        return;

    const auto normalised = parameter->convertTo0to1 (plainValue);

    // The audio thread leaves the host and the listeners to the message thread.
    if (zandrel::ScopedAudioThread::isActive())
        zandrel::ProcessorParameterBase::setValueFromAudioThread (tree, *parameter, normalised);
    else
        parameter->setValueNotifyingHost (normalised);
}

float hostValueOf (const juce::RangedAudioParameter* parameter)
{
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
}
} // namespace

Kortan_Sequencer::Kortan_Sequencer (juce::AudioProcessorValueTreeState& state,
                                    juce::ValueTree& processorStateToUse,
                                    zandrel::ohm::mppi::TimeUnit& unit)
    : Vellix_XModdedProcessor (state, unit)
    , sequence (state, unit)
    , processorState (processorStateToUse)
{
    initialiseParameter (
        lengthParameter, [this] (float v)
        { lengthChanged (v); },
        ParameterIDs::SequencerLength);
    initialiseParameter (
        swingParameter, [this] (float v)
        { sequence.swing = v; },
        ParameterIDs::SequencerSwing);
    initialiseParameter (
        rateParameter, [this] (float v)
        { rateChanged (v); },
        ParameterIDs::SequencerRate);
    initialiseParameter (
        lowerLimitParameter, [this] (float v)
        { lowerLimitChanged (v); },
        ParameterIDs::SequencerRandomiseLowerLimit);
    initialiseParameter (
        upperLimitParameter, [this] (float v)
        { upperLimitChanged (v); },
        ParameterIDs::SequencerRandomiseUpperLimit);
    initialiseParameter (
        randomiseKeyParameter, [this] (float v)
        { randomiseKeyChanged (v); },
        ParameterIDs::SequencerRandomiseKey);
    initialiseParameter (
        noteOrderParameter, [this] (float v)
        { noteOrderChanged (v); },
        ParameterIDs::SequencerNoteOrder);
    initialiseParameter (
        seqArpModeParameter, [this] (float v)
        { seqArpModeChanged (v); },
        ParameterIDs::SeqArpMode);
    initialiseParameter (
        recordParameter, [this] (float v)
        { recordChanged (v); },
        ParameterIDs::Record);

    onPlayModeChanged = [this]
    { playModeChangedOnAudioThread(); };

    // Start from the host's present values; later changes arrive through the queues.
    Vellix_XModdedProcessor::updateParameters (0);

    processorState.addListener (this);
}

Kortan_Sequencer::~Kortan_Sequencer()
{
    processorState.removeListener (this);
}

//==============================================================================
void Kortan_Sequencer::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != processorState)
        return;

    storeForAudioThread (tree, property);
}

void Kortan_Sequencer::takeRestoredValues (const juce::ValueTree& restored)
{
    for (const auto& property : { Constants::StateNodes::GlobalTempo, Constants::StateNodes::SequencerPlayMode })
        if (restored.hasProperty (property))
            storeForAudioThread (restored, property);
}

void Kortan_Sequencer::storeForAudioThread (const juce::ValueTree& tree, const juce::Identifier& property)
{
    // Whatever thread writes the tree: only values for the audio thread are stored here.
    if (property == Constants::StateNodes::GlobalTempo)
    {
        pendingTempo = (double) tree[property];
        tempoChangePending = true;
        signalParameterWork();
    }
    else if (property == Constants::StateNodes::SequencerPlayMode)
    {
        const auto value = juce::roundToInt ((double) tree[property]);

        if (value != playMode.load())
        {
            playMode = value;
            playModeChanged = true;

            // Its consequences reach the other stages in the block that takes it.
            signalParameterWork();
        }
    }
}

void Kortan_Sequencer::applyTempo (double bpm)
{
    // A stored tempo of 0, below 0 or not a number is no tempo: the sequencer keeps its own, as
    // the time units do. The floor of 1 BPM also keeps the whole-number step length above 0.
    const auto usable = zandrel::ohm::mppi::TimeUnit::usableTempo (bpm);

    if (usable == 0.0)
        return;

    sequence.tempo = (float) std::trunc (usable);
    sequence.songTempo = usable;
    sequence.beatsPerStep = Kortan_Sequence::beatsForRate (currentValueOf (rateParameter));
    sequence.updateStepLength();
    sequence.swing = swingParameter.ramp.newValue.load();
}

void Kortan_Sequencer::setSampleRate (float rate)
{
    sequence.setSampleRate (rate);
    Vellix_XModdedProcessor::setSampleRate (rate);

    if (tempoChangePending.exchange (false))
        applyTempo (pendingTempo.load());
    else
        sequence.updateStepLength();

    sequence.allNotesOff();
}

void Kortan_Sequencer::processParameterChangeQueue (int numSamples)
{
    const zandrel::ScopedAudioThread audioThread;

    // Plain loads first: an idle block is spared the locked exchanges.
    if (resetRequested.load (std::memory_order_acquire) && resetRequested.exchange (false))
        resetNow();

    if (positionResetRequested.load (std::memory_order_acquire) && positionResetRequested.exchange (false))
        sequence.restartPlayPosition();

    if (tempoChangePending.load (std::memory_order_acquire) && tempoChangePending.exchange (false))
        applyTempo (pendingTempo.load());

    Vellix_XModdedProcessor::processParameterChangeQueue (numSamples);
}

//==============================================================================
int Kortan_Sequencer::currentValueOf (const zandrel::StaticParameter& parameter) noexcept
{
    return juce::roundToInt (parameter.ramp.newValue.load());
}

float Kortan_Sequencer::currentHostValue (const juce::String& id) const
{
    return hostValueOf (valueTreeState.getParameter (id));
}

void Kortan_Sequencer::setHostParameter (const juce::String& id, float plainValue)
{
    setHostValue (valueTreeState, valueTreeState.getParameter (id), plainValue);
}

void Kortan_Sequencer::lengthChanged (float value)
{
    sequence.length = juce::jlimit (1, Kortan_Sequence::numSteps, juce::roundToInt (value));

    // The step length stays within the sixteen steps; the arpeggio keeps a length of its own.
    if (sequence.arp)
        sequence.arpLength = sequence.length;

    if (sequence.next >= sequence.getWalkLength())
        sequence.restartPosition (sequence.getWalkLength());
}

void Kortan_Sequencer::rateChanged (float value)
{
    sequence.beatsPerStep = Kortan_Sequence::beatsForRate (juce::roundToInt (value));
    sequence.updateStepLength();
}

void Kortan_Sequencer::lowerLimitChanged (float value)
{
    lowerLimit = juce::roundToInt (value);

    if (currentHostValue (ParameterIDs::SequencerRandomiseUpperLimit) < (float) lowerLimit)
        setHostParameter (ParameterIDs::SequencerRandomiseUpperLimit, (float) lowerLimit);
}

void Kortan_Sequencer::upperLimitChanged (float value)
{
    upperLimit = juce::roundToInt (value);

    if (currentHostValue (ParameterIDs::SequencerRandomiseLowerLimit) > (float) upperLimit)
        setHostParameter (ParameterIDs::SequencerRandomiseLowerLimit, (float) upperLimit);
}

void Kortan_Sequencer::randomiseKeyChanged (float value)
{
    rootAndScaleForKey (juce::roundToInt (value), root, scale);
}

void Kortan_Sequencer::noteOrderChanged (float value)
{
    sequence.noteOrder = juce::roundToInt (value);

    if (sequence.noteOrder == Kortan_Sequence::orderForwardsBackwards)
    {
        // The start state of a reset: the step after the first is the second.
        sequence.forward = true;
        sequence.fbCounter = 1;
    }
    else
    {
        sequence.fbCounter = 0;
    }

    sequence.restartPosition (sequence.getWalkLength());
}

void Kortan_Sequencer::seqArpModeChanged (float value)
{
    const auto mode = juce::roundToInt (value);

    sequence.arp = mode == Kortan_Sequence::modeArp;
    sequence.mode = mode;
    sequence.arpLength = sequence.length;

    if (mode != Kortan_Sequence::modeSeq)
        lastNonZeroMode = mode;

    sequence.resetSequence();

    // Off stops the clock where it stands; the other modes start again from the first step.
    sequence.lightsOut();

    if (mode == Kortan_Sequence::modeOff || mode == Kortan_Sequence::modeArp)
    {
        seqArpMode = mode;

        if (sequence.recording)
            setHostParameter (ParameterIDs::Record, 0.0f);
    }
    else if (mode == Kortan_Sequence::modeSeq)
    {
        lengthChanged (currentHostValue (ParameterIDs::SequencerLength));
        seqArpMode = mode;
    }

    sequence.allNotesOff();
}

void Kortan_Sequencer::recordChanged (float value)
{
    sequence.recording = value != 0.0f;

    if (sequence.recording && seqArpMode == Kortan_Sequence::modeOff)
        setHostParameter (ParameterIDs::SeqArpMode, (float) Kortan_Sequence::modeSeq);
}

void Kortan_Sequencer::playModeChangedOnAudioThread()
{
    // The sequence starts again, but a key still held, or latched by the keyboard hold, goes
    // on holding in the new mode: the modes that run while keys are held run on with it.
    resetKeepingHeldKeys();

    const auto mode = playMode.load();

    if (mode != sequence.playMode)
    {
        sequence.playMode = mode;
        sequence.allNotesOff();

        if (! (sequence.mode != Kortan_Sequence::modeArp && mode >= 2))
        {
            sequence.setStepTranspose (0);
            sequence.currentStep.transpose = 0;
        }
    }

    sequence.keysHeld = ! sequence.keyList.empty();
}

//==============================================================================
void Kortan_Sequencer::releaseLatchedKeys()
{
    for (const auto& key : sequence.keyList)
        sequence.releaseNote (key.note);

    sequence.keyList.clear();
}

void Kortan_Sequencer::recordKey (int note, int velocity, int midiChannel)
{
    const auto r = sequence.recordPosition;
    auto& step = sequence.steps[(size_t) r];

    // The step takes what its host parameter now holds: a locked step keeps its value, and
    // a key outside the step range is stored as the nearest step note the host accepts.
    setHostValue (valueTreeState, step.velocity.hostParameter, (float) velocity);
    setHostValue (valueTreeState, step.note.hostParameter, (float) note);
    Kortan_Step::jump (step.velocity, hostValueOf (step.velocity.hostParameter));
    Kortan_Step::jump (step.note, hostValueOf (step.note.hostParameter));
    step.channel = midiChannel;

    if (sequence.ledCurrent.step >= 0)
        sequence.queueLed (sequence.ledCurrent.step, false);

    sequence.ledCurrent = { r, true };
    sequence.queueLed (r, true);

    sequence.currentStep.replace (step);
    sequence.recordPosition = r + 1;
}

void Kortan_Sequencer::handleNoteOn (int note, int velocity, int midiChannel, int heldKeys)
{
    if (seqArpMode == Kortan_Sequence::modeOff)
        return;

    const zandrel::ScopedAudioThread audioThread;

    heldKeyCount = heldKeys;
    sequence.keysHeld = heldKeys > 0;

    if (heldKeys == 1 && playMode.load() == 3)
        releaseLatchedKeys();

    if (heldKeys == 1 && (seqArpMode == Kortan_Sequence::modeArp || playMode.load() == 2))
        sampleCounter = 0;

    if (sequence.recording)
    {
        // Bounded by the step length, never by the arpeggio's.
        if (sequence.recordPosition < 0 || sequence.recordPosition >= sequence.length)
            return;

        recordKey (note, velocity, midiChannel);
    }
    else if (sequence.arp)
    {
        if (sequence.keyList.empty())
            sequence.restartPosition (sequence.getWalkLength());
    }
    else if (sequence.playMode == 2 || sequence.playMode == 3)
    {
        sequence.setStepTranspose (note - (int) sequence.steps[0].note.getValue());

        if (sequence.keyList.empty() && sequence.playMode != 3)
        {
            sequence.noteOffTime = 0;
            sequence.swingTime = 0;
            sequence.gatePending = false;
            sequence.restartPosition (sequence.getWalkLength());
        }
    }

    sequence.insertKey (note, velocity);
}

void Kortan_Sequencer::handleNoteOff (int note, int heldKeys, int)
{
    if (seqArpMode == Kortan_Sequence::modeOff)
        return;

    const zandrel::ScopedAudioThread audioThread;

    heldKeyCount = heldKeys;
    sequence.keysHeld = heldKeys > 0;

    if (sequence.indexOfKey (note) < 0)
        return;

    if (sequence.recording)
    {
        sequence.removeKey (note);

        // Recording ends when the key of the last step is released.
        if (sequence.recordPosition >= sequence.length)
        {
            sequence.recordPosition = 0;
            setHostParameter (ParameterIDs::Record, 0.0f);
        }
    }
    else if (sequence.arp || sequence.playMode == 2)
    {
        if (auto* target = sequence.getNoteTarget())
            target->releaseAllVoices();

        sequence.removeKey (note);
    }
    else if (sequence.playMode == 3)
    {
        // Latched: it stays, no longer held.
        sequence.keyList[(size_t) sequence.indexOfKey (note)].down = false;
    }
    else
    {
        sequence.removeKey (note);
    }
}

//==============================================================================
void Kortan_Sequencer::clockRunningSample (juce::int64 hostSamplePosition)
{
    if (playModeChanged.load (std::memory_order_relaxed) && playModeChanged.exchange (false))
        if (onPlayModeChanged)
            onPlayModeChanged();

    if (seqArpMode == Kortan_Sequence::modeOff)
        return;

    if (playMode.load (std::memory_order_relaxed) == 1 && transportPlaying && seqArpMode != Kortan_Sequence::modeArp)
    {
        if (! sequence.recording)
            sequence.handleSongTrigger (hostSamplePosition);

        return;
    }

    const auto t = sampleCounter++;

    if (sequence.recording)
        return;

    sequence.handleNoteTrigger (t);
}

void Kortan_Sequencer::takeSongPosition (juce::int64 hostSamplePosition) noexcept
{
    songPositionWaiting = false;
    sequence.songClock.setPosition (sequence.songPosition, hostSamplePosition, songLoop);
}

void Kortan_Sequencer::setIsTransportPlaying (bool playing)
{
    if (playing == transportPlaying)
        return;

    transportPlaying = playing;
    sequence.transportPlaying = playing;

    // A start takes the first step the song reaches from its position; the steps follow the
    // song from there (Kortan_Sequence::handleSongTrigger), block by block.
    sequence.songClock.place();

    if (! playing && sequence.noteOrder == Kortan_Sequence::orderForwardsBackwards)
        sequence.forward = true;

    if (playMode.load() != 1 || seqArpMode == Kortan_Sequence::modeArp)
        return;

    if (! playing)
        sequence.allNotesOff();
}

void Kortan_Sequencer::resetNow()
{
    sequence.resetSequence();

    for (int s = 0; s < Kortan_Sequence::numSteps; ++s)
        sequence.queueLed (s, false);
}

void Kortan_Sequencer::resetKeepingHeldKeys()
{
    sequence.resetSequenceKeepingHeldKeys();

    for (int s = 0; s < Kortan_Sequence::numSteps; ++s)
        sequence.queueLed (s, false);
}

void Kortan_Sequencer::holdReleased (const std::bitset<128>& keysDown)
{
    // Only the keys under a finger stay: those the hold alone kept go, and with them the
    // keys the latch play mode kept, as in a full reset.
    for (auto& key : sequence.keyList)
        key.down = juce::isPositiveAndBelow (key.note, 128) && keysDown.test ((size_t) key.note);

    resetKeepingHeldKeys();
    sequence.keysHeld = ! sequence.keyList.empty();
}

void Kortan_Sequencer::resetSequencer()
{
    // The LED queue has one writer, the audio thread; other callers leave it a request.
    if (! zandrel::ScopedAudioThread::isActive())
    {
        resetRequested = true;
        signalParameterWork();
        return;
    }

    resetNow();
}

void Kortan_Sequencer::resetPlayPosition()
{
    // Message thread -> audio thread: the position belongs to the audio thread, which takes
    // the request at the start of its next block.
    if (! zandrel::ScopedAudioThread::isActive())
    {
        positionResetRequested = true;
        signalParameterWork();
        return;
    }

    sequence.restartPlayPosition();
}

//==============================================================================
void Kortan_Sequencer::rootAndScaleForKey (int key, int& rootOut, int& scaleOut) noexcept
{
    static constexpr int scaleOfGroup[] = { scaleMajor, scaleHarmonicMinor, scaleMelodicMinor, scaleNaturalMinor };

    // Twelve keys per scale from key 1 on, as the key menu lists them; key 0 keeps root -1.
    rootOut = (key - 1) % 12;
    scaleOut = scaleOfGroup[juce::jlimit (0, 3, (key - 1) / 12)];
}

int Kortan_Sequencer::snapToKey (int n, int keyRoot, int keyScale) noexcept
{
    const auto d = ((n % 12) + 12) % 12;
    auto e = d - juce::jlimit (-1, 11, keyRoot);

    if (e < 0)
        e += 12;

    const auto scaleIndex = juce::jlimit (0, 3, keyScale);
    auto t = scaleTables[(size_t) scaleIndex];
    const auto raises = [d] (std::initializer_list<int> set)
    { return std::find (set.begin(), set.end(), d) != set.end(); };

    switch (scaleIndex)
    {
        case scaleMajor:
            if (raises ({ 0, 1, 3, 5, 8, 10 }))
                return n + t[(size_t) e];

            if (d == 6)
            {
                t[11] = 1;
                return n + t[(size_t) e];
            }

            return n - t[(size_t) e];

        case scaleHarmonicMinor:
            if (raises ({ 1, 3, 5, 8, 10 }))
                return n + t[(size_t) e];

            if (d == 6)
            {
                t[11] = 1;
                return n + t[(size_t) e];
            }

            t[9] = 1;
            t[10] = -1;
            return n - t[(size_t) e];

        default:
            return n + t[(size_t) e];
    }
}

void Kortan_Sequencer::triggerRandomise()
{
    const auto numSteps = juce::jmin (Kortan_Sequence::numSteps, juce::roundToInt (currentHostValue (ParameterIDs::SequencerLength)));

    if (numSteps < 1)
        return;

    const auto lower = juce::roundToInt (currentHostValue (ParameterIDs::SequencerRandomiseLowerLimit));
    const auto upper = juce::roundToInt (currentHostValue (ParameterIDs::SequencerRandomiseUpperLimit));
    int keyRoot = -1, keyScale = scaleMajor;
    rootAndScaleForKey (juce::roundToInt (currentHostValue (ParameterIDs::SequencerRandomiseKey)), keyRoot, keyScale);

    juce::Random random;

    // Message thread: only the host parameters are written here; the steps follow them when
    // the audio thread drains the sequence's change queue.
    for (size_t i = 0; i < (size_t) numSteps; ++i)
    {
        if (! velocityLock.load())
            setHostParameter (ParameterIDs::StepVelocities[i], (float) random.nextInt (127));

        if (noteLock.load())
            continue;

        auto n = lower;

        if (upper > lower)
        {
            n = snapToKey (lower + random.nextInt (upper - lower), keyRoot, keyScale);

            if (n >= 128)
                n = 123 - random.nextInt (20);
            else if (n <= 21)
                n = 26 + random.nextInt (20);
        }

        setHostParameter (ParameterIDs::StepNotes[i], (float) n);
    }
}
