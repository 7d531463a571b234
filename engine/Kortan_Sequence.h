#pragma once

#include <vector>

#include "engine/Kortan_Step.h"
#include "engine/SequencerNoteTarget.h"
#include "engine/SongStepClock.h"
#include "engine/StepLedQueue.h"
#include "parameters/MessageThreadBridge.h"
#include "parameters/Vellix_XModdedProcessor.h"

#include <array>
#include <atomic>
#include <functional>
#include <limits>

/** The sixteen steps of the sequencer, the play position and the clock that starts and
    stops step notes. Owned and driven by Kortan_Sequencer, which writes the state below
    directly.

    Everything but construction and setSampleRate runs on the audio thread; the step-LED
    queue is the only member another thread (the sequencer panel) touches.
*/
class Kortan_Sequence : public Vellix_XModdedProcessor
{
public:
    enum Mode
    {
        modeSeq = 0,
        modeOff = 1,
        modeArp = 2
    };

    enum NoteOrder
    {
        orderForwards = 0,
        orderBackwards = 1,
        orderForwardsBackwards = 2,
        orderRandom = 3
    };

    struct Key
    {
        int note = 0;
        int velocity = 0;
        bool down = true; // held, or latched by the keyboard hold; false once only the latch play mode keeps it
    };

    static constexpr int numSteps = 16;
    static constexpr int keyListCapacity = 128; // one slot per MIDI note: inserts never allocate

    /** Step notes start and end on this channel, whatever channel a recorded key came on. */
    static constexpr int stepNoteChannel = 1;

    /** Binds the sixteen step notes and velocities. */
    Kortan_Sequence (juce::AudioProcessorValueTreeState& state, zandrel::ohm::mppi::TimeUnit& timeUnit);
    ~Kortan_Sequence() override;

    void setSampleRate (float rate) override;
    float getSampleRate() const noexcept { return sampleRate; }

    /** Where notes start and end; null sends them nowhere. Set while no block is processed. */
    void setNoteTarget (SequencerNoteTarget* target) noexcept { noteTarget = target; }
    SequencerNoteTarget* getNoteTarget() const noexcept { return noteTarget; }

    /** One clock tick at sample count t: starts a step on a step boundary and ends the
        sounding one when its gate time is reached or passed. */
    void handleNoteTrigger (juce::int64 t);

    /** One clock tick at sample count t while following the host transport: steps start where
        the song position puts them (see SongStepClock) and end as handleNoteTrigger's do. */
    void handleSongTrigger (juce::int64 t);

    /** The step the song's step n plays, by note order and length (Random: next as it is). */
    int songStepIndex (juce::int64 n) const noexcept;

    /** Starts the step at next. */
    void triggerStepOn();

    /** Stops every step note, and the sounding one. */
    void allNotesOff();

    /** Returns to the start, releases the held keys and every step note. */
    void resetSequence();

    /** The same, except that the keys still held (down, or latched by the keyboard hold)
        stay in the list: only keys kept by the latch play mode alone go. Their sounds and
        every step note are released all the same. */
    void resetSequenceKeepingHeldKeys();

    /** next and previous restart for a walk over numInWalk steps (Random keeps them). */
    void restartPosition (int numInWalk) noexcept;

    /** The editor's Reset: the next step to start is the first by note order (the last one
        backwards; Random stays where it is) and step recording starts again at the first
        step. Keys, clock and the sounding step go on: a step sounding now ends at its gate
        time, and the step after it is that first step. */
    void restartPlayPosition() noexcept;

    /** Steps the position walks over: the arpeggio length in Arp mode, else the step length. */
    int getWalkLength() const noexcept;

    void setStepTranspose (int semitones) noexcept;

    /** stepLength from tempo, beatsPerStep and the sample rate, at least one sample. */
    void updateStepLength() noexcept;

    static float beatsForRate (int rateIndex) noexcept;
    static int computeStepLength (float rate, float wholeTempo, float beats) noexcept;

    /** Keeps the list sorted by note; a key already there only takes the new velocity. */
    void insertKey (int note, int velocity) noexcept;
    bool removeKey (int note) noexcept;
    int indexOfKey (int note) const noexcept;

    /** The key at index, or the spare entry (note 0, velocity 0) outside the list. */
    Key keyAt (int index) const noexcept;

    void queueLed (int step, bool lit) noexcept;

    /** Audio thread: every lit step light goes out; a stopped sequence shows no step playing. */
    void lightsOut() noexcept;

    /** Ends a note started on the step channel (stages hear noteOff, the key is released). */
    void releaseNote (int note);

    //==============================================================================
    bool keysHeld = false;
    float tempo = 120.0f; // whole beats per minute, at least 1
    int stepLength = 1000;
    juce::int64 noteOffTime = 0, swingTime = 0;
    bool gatePending = false; // a started step waits for its gate end
    bool restartAtGateEnd = false; // a Reset waits for the sounding step to end
    int playMode = 0, noteOrder = orderForwards, mode = modeSeq;
    bool recording = false, arp = false, forward = true;
    int fbCounter = 1, recordPosition = 0;
    // Reserved once; a vector never gives storage back on erase or clear, so the audio
    // thread's inserts and removals never touch the heap.
    std::vector<Key> keyList;
    double songPosition = 0.0; // host position in beats
    double songTempo = 120.0; // the host's tempo as it is, for the steps that follow the song
    SongStepClock songClock;
    bool transportPlaying = false;
    int length = numSteps; // active steps, 1..16
    int arpLength = numSteps; // keys the arpeggio walks over; may exceed 16
    float swing = 0.0f;
    float beatsPerStep = 2.0f;
    Kortan_Step currentStep;
    std::array<Kortan_Step, numSteps> steps;
    int next = 0, previous = -1;
    StepLedEvent ledCurrent, ledPrevious;
    StepLedQueue stepLedQueue;
    std::atomic<juce::uint32> litSteps { 0 }; // bit n: step n's light is on; written by the audio thread

    /** Message thread: called at the bridge's tick after step lights were queued (the open
        sequencer panel's; nothing when no panel is open). */
    std::function<void()> onStepLightsQueued;

    /** Queued step lights are announced at this bridge's ticks. */
    void connectTo (zandrel::MessageThreadBridge& bridge) { bridge.connect (stepLightsQueued); }

    /** Audio thread: a step light turned on or off; queued for the panel and announced at the
        bridge's next tick. */
    void showLed (StepLedEvent event) noexcept;

private:
    bool clockEnabled() const noexcept;
    void beginTick (juce::int64 t);
    void endTick (juce::int64 t);
    void startStep();
    void startSongStep (juce::int64 t, juce::int64 songStep);
    void followSongGrid() noexcept;
    void endGate();
    void releaseCurrentStep();
    void advancePosition();
    void applyPlayPositionRestart() noexcept;
    void restart (bool keepHeldKeys);

    SequencerNoteTarget* noteTarget = nullptr;

    zandrel::MessageThreadBridge::Call stepLightsQueued { [this]
                                                          {
                                                              if (onStepLightsQueued != nullptr)
                                                                  onStepLightsQueued();
                                                          } };
    juce::int64 lastCount = std::numeric_limits<juce::int64>::min();
    // What the song clock's grid was made from: rebuilt only when one of them changes.
    float gridBeatsPerStep = -1.0f, gridSwing = -1.0f, gridSampleRate = -1.0f;
    double gridTempo = -1.0;
    // A fixed start rather than the clock: two instances in one state play the same order.
    juce::Random random { 1 };

    JUCE_DECLARE_NON_COPYABLE (Kortan_Sequence)
};
