#pragma once

#include "engine/Kortan_Sequencer.h"
#include "engine/Synthesiser.h"
#include "engine/SynthVoice.h"
#include "engine/Tuning.h"
#include "engine/ZD_DelayStage.h"
#include "engine/ZD_DistortionStage.h"
#include "engine/ZD_MIDIMaker.h"
#include "engine/ZD_OutputAmpStage.h"
#include "engine/ZD_ReverbStage.h"
#include "parameters/MessageThreadBridge.h"
#include "parameters/ProcessorParameterBase.h"
#include "parameters/StaticParameter.h"
#include "parameters/TimeUnit.h"
#include "parameters/Value.h"
#include "parameters/Vellix_AudioProcessorBase.h"
#include "parameters/VoiceBufferBank.h"
#include "parameters/XModClipboard.h"
#include "parameters/XModProcessorParameterGenerator.h"
#include "patchlibrary/FailedStoreNotice.h"
#include "patchlibrary/Kortan_PatchManager.h"
#include "plugin/KeyboardStateBridge.h"
#include "plugin/MessageThreadTeardown.h"
#include "plugin/MidiCCManager.h"
#include "plugin/PluginPropertiesFile.h"
#include "plugin/SettingsChangeWatch.h"
#include "plugin/UnisonModeCoupling.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

