#pragma once

#include "engine/MidiControllerReceiver.h"
#include "parameters/LockFreeQueue.h"
#include "parameters/MessageThreadBridge.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zandrel
{
class ProcessorParameterBase;

/** The MIDI controller mappings: which controller moves which control, and MIDI learn.

    The tree `MIDICC` holds `learn`, the focused target `param` and one `MAPPING` (`id`, `cc`)
    per mapped control; several controls may share a controller. It is edited on the message
    thread only (learning, removal, undo). The audio thread never reads it: after every change
    the message thread publishes an immutable table of the mappings through an atomic pointer,
    and frees replaced tables once the audio thread is no longer reading them.

    A mapped host parameter takes its value on the audio thread, where the engine hears it at
    once; the store's timer then tells the host and the parameter's other listeners. Controls that are not host
    parameters (registered targets) change value trees, so their changes are queued as small
    fixed-size actions and run on the message thread by the store's timer, which also drains
    the controllers captured while learning. Nothing on the audio-thread side allocates, locks
    or writes to a stream.
*/
class MidiCCManager : public juce::Timer,
                      public juce::ValueTree::Listener,
                      public MidiControllerReceiver
{
public:
    /** The parameter tree must outlive the store; its undo manager (may be null) records
        learning and removal. Message thread. */
    explicit MidiCCManager (juce::AudioProcessorValueTreeState& parameterTree);
    ~MidiCCManager() override;

    static inline const juce::Identifier treeType { "MIDICC" };
    static inline const juce::Identifier mappingType { "MAPPING" };

    //==============================================================================
    // Message thread

    /** Takes the `MIDICC` child of a properties file's root (which may be invalid). Without
        one, or when the root is invalid, the default state with `defaultFocus` focused is set.
        Stored mappings that could never apply (no id, a controller outside 0..127, a second
        mapping of the same id) are dropped; learning is always off afterwards. */
    void restoreFromProperties (const juce::ValueTree& propertiesRoot, const juce::String& defaultFocus);

    /** Called by the owner at the end of its constructor, on the constructing thread: the
        store's turns may come from now on. A host may construct on a thread of its own, and
        a turn reads what construction still writes. Without a bridge to connect to, the
        shared one is used. */
    void ownerConstructed();

    /** The store takes its turns at this bridge's ticks. Before ownerConstructed. */
    void connectTo (MessageThreadBridge& bridge);

    /** The mapping tree, for storing it and for the learn switch (`learn`), which the footer
        and the editor write through the tree. */
    juce::ValueTree& getState() noexcept { return midiCCTree; }

    /** Makes a control that is not a host parameter mappable. Targets are never removed; a
        second registration under the same name replaces the function. */
    void registerNonParameterTarget (const juce::String& name, std::function<void (float)> target);

    /** The control the next learnt controller maps to. No undo. */
    void setFocussedParam (const juce::String& id);

    /** Removes the mapping of one control as one undo step; nothing when it has none. */
    void removeMapping (const juce::String& id);

    /** Removes every mapping as one undo step. */
    virtual void removeAllMappings();

    /** The controller mapped to a control, or -1. */
    virtual int getCCNumberForParam (const juce::String& id) const;

    /** Learning off and `param` set to the given control, without undo. */
    virtual void setDefaultState (const juce::String& id);

    /** Maps the focused control to a controller as one undo step, replacing its previous
        controller. Nothing happens while no control is focused. */
    virtual void createMapping (int ccNumber);

    /** Runs every queued target action, oldest first. Called by the timer. */
    void runPendingActions();

    /** The store's turn: drains the controllers captured while learning into createMapping, in
        arrival order, runs the queued actions and tells the listeners of the parameters it
        moved. */
    void timerCallback() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    /** Forgets controllers captured but not yet taken; called when the processor prepares to
        play. Any thread. */
    void resetLearnCollector() noexcept;

    //==============================================================================
    // Audio thread

    /** While learning, captures every controller message of the block for the timer. The
        buffer is only read. */
    virtual void processMidiBuffer (const juce::MidiBuffer& buffer) noexcept;

    /** Applies a controller to every control mapped to it. On/off parameters switch at 64,
        others take value / 127; locked parameters are left alone. The channel is not used. */
    void handleControllerMessage (int midiChannel, int ccNumber, int value) noexcept override;

    // `isLearning` (from MidiControllerReceiver) mirrors `learn`.

    /** Factor block processing applies to the modulation wheel, from the per-user
        `modWheelSensitivity`. Written by the store only. */
    std::atomic<float> modWheelFactor { 1.0f };

    /** Most actions waiting at once; a further one is dropped. */
    static constexpr int actionQueueSize = 8192;

private:
    /** A host parameter, or else a registered target. */
    struct MappingEntry
    {
        juce::RangedAudioParameter* parameter = nullptr;
        const std::function<void (float)>* target = nullptr;
        ProcessorParameterBase* flags = nullptr; // the parameter's lock, when it has one
        bool isSwitch = false;
    };

    /** Immutable once published. Entries are grouped by controller number. */
    struct MappingTable
    {
        std::vector<MappingEntry> entries;
        std::array<int, 129> firstEntry {}; // entries of controller c: [firstEntry[c], firstEntry[c + 1])
    };

    /** One queued change of a registered target: fits the queue's slot, no heap. */
    struct TargetAction
    {
        const std::function<void (float)>* target = nullptr;
        float value = 0.0f;
    };

    struct LearnCapture
    {
        int ccNumber = 0;
        juce::uint32 session = 0;
    };

    juce::ValueTree findMapping (const juce::String& id) const;
    void rebuildMappingTable();
    void freeRetiredTables();
    void learnStateChanged();
    void drainLearnCaptures();
    void requestTurn() noexcept;
    bool turnsAllowed = false; // constructing thread, then the message thread

    juce::ValueTree midiCCTree { treeType };

    // Audio thread -> message thread: controllers captured while learning, tagged with the
    // learn session they belong to so that captures from an earlier session are dropped.
    LockFreeQueue<LearnCapture, 1024> learnCollector;
    std::atomic<juce::uint32> learnSession { 0 };

    juce::AudioProcessorValueTreeState& parameters;
    juce::UndoManager* const undoManager;

    // std::map never moves its elements, so actions and tables may point at the functions.
    std::map<juce::String, std::function<void (float)>> NonParameterCCTargets;
    juce::StringArray reportedUnknownIds;

    // Audio thread -> message thread: changes of registered targets.
    LockFreeQueue<TargetAction, actionQueueSize> ccActionQueue;

    // Message thread -> audio thread: the published table and the count of audio-thread
    // readers inside it, by which the message thread knows when a replaced table is free.
    std::unique_ptr<MappingTable> currentTable;
    std::vector<std::unique_ptr<MappingTable>> retiredTables;
    std::atomic<const MappingTable*> publishedTable { nullptr };
    std::atomic<int> tableReaders { 0 };

    // Audio thread -> message thread: the store's turn at the bridge's next tick. Last, so
    // that it leaves the bridge before anything it uses is destroyed.
    MessageThreadBridge::Call turn { [this]
                                     { timerCallback(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiCCManager)
};
} // namespace zandrel
