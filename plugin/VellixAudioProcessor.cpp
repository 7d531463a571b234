#include "plugin/VellixAudioProcessor.h"

#include "engine/ClearChannels.h"
#include "engine/QuietSignal.h"
#include "engine/ScopedFlushToZero.h"
#include "engine/SynthSound.h"
#include "engine/SynthVoice.h"
#include "parameters/ParameterIDs.h"
#include "parameters/ProcessorParameterBase.h"
#include "parameters/ScopedAudioThread.h"
#include "parameters/StateNodes.h"
#include "parameters/VellixParameterLayout.h"
#include "patchlibrary/BuiltInPatches.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "patchlibrary/PatchLibraryPaths.h"
#include "plugin/SessionState.h"
#include "plugin/StartUpNotice.h"
#include "plugin/StateTrees.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace
{
namespace SN = Constants::StateNodes;
using TimeUnit = zandrel::ohm::mppi::TimeUnit;

constexpr float constructionSampleRate = 44100.0f;

juce::StringArray sequencerLockGroup()
{
    juce::StringArray ids;

    for (const auto& id : ParameterIDs::StepNotes)
        ids.add (id);

    for (const auto& id : ParameterIDs::StepVelocities)
        ids.add (id);

    ids.addArray ({ ParameterIDs::SequencerLength, ParameterIDs::SequencerSwing, ParameterIDs::SequencerRate,
                    ParameterIDs::Record, ParameterIDs::BaseNote, ParameterIDs::Scale, ParameterIDs::SeqArpMode,
                    ParameterIDs::SequencerNoteOrder, ParameterIDs::OctaveRange });
    return ids;
}

/** The parameters a lock property freezes; false when the property is no lock. */
bool getLockGroup (const juce::Identifier& property, juce::StringArray& ids)
{
    if (property == SN::ReverbLock)
        ids = ParameterIDs::getReverbParamIDs();
    else if (property == SN::DelayLock)
        ids = ParameterIDs::getDelayParamIDs();
    else if (property == SN::DistortionLock)
        ids = ParameterIDs::getDistortionParamIDs();
    else if (property == SN::BendRangeLock)
        ids = { ParameterIDs::BendRange };
    else if (property == SN::NoteLock)
        ids = juce::StringArray (ParameterIDs::StepNotes.data(), (int) ParameterIDs::StepNotes.size());
    else if (property == SN::VelocityLock)
        ids = juce::StringArray (ParameterIDs::StepVelocities.data(), (int) ParameterIDs::StepVelocities.size());
    else if (property == SN::SequencerLock)
        ids = sequencerLockGroup();
    else
        return false;

    return true;
}
} // namespace

//==============================================================================
VellixAudioProcessor::VellixAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , Vellix_AudioProcessorBase (parameterTree, constructionSampleRate)
    , processorData (SN::ProcessorStateNode)
    , parameterTree (*this, &undoManager, SN::ParameterStateNode, createParameterLayout())
    , userState (StateTrees::createUserState (storedProperties))
    , midiCCManager (parameterTree)
    , patchManager (parameterTree,
                    PatchLibraryPaths::getDefaultDirectories (PatchLibraryPaths::getDefaultRoot()),
                    PatchLibraryPaths::getDefaultDirectories (PatchLibraryPaths::getDefaultRoot()),
                    propertiesFile.getFile(),
                    PatchLibraryPaths::getLibraryFile (PatchLibraryPaths::getDefaultRoot()))
    , sequencer (parameterTree, processorData, xmodTimeUnit)
    , clipboard (parameterTree)
    , synthesiser (parameterTree, keyboardHoldValue, performanceTimeUnit, sequencer)
    , delayStage (parameterTree, delayTimeUnit)
    , reverbStage (parameterTree, xmodTimeUnit)
    , distortionStage (parameterTree, xmodTimeUnit)
    , outputStage (parameterTree, xmodTimeUnit)
    , midiMaker (parameterTree, sequencer)
{
    midiCCManager.restoreFromProperties (storedProperties, ParameterIDs::VCFFreq);

    patchManager.listeners.add (this);

    // Every scratch buffer starts silent, the last one too: stages may read before they write.
    for (auto& scratchBuffer : scratchBank)
        scratchBuffer.fill (0.0f);

    addVoicesAndSound();

    // The synthesiser's own modulation and the sequence hear every note first, the effect
    // stages (added when preparing) after them; step notes go through the synthesiser.
    synthesiser.addXModdedProcessor (&synthesiser);
    synthesiser.addXModdedProcessor (&sequencer.getSequence());
    sequencer.setNoteTarget (&synthesiser);

    StateTrees::addProcessorStateDefaults (processorData);

    initialiseProcessorParameters();

    userState->addListener (&midiCCManager);
    userState->addListener (this);
    processorData.addListener (this);

    installHandlers();

    // One flag tells an idle block whether any of them has work.
    for (auto* stage : std::initializer_list<zandrel::AudioProcessorBase*> { &sequencer, &sequencer.getSequence(), &synthesiser,
                                                                             &delayStage, &reverbStage, &distortionStage, &outputStage })
        stage->alsoSignalWorkTo (&stageWork);

    // Under the AAX wrapper the editor selects it, so that a session restored first keeps its
    // patch. Constructed on a host thread, its sound is in effect at once and its trees follow
    // on the message thread.
    if (wrapperType != wrapperType_AAX)
        selectStartUpSound();

    StateTrees::reannounce (processorData, *userState);
    publishProcessorState();

    // Nothing done during construction can be undone. The undo manager is the message
    // thread's: a host thread leaves the clearing to it, after the start-up selection.
    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        clearUndoHistory();
    }
    else
    {
        undoHistoryClearPending = true;
        handedOverStateCall.request();
    }

    // What closing would store if nothing changes: an instance only opened and closed (a host
    // scanning its plug-ins) then writes nothing, and a write stores only what changed since
    // over what other instances stored meanwhile.
    propertiesFile.setStartingContent (createPropertiesTree());

    // From here on what changes in the per-user trees is the user's (or another part's after
    // the start), not the start's own loading.
    watchSettings (true);

    connectToBridge();
    patchManager.ownerConstructed();
    midiCCManager.ownerConstructed();
    bridge.start();
}