/** The host-facing object of the plug-in: answers the host's identity questions, owns the
    parameter tree, the state trees, the controller mappings, the shared values and the
    engine, renders blocks, and saves and restores the session state.

    Threads: the message thread owns every value tree (tree reactions, the controller targets,
    the patch manager); prepareToPlay and processBlock run on the host's audio thread. Hosts
    construct the processor and make their state and program calls on threads of their own:
    there the parameters change at once, for the next block, and the trees and the current
    patch are handed to the message thread, which applies them at its next turn; a state saved
    before then already holds them. The audio thread never reads or writes a value tree: the
    host tempo and the per-user settings it needs cross over as atomics. A thread holding the
    message manager's lock counts as the message thread: JUCE's Linux VST3 wrapper builds the
    editor in createView on the host's thread under that lock. An instance deleted on a host
    thread waits for its message-thread work to finish first.
*/
class VellixAudioProcessor : private MessageThreadTeardown,
                             public juce::AudioProcessor,
                             public Vellix_AudioProcessorBase,
                             public juce::ValueTree::Listener
{
public:
    VellixAudioProcessor();
    ~VellixAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    /** How the interface makes the editor. The interface's library registers it when it is
        linked in; without it the processor has no editor. */
    using EditorFactory = juce::AudioProcessorEditor* (*) (VellixAudioProcessor&);
    static void setEditorFactory (EditorFactory factory) noexcept;

    /** What the interface keeps for later editors once an instance has made one (its decoded
        pictures), shared by the instances; the interface's library registers it with the
        editor factory. */
    using InterfaceResourcesFactory = std::shared_ptr<void> (*)();
    static void setInterfaceResourcesFactory (InterfaceResourcesFactory factory) noexcept;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The synthesiser's parameter changes are taken while it renders: nothing to do here. */
    void updateParameters (int numSamples) override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    //==============================================================================
    /** The host parameters; the time units must exist when it is called. */
    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** The 15 parameters of one delay time. */
    zandrel::XModProcessorParameterGenerator::ParameterList getDelayTimeParameter (const juce::String& identifier,
                                                                                   const juce::String& name);

    /** Writes the per-user properties file (settings, controller mappings); a failure is kept
        for the editor to tell (see takeSettingsNotStoredNotice). Message thread. */
    void writePropertiesToFile();

    /** `props` as this instance would store it now. */
    juce::ValueTree createPropertiesTree();

    /** Message thread: applies what host threads handed over (a restored session's trees and
        patch, the end of a construction or of a restore, a properties write). Runs by itself
        at the message thread's next turn; called first by what must see the newest state. */
    void applyHandedOverState();

    /** Starts a step note the way a MIDI note-on does. Audio thread, inside a block. */
    void handleSequencerNoteOn (int midiChannel, int midiNoteNumber, int velocity);

    //==============================================================================
    // For the editor, the browser and the tests. Message thread unless said otherwise.
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameterTree; }
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }
    juce::ValueTree& getProcessorState() noexcept { return processorData; }
    juce::ValueTree& getUserState() noexcept { return *userState; }
    std::shared_ptr<juce::ValueTree> getSharedUserState() const noexcept { return userState; }
    juce::MidiKeyboardState& getKeyboardState() noexcept { return keyboardState; }
    zandrel::MidiCCManager& getMidiCCManager() noexcept { return midiCCManager; }
    zandrel::Value<int>& getPitchBendValue() noexcept { return pitchBendValue; }
    zandrel::Value<int>& getModWheelValue() noexcept { return modWheelValue; }
    zandrel::Value<int>& getKeyboardHoldValue() noexcept { return keyboardHoldValue; }
    XModClipboard& getClipboard() noexcept { return clipboard; }
    Kortan_Sequencer& getSequencer() noexcept { return sequencer; }
    Synthesiser& getSynthesiser() noexcept { return synthesiser; }
    ZD_MIDIMaker& getMidiMaker() noexcept { return midiMaker; }
    ZD_ReverbStage& getReverbStage() noexcept { return reverbStage; }
    ZD_DelayStage& getDelayStage() noexcept { return delayStage; }
    ZD_DistortionStage& getDistortionStage() noexcept { return distortionStage; }
    ZD_OutputAmpStage& getOutputStage() noexcept { return outputStage; }

    Kortan_PatchManager& getPatchManager() noexcept { return patchManager; }

    enum class TimeUnitIndex
    {
        performance,
        lfo,
        crossModulation,
        delay
    };

    zandrel::ohm::mppi::TimeUnit& getTimeUnit (TimeUnitIndex index) noexcept;

    /** The effects' sub-block length in samples. Any thread. */
    int getEffectSubBlockSize() const noexcept;

    /** The longest effect sub-block: the distortion's drive table holds no more. */
    static constexpr int maxEffectSubBlockSize = 64;

    static inline const juce::String startUpPatchName { "Roduzaraded Ived" };

    /** The factory patch loaded at start-up when the start-up patch cannot be. */
    static inline const juce::String fallbackStartUpPatchName { "Init" };

    /** The name of the one program while no patch with a name is current. */
    static inline const juce::String noPatchProgramName { "Init" };

    /** What the start-up could not use and what plays instead, for the first editor to show,
        with where the copy of a library file that had to be rebuilt is kept and which patch
        folders the library holds only in part; empty when the start-up patch loaded from a
        usable and complete library. Once a session or another patch has
        replaced the one the start-up played, it names only what could not be used. Any
        thread; the notice is given only once. */
    juce::String takeStartUpNotice();

    /** True the first time it is asked after a write of the settings file failed (a full disk,
        a folder that cannot be written), then false until a write succeeds and a later one
        fails: the settings the user changed since are not stored, and the user is told once.
        Any thread. */
    bool takeSettingsNotStoredNotice() { return settingsNotStored.take(); }

    /** Why the last write of the settings file failed, in the system's words; empty while the
        last write succeeded or when what failed gave no reason. Message thread. */
    const juce::String& getSettingsNotStoredReason() const noexcept { return settingsNotStored.getReason(); }

    const juce::File& getPropertiesFile() const noexcept { return propertiesFile.getFile(); }

    /** Called on the message thread when a write of the settings file failed while the instance
        is open, for the editor showing to tell the user; an editor opened later asks as it
        opens (see takeSettingsNotStoredNotice). */
    std::function<void()> onSettingsNotStored;

