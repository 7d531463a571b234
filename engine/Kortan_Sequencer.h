#pragma once

#include "engine/Kortan_Sequence.h"
#include "engine/SequencerVoiceInterface.h"
#include "parameters/StaticParameter.h"

#include <array>
#include <atomic>
#include <bitset>
#include <functional>

/** The step sequencer and arpeggiator front end: follows the sequencer parameters, the
    tempo and play mode of the processor state, and the host transport; receives every key
    the synthesiser plays to record, transpose or arpeggiate; randomises steps on request.

    Threads: the key events, the clock, the parameter handlers and the play-mode action run
    on the audio thread. The state listener only stores values for the audio thread;
    triggerRandomise and the randomise locks belong to the message thread.
*/
class Kortan_Sequencer : public juce::ValueTree::Listener,
                         public Vellix_XModdedProcessor,
                         public SequencerVoiceInterface
{
public:
    /** Binds the nine sequencer parameters (the sequence binds the step parameters), takes
        their present values and listens to processorState. */
    Kortan_Sequencer (juce::AudioProcessorValueTreeState& state,
                      juce::ValueTree& processorState,
                      zandrel::ohm::mppi::TimeUnit& timeUnit);
    ~Kortan_Sequencer() override;

    /** GlobalTempo and SequencerPlayMode of the processor state; any thread. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** The same values from a restored state that the processor state takes only later: a
        restore on a host thread reaches the tree on the message thread, while the host may
        process blocks at once. Any thread. */
    void takeRestoredValues (const juce::ValueTree& restored);

    /** Rate for the sequencer and the sequence; step length recomputed, step notes stopped.
        Called while no block is processed. */
    void setSampleRate (float rate) override;

    /** Once per block: the sequencer's and the sequence's parameter changes. Requests and
        tempos stored for the audio thread raise the mark as queued parameters do. */
    void updateParameters (int numSamples) override
    {
        processSignalledParameterWork (numSamples);
        sequence.processSignalledParameterWork (numSamples);
    }

    /** Whether updateParameters would find nothing to do now, for the sequencer or the
        sequence. Audio thread. */
    bool restsQuietly() const noexcept { return Vellix_XModdedProcessor::restsQuietly() && sequence.restsQuietly(); }

    /** Applies a waiting tempo or reset request, then drains the sequencer's own queues. */
    void processParameterChangeQueue (int numSamples) override;

    void setNoteTarget (SequencerNoteTarget* target) noexcept { sequence.setNoteTarget (target); }

    //==============================================================================
    /** A key the synthesiser plays; heldKeyCount is its held-note count after the event. */
    void handleNoteOn (int note, int velocity, int midiChannel, int heldKeyCount);
    void handleNoteOff (int note, int heldKeyCount, int unused = 0);

    /** One sample of the clock; hostSamplePosition is the host's position of this sample,
        used while following the transport in play mode 1. */
    void clockSample (juce::int64 hostSamplePosition)
    {
        if (songPositionWaiting)
            takeSongPosition (hostSamplePosition);

        // Off, with no play-mode change waiting, the clock has nothing to do.
        if (seqArpMode != Kortan_Sequence::modeOff || playModeChanged.load (std::memory_order_relaxed))
            clockRunningSample (hostSamplePosition);
    }

    /** Host transport start and stop; a report that repeats the state changes nothing. */
    void setIsTransportPlaying (bool playing);

    /** The host's tempo, taken at the next drain of the sequencer's queues. Audio thread. */
    void setHostTempo (double bpm) noexcept
    {
        pendingTempo = bpm;
        tempoChangePending = true;
        signalParameterWork();
    }

    /** Host position in beats at the next clocked sample (a block's first), stored before a
        transport start and whenever the host reports a position while it plays, with the loop
        the host says it plays (none when it does not loop). */
    void setSongPosition (double beats, SongStepClock::Loop hostLoop = {}) noexcept
    {
        sequence.songPosition = beats;
        songLoop = hostLoop;
        songPositionWaiting = true;
    }

    /** Back to the start, keys released, every step LED unlit. Called off the audio thread
        it is only requested, and done at the start of the next block. */
    void resetSequencer();

    /** The keyboard hold let go (audio thread): as resetSequencer, except that the keys still
        down stay held, so that a sequence running while keys are held runs on with them. */
    void holdReleased (const std::bitset<128>& keysDown);

    /** The editor's Reset: play and step-recording positions back to the first step by note
        order, while held and latched keys, the clock and the sounding step go on (see
        Kortan_Sequence::restartPlayPosition). Called off the audio thread it is only
        requested, and done at the start of the next block. */
    void resetPlayPosition();

    //==============================================================================
    /** Message thread: new random velocities and notes in the chosen key for the active
        steps, written to the host parameters; the steps take them through the parameter
        queue, never directly from this thread. */
    void triggerRandomise();

    void setVelocityLock (bool shouldLock) noexcept { velocityLock = shouldLock; }
    void setNoteLock (bool shouldLock) noexcept { noteLock = shouldLock; }

    StepLedQueue& getStepLedQueue() noexcept { return sequence.stepLedQueue; }

    /** The step lights as they stand now: bit n for step n. Any thread. */
    juce::uint32 getLitSteps() const noexcept { return sequence.litSteps.load (std::memory_order_acquire); }
    Kortan_Sequence& getSequence() noexcept { return sequence; }

    //==============================================================================
    // Read by the synthesiser's note routing (audio thread).
    int getSeqArpMode() const noexcept { return seqArpMode; }
    int getPlayMode() const noexcept { return playMode.load(); }
    bool isTransportPlaying() const noexcept { return transportPlaying; }
    bool isRecording() const noexcept { return sequence.recording; }
    int getRecordPosition() const noexcept { return sequence.recordPosition; }
    int getLength() const noexcept { return sequence.length; }

    /** The last SeqArpMode received that was not Seq (1 Off, 2 Arp); any thread. */
    int getLastNonZeroMode() const noexcept { return lastNonZeroMode.load(); }

    const std::vector<zandrel::Parameter*>& getParameterList() const override { return parameters; }

    //==============================================================================
    enum Scale
    {
        scaleMajor = 0,
        scaleNaturalMinor = 1,
        scaleHarmonicMinor = 2,
        scaleMelodicMinor = 3
    };

    /** Root (-1 for key 0, which randomises like B Major) and scale of SequencerRandomiseKey;
        keys 1..12 are Major, 13..24 Harmonic, 25..36 Melodic and 37..48 Natural Minor. */
    static void rootAndScaleForKey (int key, int& root, int& scale) noexcept;

    /** Moves note n onto the scale of root and scale (at most one semitone). */
    static int snapToKey (int n, int root, int scale) noexcept;

    std::atomic<bool> playModeChanged { false };
    std::function<void()> onPlayModeChanged;

private:
    void storeForAudioThread (const juce::ValueTree& tree, const juce::Identifier& property);

    void lengthChanged (float value);
    void rateChanged (float value);
    void lowerLimitChanged (float value);
    void upperLimitChanged (float value);
    void randomiseKeyChanged (float value);
    void noteOrderChanged (float value);
    void seqArpModeChanged (float value);
    void recordChanged (float value);
    void playModeChangedOnAudioThread();
    void clockRunningSample (juce::int64 hostSamplePosition);
    void takeSongPosition (juce::int64 hostSamplePosition) noexcept;
    void resetNow();
    void resetKeepingHeldKeys();
    void applyTempo (double bpm);
    void recordKey (int note, int velocity, int midiChannel);
    void releaseLatchedKeys();

    /** Host-visible change of a parameter, in plain units. */
    void setHostParameter (const juce::String& id, float plainValue);
    float currentHostValue (const juce::String& id) const;

    static int currentValueOf (const zandrel::StaticParameter& parameter) noexcept;

    Kortan_Sequence sequence;
    juce::ValueTree& processorState;

    int seqArpMode = Kortan_Sequence::modeOff;
    std::atomic<int> playMode { 0 };
    bool transportPlaying = false;
    int heldKeyCount = 0;
    juce::int64 sampleCounter = 0;
    bool songPositionWaiting = false;
    SongStepClock::Loop songLoop;

    std::atomic<bool> velocityLock { false }, noteLock { false };
    int lowerLimit = 48, upperLimit = 72, root = -1, scale = scaleMajor;
    std::atomic<int> lastNonZeroMode { Kortan_Sequence::modeOff };

    // Message or host thread -> audio thread.
    std::atomic<double> pendingTempo { 120.0 };
    std::atomic<bool> tempoChangePending { false };
    std::atomic<bool> resetRequested { false };
    std::atomic<bool> positionResetRequested { false };

    zandrel::StaticParameter lengthParameter, swingParameter, rateParameter,
        lowerLimitParameter, upperLimitParameter, randomiseKeyParameter,
        noteOrderParameter, seqArpModeParameter, recordParameter;

    JUCE_DECLARE_NON_COPYABLE (Kortan_Sequencer)
};