void VellixAudioProcessor::connectToBridge()
{
    bridge.watchParameters (getParameters());
    bridge.connect (hostTempoWriter);
    midiCCManager.connectTo (bridge);

    for (auto* value : { &pitchBendValue, &modWheelValue, &keyboardHoldValue })
        value->connectTo (bridge);

    synthesiser.lastAllocatedVoice.connectTo (bridge);
    keyboardBridge.connectTo (bridge);
    auditionBridge.connectTo (bridge);
    patchManager.programChangeReceiver.connectTo (bridge);
    sequencer.getSequence().connectTo (bridge);

    for (auto* voice : voices)
        voice->voice.vintageMod.vintageValue.connectTo (bridge);
}

VellixAudioProcessor::~VellixAudioProcessor()
{
    // The last instance lets the pictures its editors left go.
    interfaceResources.reset();

    // A host thread may destroy the instance: a callback of its own message-thread work that
    // is running is waited for, and none runs or starts until every part is gone.
    lockMessageThread();

    bridge.stop();
    handedOverStateCall.cancel();
    watchSettings (false);
    processorData.removeListener (this);
    userState->removeListener (this);
    userState->removeListener (&midiCCManager);
    patchManager.listeners.remove (this);

    if (userState != nullptr)
    {
        // A failed write leaves the previous file in place; there is no one to tell.
        [[maybe_unused]] const auto result = propertiesFile.writeIfChangedSinceStart (createPropertiesTree());
    }
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout VellixAudioProcessor::createParameterLayout()
{
    return VellixParameterLayout::create ({ performanceTimeUnit, lfoTimeUnit, xmodTimeUnit, delayTimeUnit,
                                            [this]
                                            { return sequencer.getLastNonZeroMode(); } });
}

zandrel::XModProcessorParameterGenerator::ParameterList VellixAudioProcessor::getDelayTimeParameter (const juce::String& identifier,
                                                                                                     const juce::String& name)
{
    const auto isOn = [this] (const juce::String& id)
    {
        return [this, id]
        {
            const auto* value = parameterTree.getRawParameterValue (id);
            return value != nullptr && value->load() >= 0.5f;
        };
    };

    return VellixParameterLayout::getDelayTimeParameter (identifier, name, xmodTimeUnit, delayTimeUnit, isOn (ParameterIDs::DelaySync), isOn (ParameterIDs::XModSync));
}

void VellixAudioProcessor::addVoicesAndSound()
{
    for (int i = 0; i < ZD_Synthesiser_Base::maxVoices; ++i)
    {
        auto* voice = synthesiser.addVoice (new SynthVoice (i, scratchBank, parameterTree, userState, xmodTimeUnit,
                                                            lfoTimeUnit, synthesiser.lastAllocatedVoice, sequencer,
                                                            &synthesiser.voiceWorkMarks));
        voices[(size_t) i] = static_cast<SynthVoice*> (voice);
    }

    synthesiser.addSound (new SynthSound());
}

void VellixAudioProcessor::initialiseProcessorParameters()
{
    initialiseParameter (
        ppcSync, [this] (float v)
        { performanceTimeUnit.set_is_synced (v != 0.0f); },
        ParameterIDs::PPCSync);
    initialiseParameter (
        lfoSync, [this] (float v)
        { lfoTimeUnit.set_is_synced (v != 0.0f); },
        ParameterIDs::LFOSync);
    initialiseParameter (
        xModSync, [this] (float v)
        { xmodTimeUnit.set_is_synced (v != 0.0f); },
        ParameterIDs::XModSync);
    initialiseParameter (
        delaySync, [this] (float v)
        {
            delayTimeUnit.set_is_synced (v != 0.0f);
            delayStage.tempoChanged ((float) delayTimeUnit.get_tempo()); },
        ParameterIDs::DelaySync);
}

void VellixAudioProcessor::installHandlers()
{
    DeferredTempoUpdate = [this]
    {
        const auto bpm = pendingTempo.load();

        for (auto* unit : { &performanceTimeUnit, &lfoTimeUnit, &xmodTimeUnit, &delayTimeUnit })
            unit->set_tempo (bpm);
    };

    deferredTempoUpdatePending = true;
    signalParameterWork();

    // Controller targets run on the message thread, where the trees may be written.
    const auto playModeTarget = [this] (float x)
    {
        // The play mode is one of four: a controller between two settles on the nearer.
        const auto mode = juce::jlimit (0, 3, juce::roundToInt (x * 3.0f));
        processorData.setProperty (SN::SequencerPlayMode, mode, nullptr);
    };

    const auto holdTarget = [this] (float x)
    {
        keyboardHoldValue.setValue (x >= 0.5f ? 1 : 0);
    };

    const auto sliderViewTarget = [this] (float x)
    {
        processorData.setProperty (SN::SequencerSliderView, x >= 0.5f, nullptr);
    };

    midiCCManager.registerNonParameterTarget (SN::SequencerPlayMode.toString(), playModeTarget);
    midiCCManager.registerNonParameterTarget (SN::KeyboardHold.toString(), holdTarget);
    midiCCManager.registerNonParameterTarget (SN::SequencerSliderView.toString(), sliderViewTarget);

    pitchBendValue.onChange = [this] (int position)
    {
        // The voices belong to the audio thread: a wheel moved on the performance panel
        // reaches them at the start of the next block.
        if (zandrel::ScopedAudioThread::isActive())
            applyPitchBendToVoices (position);
        else
        {
            pitchBendPending = true;
            signalParameterWork();
        }
    };

    modWheelValue.onChange = [this] (int value)
    {
        synthesiser.modWheelReleased = value == 0;
        synthesiser.modWheel = (float) value / 127.0f;
        stageWork.store (true, std::memory_order_release);
    };
}

//==============================================================================
const juce::String VellixAudioProcessor::getName() const { return "Vellix"; }
double VellixAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool VellixAudioProcessor::acceptsMidi() const { return true; }
bool VellixAudioProcessor::producesMidi() const { return false; }
bool VellixAudioProcessor::isMidiEffect() const { return false; }
bool VellixAudioProcessor::hasEditor() const { return editorFactory.load() != nullptr; }
int VellixAudioProcessor::getNumPrograms() { return 1; }
int VellixAudioProcessor::getCurrentProgram() { return 0; }
void VellixAudioProcessor::setCurrentProgram (int) { }
void VellixAudioProcessor::changeProgramName (int, const juce::String&) { }

const juce::String VellixAudioProcessor::getProgramName (int)
{
    // Hosts list the one program by this name, on threads of their own.
    const auto name = patchManager.getCurrentPatchName();
    return name.isNotEmpty() ? name : noPatchProgramName;
}

void VellixAudioProcessor::releaseResources() { }

void VellixAudioProcessor::selectStartUpSound()
{
    // A damaged or missing start-up patch must not leave the instrument silent, nor the user
    // without a word of what could not be used.
    juce::StringArray unusable;
    const auto patchFolder = patchManager.currentDirectories.isEmpty() ? juce::File() : patchManager.currentDirectories.getFirst();

    for (const auto& name : { startUpPatchName, fallbackStartUpPatchName })
    {
        if (patchManager.selectStartUpPatch (name))
        {
            keepStartUpFallback (unusable, name, false);
            return;
        }

        const auto file = patchManager.locateStartUpPatch (name);

        if (file != juce::File())
            unusable.addIfNotAlreadyThere (StartUpNotice::describe (file, file == patchFolder));
    }

    auto init = BuiltInPatches::createInit();
    patchManager.restoreState (init);

    keepStartUpFallback (unusable, init.getChildWithName (metaDataID)[nameID].toString(), true);
}

void VellixAudioProcessor::keepStartUpFallback (const juce::StringArray& unusable, const juce::String& playing, bool builtIn)
{
    auto metadata = patchManager.copyCurrentMetadata();
    const juce::ScopedLock sl (startUpNoticeLock);
    startUpFallback = { unusable, playing, builtIn, std::move (metadata), false };
}

juce::String VellixAudioProcessor::takeStartUpNotice()
{
    // Composed when shown: a host may have restored its session, or the user loaded a patch,
    // since the start-up chose what to play.
    const auto current = patchManager.copyCurrentMetadata();
    const auto library = patchManager.metadataLibrary->getReplacedFile();
    const juce::ScopedLock sl (startUpNoticeLock);
    const auto fallback = std::exchange (startUpFallback, {});
    const auto stillPlays = ! fallback.replacedBySession && fallback.metadata.isEquivalentTo (current);

    // Where the copy is kept is read now: a copy that failed at the start may have been made
    // by a write since.
    const auto tellOfLibrary = library.replaced && ! std::exchange (rebuiltLibraryTold, true);

    // Folders whose walk stopped at its bound, not those a first scan has yet to reach.
    juce::StringArray inPart;

    if (! indexedInPartTold)
        for (const auto& folder : patchManager.metadataLibrary->getFoldersInPart())
            if (folder.stoppedAt != juce::File() && patchManager.currentDirectories.contains (folder.folder))
                inPart.add (folder.folder.getFullPathName());

    indexedInPartTold = indexedInPartTold || ! inPart.isEmpty();

    return StartUpNotice::compose (fallback.unusable,
                                   stillPlays ? fallback.playing : juce::String(),
                                   fallback.builtIn,
                                   tellOfLibrary ? StartUpNotice::describeRebuiltLibrary (library.keptCopy) : juce::String(),
                                   StartUpNotice::describeIndexedInPart (inPart));
}

juce::AudioProcessorEditor* VellixAudioProcessor::createEditor()
{
    // A session a host restored before counts as current.
    applyHandedOverState();

    if (wrapperType == wrapperType_AAX && ! patchManager.currentPatch.isValid())
    {
        // The start-up choice is the instance's, as it is when the constructor makes it.
        selectStartUpSound();
        clearUndoHistory();
    }

    // Kept from the first editor on, so that a later one finds its pictures decoded; an instance
    // never shown holds nothing.
    if (const auto resources = interfaceResourcesFactory.load(); resources != nullptr && interfaceResources == nullptr)
        interfaceResources = resources();

    const auto factory = editorFactory.load();
    return factory != nullptr ? factory (*this) : nullptr;
}

void VellixAudioProcessor::setEditorFactory (EditorFactory factory) noexcept
{
    editorFactory = factory;
}

void VellixAudioProcessor::setInterfaceResourcesFactory (InterfaceResourcesFactory factory) noexcept
{
    interfaceResourcesFactory = factory;
}

bool VellixAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

zandrel::ohm::mppi::TimeUnit& VellixAudioProcessor::getTimeUnit (TimeUnitIndex index) noexcept
{
    switch (index)
    {
        case TimeUnitIndex::performance:
            return performanceTimeUnit;
        case TimeUnitIndex::lfo:
            return lfoTimeUnit;
        case TimeUnitIndex::crossModulation:
            return xmodTimeUnit;
        case TimeUnitIndex::delay:
            break;
    }

    return delayTimeUnit;
}

int VellixAudioProcessor::getEffectSubBlockSize() const noexcept
{
    return juce::jlimit (1, maxEffectSubBlockSize, subBlockSize.load());
}

//==============================================================================
void VellixAudioProcessor::prepareToPlay (double sampleRate, int)
{
    const auto rate = (float) sampleRate;

    if (! (rate > 0.0f) || ! std::isfinite (rate))
        return;

    // A glide ends within this distance of its target.
    const auto glideEndDistance = (float) std::pow (10.0, -tuning.reserved);

    for (auto* voice : voices)
    {
        voice->voice.glide.endDistance = glideEndDistance;
        voice->voice.glide.updateCoefficient();
        voice->voice.mixerStage.mixerStage.tuning = tuning;
    }

    midiCCManager.resetLearnCollector();
    synthesiser.setControllerDelegate (&midiCCManager);
    synthesiser.fillVoiceList();
    delayStage.setBuffers (scratchBank);

    synthesiser.setCurrentPlaybackSampleRate (sampleRate);

    for (auto* voice : voices)
    {
        voice->setCurrentPlaybackSampleRate (sampleRate);
        voice->voice.setSampleRate (rate);
    }

    for (auto* stage : std::initializer_list<Vellix_XModdedProcessor*> { &delayStage, &reverbStage, &distortionStage, &outputStage })
        synthesiser.addXModdedProcessor (stage);

    sequencer.setSampleRate (rate);
    delayStage.setSampleRate (rate);
    reverbStage.setSampleRate (rate);
    distortionStage.prepare (sampleRate); // emphasis, tone and the four-times oversampling
    outputStage.setSampleRate (rate);

    for (auto& scratchBuffer : scratchBank)
        scratchBuffer.fill (0.0f);

    stagesQuiet = false;
    effectsQuiet = false;
    prepared = true;
}

void VellixAudioProcessor::updateParameters (int)
{
    // The synthesiser drains its own queues for every span it renders; a drain here as well
    // would advance its modulators twice per block.
}

void VellixAudioProcessor::runDeferredTempoUpdate()
{
    if (DeferredTempoUpdate)
        DeferredTempoUpdate();
}

void VellixAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const vellix::ScopedFlushToZero noDenormals;
    const zandrel::ScopedAudioThread audioThread;

    const auto numSamples = buffer.getNumSamples();

    // Nothing is wired to the host's rate before the first prepareToPlay.
    if (! prepared.load())
    {
        buffer.clear();
        midi.clear();
        return;
    }

    // Each request below raises the work mark after it is stored, as queued parameters do:
    // an idle block looks at the mark alone. Plain loads first: the locked exchanges only
    // where something was stored.
    if (takeSignalledWork())
    {
        if (deferredTempoUpdatePending.load (std::memory_order_acquire) && deferredTempoUpdatePending.exchange (false))
            runDeferredTempoUpdate();

        if (pitchBendPending.load (std::memory_order_acquire) && pitchBendPending.exchange (false))
            applyPitchBendToVoices (pitchBendValue.getValue());

        if (settlePending.load (std::memory_order_acquire) && settlePending.exchange (false))
            settleAllParameters();

        processParameterChangeQueue (numSamples);

        // What changed here may reach the stages without their marks.
        stagesQuiet = false;
    }

    // Without a play head (a host that gives none) there is no position to follow.
    if (auto* playHead = getPlayHead())
        followHostPosition (*playHead, numSamples);

    // Most blocks bring no event and no pressed key: then routing has nothing to do.
    if (! midi.data.isEmpty() || keyboardBridge.hasPressedNotes() || auditionBridge.hasPressedNotes())
    {
        routeMidi (midi);
        stagesQuiet = false; // a block with events asks every stage
    }

    const auto askStages = askStagesForWork();

    if (askStages)
        sequencer.updateParameters (numSamples);

    // The output is cleared before the voices add to it, or written over by them.
    renderVoicesAndClockSequencer (buffer, midi, numSamples, askStages);

    // Found switched off and settled by the last block, and no mark since: skipped unasked.
    effectsQuiet = (! askStages && effectsQuiet) || processEffects (buffer, numSamples);
    outputStage.applyGain (buffer, numSamples, askStages);

    if (askStages)
        stagesQuiet = stagesRestQuietly();

    if (! midi.data.isEmpty())
        midi.clear();
}