private:
    /** Loads the start-up patch; when it cannot be loaded the Init patch, from its file or
        else compiled in, and keeps a notice of what could not be used. */
    void selectStartUpSound();

    /** What the start-up could not use and played instead, until the first editor asks. */
    struct StartUpFallback
    {
        juce::StringArray unusable;
        juce::String playing;
        bool builtIn = false;
        juce::ValueTree metadata; // the played patch's, to tell whether it still plays
        bool replacedBySession = false;
    };

    void keepStartUpFallback (const juce::StringArray& unusable, const juce::String& playing, bool builtIn);

    /** Writes the per-user properties file, recording how the write ended for the editor to
        tell; with `onlyIfChanged`, nothing when this instance's settings are what it last
        read or wrote. Message thread. */
    void storeSettings (bool onlyIfChanged);

    /** The per-user trees whose changes are stored soon after (see settingsChangeWatch). */
    void watchSettings (bool watched);

    juce::CriticalSection startUpNoticeLock;
    StartUpFallback startUpFallback;
    bool rebuiltLibraryTold = false;
    bool indexedInPartTold = false;

    /** Runs a function on the message thread soon after any thread asks. */
    struct MessageThreadCall final : private juce::AsyncUpdater
    {
        explicit MessageThreadCall (std::function<void()> f)
            : function (std::move (f))
        {
        }

        ~MessageThreadCall() override { cancelPendingUpdate(); }

        void request() { triggerAsyncUpdate(); }
        void cancel() { cancelPendingUpdate(); }

    private:
        void handleAsyncUpdate() override { function(); }
        const std::function<void()> function;
    };

    /** Message thread: the parameter tree's pending changes are flushed into its tree (which
        records them in the undo manager), then the undo history is cleared. */
    void clearUndoHistory();

    /** Message thread: a copy of processor_data for host threads, after every change. */
    void publishProcessorState();

    /** Any thread: processor_data as a host should see it: a restored one not yet applied,
        else the last published copy. */
    juce::ValueTree readProcessorState() const;

    void addVoicesAndSound();
    void connectToBridge();
    void initialiseProcessorParameters();
    void installHandlers();

    /** Pushes the pending tempo into the four time units. Audio thread. */
    void runDeferredTempoUpdate();

    void applyPitchBendToVoices (int position);

    /** Every parameter of the processor, its stages and its voices takes its newest value now,
        without a ramp. Audio thread. */
    void settleAllParameters();
    void routeMidi (const juce::MidiBuffer& midi);
    void followHostPosition (juce::AudioPlayHead& playHead, int numSamples);
    void transportStopped();

    /** The voices render the block in spans that end where a MIDI event or a step note
        acts, so each sounds from its own sample; the sequencer is clocked once per sample. */
    void renderVoicesAndClockSequencer (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int numSamples, bool askStages);
    void renderAroundEventsAndSteps (const juce::MidiBuffer& midi, int numSamples);
    bool canOverwriteOutput (const juce::AudioBuffer<float>& buffer) const noexcept;
    void clockSequencerSample();
    /** Whether the stages were asked for work this block: not when a block that found nothing
        for them was followed by no mark of theirs. */
    bool askStagesForWork() noexcept;
    bool stagesRestQuietly() noexcept;

    /** Whether every effect was found switched off and settled, and so skipped. */
    bool processEffects (juce::AudioBuffer<float>& buffer, int numSamples);
    void runEffects (juce::AudioBuffer<float>& buffer, int numSamples, bool distortionRuns, bool delayRuns, bool reverbRuns);
    bool effectsPassSilence (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    void applyLock (const juce::Identifier& lockProperty, bool locked);
    void applyReverbPreset (int index);
    void setSubBlockSize (const juce::var& storedIndex);

    /** Message thread: a host tempo the audio thread has taken over goes into the tree. */
    void writeHostTempoToTree();

    //==============================================================================
    // The interface's pictures, kept from the instance's first editor on, so that a later one
    // finds them decoded; let go first when the instance goes.
    std::shared_ptr<void> interfaceResources;

    // Audio thread (and host threads) -> message thread: every crossing of this instance,
    // collected by one timer. First, so that it outlives every client.
    zandrel::MessageThreadBridge bridge;

    zandrel::ohm::mppi::TimeUnit performanceTimeUnit, lfoTimeUnit, xmodTimeUnit, delayTimeUnit;
    juce::MidiKeyboardState keyboardState;
    juce::UndoManager undoManager;
    juce::ValueTree processorData;
    juce::AudioProcessorValueTreeState parameterTree;
    UnisonModeCoupling unisonModeCoupling { parameterTree };
    PluginPropertiesFile propertiesFile;
    FailedStoreNotice settingsNotStored;
    const juce::ValueTree storedProperties { propertiesFile.read() }; // read once, at construction
    std::shared_ptr<juce::ValueTree> userState;
    zandrel::MidiCCManager midiCCManager;
    zandrel::Value<int> pitchBendValue { "Pitch Bend Value", 8192 };
    zandrel::Value<int> modWheelValue { "Mod Wheel Value", 0 };
    zandrel::Value<int> keyboardHoldValue { "Keyboard Hold Value", 0 };
    Kortan_PatchManager patchManager;

    // Raised after the own mark of the sequencer, the sequence, the synthesiser and the four
    // effect and output stages, and after the mod wheel moves; lowered by the audio thread
    // before it asks them for work. Before them: it outlives them.
    std::atomic<bool> stageWork { true };
    // Audio thread: the last block that asked left the sequencer, the synthesiser and the output
    // stage with nothing to do, the output gain steady; the last block found every effect
    // switched off and settled.
    bool stagesQuiet = false;
    bool effectsQuiet = false;

    Kortan_Sequencer sequencer;
    XModClipboard clipboard;
    Synthesiser synthesiser;
    std::array<SynthVoice*, ZD_Synthesiser_Base::maxVoices> voices {}; // owned by the synthesiser
    VoiceBufferBank scratchBank {};
    Tuning tuning;
    ZD_DelayStage delayStage;
    ZD_ReverbStage reverbStage;
    ZD_DistortionStage distortionStage;
    ZD_OutputAmpStage outputStage;
    ZD_MIDIMaker midiMaker;

    // The on-screen and the audition keyboards reach the audio thread without their locks.
    KeyboardStateBridge keyboardBridge { keyboardState };
    KeyboardStateBridge auditionBridge { patchManager.auditionKeyboardState };

    // Notes pressed on the keyboards, taken at the start of a block (audio thread).
    static constexpr int maxPressedNotesPerBlock = 128;

    // Written once while the program starts (static initialisation), read by any thread.
    static inline std::atomic<EditorFactory> editorFactory { nullptr };
    static inline std::atomic<InterfaceResourcesFactory> interfaceResourcesFactory { nullptr };
    std::array<KeyboardStateBridge::NoteEvent, (size_t) maxPressedNotesPerBlock> pressedNotes {};
    int numPressedNotes = 0;

    // Transport memory (audio thread).
    bool wasPlaying = false;
    bool sequencerStarted = false; // the sequencer heard the start (after any count-in)
    juce::int64 samplePosition = 0; // from the host's at the start, then one per rendered sample
    double lastPositionInQuarterNotes = 0.0;

    zandrel::StaticParameter ppcSync, lfoSync, xModSync, delaySync;

    // Tempi stay in double precision: a float's rounding of a tempo puts song steps a
    // sample late within minutes.
    std::atomic<double> pendingTempo { 120.0 };
    std::atomic<bool> deferredTempoUpdatePending { false };
    std::function<void()> DeferredTempoUpdate;

    std::atomic<int> subBlockSize { 64 };

    // Message thread -> audio thread.
    std::atomic<bool> tailOffOnTransportStop { true };
    std::atomic<bool> pitchBendPending { false };
    // Any thread restoring a session -> audio thread.
    std::atomic<bool> settlePending { false };
    std::atomic<bool> prepared { false };

    // Audio thread -> message thread: the audio thread posts nothing (posting can lock and
    // allocate), it raises the writer's flag on the bridge.
    std::atomic<double> hostTempoForTree { 120.0 };
    std::atomic<bool> hostTempoChanged { false };
    // A host asking for the session state on another thread must not touch the per-user
    // trees the message thread edits: the properties write is handed to the message thread.
    std::atomic<bool> propertiesWritePending { false };

    zandrel::MessageThreadBridge::Call hostTempoWriter { [this]
                                                         { writeHostTempoToTree(); } };

    // Host thread -> message thread: a restored processor_data waits here until the message
    // thread copies it into the live tree; the message thread publishes a copy of the live
    // tree after each change. Both are copies nobody changes; the lock guards the handles.
    juce::CriticalSection processorStateLock;
    juce::ValueTree handedOverProcessorState, publishedProcessorState;
    std::atomic<bool> undoHistoryClearPending { false };
    MessageThreadCall handedOverStateCall { [this]
                                            { applyHandedOverState(); } };

    // The per-user settings a user changes are stored a moment after, not only at a host's
    // save or at close: a Standalone writes only as it quits, too late to tell a failure.
    SettingsChangeWatch settingsChangeWatch { [this]
                                              { storeSettings (true); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellixAudioProcessor)
};