inline void VellixAudioProcessor::followHostPosition (juce::AudioPlayHead& playHead, int numSamples)
{
    const auto position = playHead.getPosition();

    if (! position.hasValue())
        return;

    auto bpm = TimeUnit::defaultTempo;

    if (const auto hostTempo = position->getBpm())
        if (const auto usable = TimeUnit::usableTempo (*hostTempo); usable > 0.0)
            bpm = usable;

    if (bpm != pendingTempo.load())
    {
        stagesQuiet = false;
        pendingTempo = bpm;
        runDeferredTempoUpdate();

        // The sequencer's steps follow in this same block, as the time units do.
        sequencer.setHostTempo (bpm);

        // Audio thread -> message thread: the tree and its listeners hear the tempo there.
        hostTempoForTree = bpm;
        hostTempoChanged = true;
        hostTempoWriter.requestDelivery();
    }

    auto hasSongPosition = false;

    if (const auto quarterNotes = position->getPpqPosition())
    {
        if (std::isfinite (*quarterNotes))
        {
            lastPositionInQuarterNotes = *quarterNotes;
            hasSongPosition = true;
        }
    }

    const auto playing = position->getIsPlaying();

    if (playing != wasPlaying)
    {
        stagesQuiet = false;
        wasPlaying = playing;

        if (! playing)
            transportStopped();
    }

    if (! wasPlaying)
    {
        samplePosition = 0;
        return;
    }

    // A loop is only what the host says is one: its loop flag with its loop points.
    SongStepClock::Loop hostLoop;

    if (position->getIsLooping())
        if (const auto points = position->getLoopPoints())
            hostLoop = { points->ppqStart, points->ppqEnd };

    if (sequencerStarted)
    {
        // Where the host says the song is, with every block, also when it is where the last
        // block's was (a position standing still, a loop one block long): the sequencer tells
        // playback from a move, and a held song from a loop, by it.
        if (hasSongPosition)
            sequencer.setSongPosition (lastPositionInQuarterNotes, hostLoop);

        return;
    }

    // A count-in or pre-roll before the song's beat 0 starts nothing, up to the block that
    // reaches beat 0: the sequencer takes the start with that block's first song position, so
    // that the step on beat 0 sounds on its sample inside it.
    const auto samplesToBeatZero = -lastPositionInQuarterNotes * getSampleRate() * 60.0 / bpm;

    if (samplesToBeatZero >= (double) numSamples)
    {
        samplePosition = 0;
        return;
    }

    // The count is the host's at the start and then runs on by the samples rendered: the
    // song position alone says where the song is, so the sequencer can tell a jump by it.
    sequencerStarted = true;
    samplePosition = juce::jmax ((juce::int64) 0, (juce::int64) position->getTimeInSamples().orFallback (0));
    sequencer.setSongPosition (lastPositionInQuarterNotes, hostLoop);
    sequencer.setIsTransportPlaying (true);
}

void VellixAudioProcessor::transportStopped()
{
    sequencerStarted = false;
    sequencer.setIsTransportPlaying (false);

    if (tailOffOnTransportStop.load())
    {
        // Notes release with their own release times; effect tails ring out.
        synthesiser.releaseAllVoices();
        return;
    }

    // Every voice ends on the spot. Released instead, its release would sound into the delay
    // and reverb cleared below and come back as echoes; left sounding with its key tracking
    // emptied, a later key release could no longer find the note and it would hang.
    for (auto* voice : voices)
        voice->voice.stopAtOnce();

    reverbStage.hardReset();
    delayStage.hardReset();
    sequencer.resetSequencer();
}

void VellixAudioProcessor::routeMidi (const juce::MidiBuffer& midi)
{
    // The keys pressed on the on-screen keyboard join the block at its first sample, and the
    // block's own notes are shown on it.
    numPressedNotes = keyboardBridge.takePressedNotes (pressedNotes.data(), maxPressedNotesPerBlock);

    // Most blocks bring no event: then nothing below but the audition keys has anything to do.
    if (midi.data.isEmpty())
    {
        numPressedNotes += auditionBridge.takePressedNotes (pressedNotes.data() + numPressedNotes, maxPressedNotesPerBlock - numPressedNotes);
        return;
    }

    for (const auto event : midi)
    {
        keyboardBridge.showReceived (event);

        if (event.numBytes < 3)
            continue;

        const auto* data = event.data;
        const auto status = data[0] & 0xf0;

        // The pitch wheel is followed also while controllers are being learnt.
        if (status == 0xe0)
        {
            pitchBendValue.setValue ((data[2] & 0x7f) * 128 + (data[1] & 0x7f));
        }
        else if (status == 0xb0 && ! midiCCManager.isLearning.load())
        {
            const auto controller = data[1] & 0x7f;
            const auto value = data[2] & 0x7f;

            if (controller == 64)
                keyboardHoldValue.setValue (value >= 64 ? 1 : 0);
            else if (controller == 1)
                modWheelValue.setValue ((int) ((float) value * midiCCManager.modWheelFactor.load()));
        }
    }

    midiCCManager.processMidiBuffer (midi);

    for (const auto event : midi)
        auditionBridge.showReceived (event);

    numPressedNotes += auditionBridge.takePressedNotes (pressedNotes.data() + numPressedNotes, maxPressedNotesPerBlock - numPressedNotes);

    // Only the number crosses to the message thread, which looks the slot up.
    for (const auto event : midi)
        if (event.numBytes >= 2 && (event.data[0] & 0xf0) == 0xc0)
            patchManager.programChangeReceiver.handleProgramChange (event.data[1] & 0x7f);
}

void VellixAudioProcessor::applyPitchBendToVoices (int position)
{
    for (auto* voice : voices)
        voice->pitchWheelMoved (position);
}

void VellixAudioProcessor::settleAllParameters()
{
    settleParameters();
    synthesiser.settleStageParameters();

    for (auto* voice : voices)
        voice->voice.settleParameters();
}

inline bool VellixAudioProcessor::askStagesForWork() noexcept
{
    // Lowered before any of them is asked: a mark raised from here on is seen by the next block.
    const auto marked = stageWork.load (std::memory_order_acquire) && stageWork.exchange (false, std::memory_order_acq_rel);
    return marked || ! stagesQuiet;
}

bool VellixAudioProcessor::stagesRestQuietly() noexcept
{
    // A mark raised later is seen by the next block's look at stageWork; what is asked here is
    // the state that only an asked stage changes. Without events and with no step to play, a
    // block renders in one span, with nothing that could give the synthesiser work between.
    return outputStage.restsQuietly() && synthesiser.restsQuietly() && sequencer.restsQuietly()
        && sequencer.getSeqArpMode() == Kortan_Sequence::modeOff;
}

inline void VellixAudioProcessor::renderVoicesAndClockSequencer (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int numSamples, bool askStages)
{
    synthesiser.beginBlock (buffer, askStages);

    // A buffer marked clear holds silence already.
    const auto uncleared = ! buffer.hasBeenCleared();

    // The common block: no event, no pressed key and no step to play. One clock takes a
    // waiting play-mode change; an off sequencer counts no time.
    if (sequencer.getSeqArpMode() == Kortan_Sequence::modeOff && numPressedNotes == 0 && midi.data.isEmpty())
    {
        sequencer.clockSample (samplePosition);

        if (wasPlaying)
            samplePosition += numSamples;

        // Rendered in one span, the voices can write over what the host left (nothing renders
        // before endBlock): two channels of their own, none of them an input.
        const auto overwrite = uncleared && canOverwriteOutput (buffer);

        if (uncleared && ! overwrite)
            vellix::clearChannels (buffer, getTotalNumInputChannels(), 0, numSamples);

        synthesiser.endBlock (numSamples, overwrite);
        return;
    }

    if (uncleared)
        vellix::clearChannels (buffer, getTotalNumInputChannels(), 0, numSamples);

    renderAroundEventsAndSteps (midi, numSamples);
}

inline bool VellixAudioProcessor::canOverwriteOutput (const juce::AudioBuffer<float>& buffer) const noexcept
{
    return buffer.getNumChannels() == 2 && getTotalNumInputChannels() == 0
        && buffer.getArrayOfReadPointers()[0] != buffer.getArrayOfReadPointers()[1];
}

void VellixAudioProcessor::renderAroundEventsAndSteps (const juce::MidiBuffer& midi, int numSamples)
{
    auto event = midi.cbegin();
    const auto end = midi.cend();

    const auto dispatchPressedNotes = [this]
    {
        for (int i = 0; i < numPressedNotes; ++i)
            synthesiser.dispatchMidiEvent (pressedNotes[(size_t) i].asMetadata (0));

        numPressedNotes = 0;
    };

    if (sequencer.getSeqArpMode() == Kortan_Sequence::modeOff)
    {
        // No step can sound: the events' own samples are the only places to stop at. One
        // clock takes a waiting play-mode change; an off sequencer counts no time.
        sequencer.clockSample (samplePosition);

        if (wasPlaying)
            samplePosition += numSamples;

        auto pressedNotesSent = false;

        for (; event != end && (*event).samplePosition < numSamples; ++event)
        {
            const auto position = juce::jmax (0, (*event).samplePosition);

            // Pressed keys follow the host's events of the first sample.
            if (position > 0 && ! pressedNotesSent)
            {
                synthesiser.setEventPosition (0);
                dispatchPressedNotes();
                pressedNotesSent = true;
            }

            synthesiser.setEventPosition (position);
            synthesiser.dispatchMidiEvent (*event);
        }

        if (! pressedNotesSent)
        {
            synthesiser.setEventPosition (0);
            dispatchPressedNotes();
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            synthesiser.setEventPosition (i);

            for (; event != end && (*event).samplePosition <= i; ++event)
                synthesiser.dispatchMidiEvent (*event);

            // Pressed keys follow the host's events of the first sample.
            if (i == 0)
                dispatchPressedNotes();

            clockSequencerSample();
        }
    }

    synthesiser.endBlock (numSamples);

    // An empty block still takes its keys; events stamped past the block's end act after it.
    dispatchPressedNotes();

    for (; event != end; ++event)
        synthesiser.dispatchMidiEvent (*event);
}

void VellixAudioProcessor::clockSequencerSample()
{
    const auto hostSamplePosition = samplePosition;

    if (wasPlaying)
        ++samplePosition;

    sequencer.clockSample (hostSamplePosition);
}

inline bool VellixAudioProcessor::effectsPassSilence (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // Cheapest answers first. Sounding input is loud at its first sample nearly always; quiet
    // input under a ringing tail is common, and the stages answer that before a scan would.
    const auto scanInput = ! buffer.hasBeenCleared() && numSamples > 0;

    if (scanInput)
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            if (! (std::abs (buffer.getReadPointer (channel)[0]) < DelayCore::silenceThreshold))
                return false;

    if (! (delayStage.isAtRest() && reverbStage.isAtRest() && distortionStage.isAtRest()))
        return false;

    if (scanInput)
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            if (! vellix::isQuiet (buffer.getReadPointer (channel), numSamples, DelayCore::silenceThreshold))
                return false;

    return true;
}

inline bool VellixAudioProcessor::processEffects (juce::AudioBuffer<float>& buffer, int numSamples)
{
    // The stages' answers below may take their work marks: a stage that says it must run
    // then runs this block.
    if (numSamples <= 0)
        return false;

    // A stage switched off with nothing waiting would leave the signal and itself as they are:
    // it is skipped for the whole block, and with all three nothing else is needed.
    const auto distortionRuns = ! distortionStage.isSwitchedOffAndSettled();
    const auto delayRuns = ! delayStage.isSwitchedOffAndSettled();
    const auto reverbRuns = ! reverbStage.isSwitchedOffAndSettled();

    if (! (distortionRuns || delayRuns || reverbRuns))
        return true;

    runEffects (buffer, numSamples, distortionRuns, delayRuns, reverbRuns);
    return false;
}

inline void VellixAudioProcessor::runEffects (juce::AudioBuffer<float>& buffer, int numSamples, bool distortionRuns, bool delayRuns, bool reverbRuns)
{
    // Silence through effects at rest comes out unchanged whatever the sub-block length: one
    // pass spends their per-sub-block costs once for the whole block.
    const auto size = effectsPassSilence (buffer, numSamples) ? numSamples : getEffectSubBlockSize();

    for (int start = 0; start < numSamples; start += size)
    {
        const auto length = juce::jmin (size, numSamples - start);

        if (distortionRuns)
            distortionStage.processSubBlock (buffer, start, length);

        if (delayRuns)
            delayStage.processSubBlock (buffer, start, length);

        if (reverbRuns)
            reverbStage.processSubBlock (buffer, start, length);
    }
}

void VellixAudioProcessor::handleSequencerNoteOn (int midiChannel, int midiNoteNumber, int velocity)
{
    synthesiser.handleSequencerNoteOn (midiChannel, midiNoteNumber, velocity);
}

//==============================================================================
void VellixAudioProcessor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    const auto value = tree[property];

    if (tree.isValid() && tree.hasType (SN::UserStateNode))
    {
        if (property == SN::SubBlockProcessingSize)
            setSubBlockSize (value);
        else if (property == SN::TailOffOnTransportStop)
            tailOffOnTransportStop = (bool) value;

        return;
    }

    publishProcessorState();

    if (property == SN::GlobalTempo)
    {
        const auto bpm = TimeUnit::usableTempo ((double) value);

        if (bpm == 0.0)
            return;

        // Message (or host) thread -> audio thread: the time units take it at the next block.
        // A tempo the audio thread has already taken over is not pushed again.
        if (pendingTempo.exchange (bpm) != bpm)
        {
            deferredTempoUpdatePending = true;
            signalParameterWork();
        }

        return;
    }

    if (property == SN::CurrentReverbPreset)
    {
        // Every notification applies the preset, an unchanged choice too: the reverb panel
        // sends one when the preset chosen is the one stored. Undo and redo bring the
        // parameters back from their own records in the same step; applying the preset they
        // land on would overwrite those.
        if (! undoManager.isPerformingUndoRedo())
            applyReverbPreset ((int) value);

        return;
    }

    applyLock (property, (bool) value);
}

void VellixAudioProcessor::valueTreeRedirected (juce::ValueTree& tree)
{
    if (! tree.isValid() || ! tree.hasType (SN::ProcessorStateNode))
        return;

    publishProcessorState();

    for (const auto* property : { &SN::GlobalTempo, &SN::ReverbLock, &SN::DelayLock, &SN::DistortionLock,
                                  &SN::BendRangeLock, &SN::NoteLock, &SN::VelocityLock, &SN::SequencerLock })
        valueTreePropertyChanged (tree, *property);
}

void VellixAudioProcessor::applyLock (const juce::Identifier& lockProperty, bool locked)
{
    juce::StringArray ids;

    if (! getLockGroup (lockProperty, ids))
        return;

    for (const auto& id : ids)
        if (auto* flags = zandrel::ProcessorParameterBase::from (parameterTree.getParameter (id)))
            flags->locked = locked;
}

void VellixAudioProcessor::applyReverbPreset (int index)
{
    // Any index but 0..4 names no preset (-1 is "none").
    const auto preset = reverbStage.getPreset (index);

    for (const auto& entry : preset)
    {
        auto* parameter = parameterTree.getParameter (entry[PatchFile::idID].toString());

        // A locked parameter keeps its value, and its listeners are told nothing.
        if (parameter == nullptr || zandrel::ProcessorParameterBase::isLocked (parameter))
            continue;

        const auto plain = PatchFile::readParameterValue (entry[PatchFile::valueID]);

        if (! plain)
            continue;

        const auto normalised = parameter->convertTo0to1 (*plain);
        parameter->setValue (normalised);
        parameter->sendValueChangedMessageToListeners (normalised);
    }
}

void VellixAudioProcessor::setSubBlockSize (const juce::var& storedIndex)
{
    // Indices 0..5 give 8..256 samples; anything else read from a file gives 32.
    const auto size = StateTrees::getSubBlockSize (storedIndex);
    subBlockSize = size;

    for (auto* voice : voices)
        voice->voice.subBlockSize = size;
}

void VellixAudioProcessor::writeHostTempoToTree()
{
    if (! hostTempoChanged.exchange (false))
        return;

    processorData.setProperty (SN::GlobalTempo, hostTempoForTree.load(), nullptr);
}

//==============================================================================
juce::ValueTree VellixAudioProcessor::createPropertiesTree()
{
    // Taking the browser's state brings its folder list up to date, which is no change of a
    // setting of its own.
    const SettingsChangeWatch::Ignore building (settingsChangeWatch);
    const auto& browserState = patchManager.getPerUserState();
    return PluginPropertiesFile::createPropertiesTree (*userState,
                                                       browserState != nullptr ? *browserState : juce::ValueTree(),
                                                       midiCCManager.getState());
}

void VellixAudioProcessor::watchSettings (bool watched)
{
    const SettingsChangeWatch::Ignore taking (settingsChangeWatch);
    const auto& browserState = patchManager.getPerUserState();

    for (auto* tree : { userState.get(), browserState.get(), &midiCCManager.getState() })
    {
        if (tree == nullptr)
            continue;

        if (watched)
            settingsChangeWatch.watch (*tree);
        else
            settingsChangeWatch.stopWatching (*tree);
    }

    if (! watched)
        settingsChangeWatch.cancel();
}

void VellixAudioProcessor::writePropertiesToFile()
{
    settingsChangeWatch.cancel();
    storeSettings (false);
}

void VellixAudioProcessor::storeSettings (bool onlyIfChanged)
{
    if (userState == nullptr)
        return;

    // A failed write leaves the previous file in place: the settings changed since are lost
    // at the next start unless a later write takes them, so the user is told. Nothing to
    // write means the file holds them.
    juce::String whyNot;
    const auto tree = createPropertiesTree();
    const auto result = onlyIfChanged ? propertiesFile.writeIfChanged (tree, &whyNot) : propertiesFile.write (tree, &whyNot);

    const auto failed = result == PluginPropertiesFile::WriteResult::failed;
    settingsNotStored.writeEnded (! failed, whyNot);

    if (failed && onSettingsNotStored != nullptr)
        onSettingsNotStored();
}

void VellixAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree processorState;

    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        applyHandedOverState();
        writePropertiesToFile();
        processorState = processorData;
    }
    else
    {
        // Host thread -> message thread: the per-user trees are the message thread's; the
        // file is written there, at its next turn.
        propertiesWritePending = true;
        handedOverStateCall.request();
        processorState = readProcessorState();
    }

    const auto state = SessionState::createState (patchManager.copyCurrentMetadata(),
                                                  patchManager.getParameterDataFromTreeState(),
                                                  processorState);
    destData = SessionState::writeBlock (state);
}

void VellixAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto state = SessionState::readBlock (data, sizeInBytes);

    if (! state.isValid())
        return;

    {
        // From here on the session's patch plays, not the one the start-up chose.
        const juce::ScopedLock sl (startUpNoticeLock);
        startUpFallback.replacedBySession = true;
    }

    const auto onMessageThread = juce::MessageManager::existsAndIsLockedByCurrentThread();

    // On a host thread the bridge's ticks wait until the restore has returned: a tick tells the
    // host's controller of values the audio thread wrote, and the host is inside its own
    // restore now.
    std::optional<juce::ScopedLock> noTicksMeanwhile;

    if (! onMessageThread)
        noTicksMeanwhile.emplace (bridge.getHostCallLock());

    // A restore handed over earlier comes first, so that this one ends current.
    if (onMessageThread)
        applyHandedOverState();

    // The parameters, Record included, and the current patch's metadata; locked parameters
    // stay. From a host thread the parameters change at once and the patch follows.
    patchManager.restoreSession (state);

    // The restored values hold from the next block on, as they did where the session was
    // saved: gliding there from the previous ones would sound the first notes differently.
    settlePending = true;
    signalParameterWork();

    const auto storedProcessorState = SessionState::findChildIgnoringCase (state, SN::ProcessorStateNode);

    // Only known keys with usable values: they reach the engine and the editor's controls,
    // and go back into the next saved session. No reverb preset is applied.
    const auto incoming = storedProcessorState.isValid() ? SessionState::readProcessorState (storedProcessorState)
                                                         : juce::ValueTree();

    // A restored session starts with no undo history: an undo would take back the restore
    // itself, or lead to patches of a session that is gone.
    if (onMessageThread)
    {
        if (incoming.isValid())
        {
            processorData.copyPropertiesAndChildrenFrom (incoming, nullptr);
            publishProcessorState();
        }

        clearUndoHistory();
        return;
    }

    // Host thread -> message thread: the tree and its listeners are the message thread's.
    // What the audio thread reads from it holds from the next block on, as the parameters do.
    if (incoming.isValid())
    {
        sequencer.takeRestoredValues (incoming);

        const juce::ScopedLock sl (processorStateLock);
        handedOverProcessorState = incoming;
    }

    undoHistoryClearPending = true;
    handedOverStateCall.request();
}

void VellixAudioProcessor::applyHandedOverState()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    patchManager.applyHandedOverPatch();

    juce::ValueTree incoming;

    {
        const juce::ScopedLock sl (processorStateLock);
        incoming = handedOverProcessorState;
    }

    if (incoming.isValid())
    {
        processorData.copyPropertiesAndChildrenFrom (incoming, nullptr);
        publishProcessorState();

        // A newer one handed over meanwhile stays for the next turn.
        const juce::ScopedLock sl (processorStateLock);

        if (handedOverProcessorState == incoming)
            handedOverProcessorState = {};
    }

    if (undoHistoryClearPending.exchange (false))
        clearUndoHistory();

    if (propertiesWritePending.exchange (false))
        writePropertiesToFile();
}

void VellixAudioProcessor::clearUndoHistory()
{
    [[maybe_unused]] const auto flushed = parameterTree.copyState();
    undoManager.clearUndoHistory();
}

void VellixAudioProcessor::publishProcessorState()
{
    auto published = processorData.createCopy();
    const juce::ScopedLock sl (processorStateLock);
    publishedProcessorState = std::move (published);
}

juce::ValueTree VellixAudioProcessor::readProcessorState() const
{
    const juce::ScopedLock sl (processorStateLock);
    return handedOverProcessorState.isValid() ? handedOverProcessorState : publishedProcessorState;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VellixAudioProcessor();
}
