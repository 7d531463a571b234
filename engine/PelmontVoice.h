#pragma once

#include "engine/ExpSegment.h"
#include "engine/FilterLanes.h"
#include "engine/Keyboard.h"
#include "engine/LinearRamp.h"
#include "engine/SequencerVoiceInterface.h"
#include "engine/VintageMod.h"
#include "engine/ZD_ControlStage.h"
#include "engine/ZD_GeneratorStage.h"
#include "engine/ZD_MixerStage.h"
#include "engine/ZD_SampleHoldStage.h"
#include "parameters/Kortan_XModParameter.h"
#include "parameters/RampedQueueableParameter.h"
#include "parameters/StaticParameter.h"
#include "parameters/Value.h"
#include "parameters/Vellix_XModdedProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

/** One voice of the instrument: its oscillator, mixer/filter/amplifier, control and
    sample-and-hold stages, its keyboard, glide, pitch bend and pan, and the voice's own
    parameters. It renders at twice the host rate from the oscillators to the filter,
    decimates, applies the amplifier and the pan, and writes a stereo pair.

    The synthesiser's voice wrapper owns it and reads and writes its note state directly.
    Construction and destruction run on the message thread while audio is stopped;
    everything else runs on the audio thread, except `subBlockSize`, which the processor
    stores from the message thread.
*/
class PelmontVoice : public Vellix_XModdedProcessor
{
public:
    /** lastAllocatedVoice is the synthesiser's value holding the voice started last. The
        rate arrives with setSampleRate. With sharedWorkMarks, the voice's work mark is bit
        voiceIndex of that word (below 32), which the synthesiser reads for all its voices at
        once, and the word must outlive the voice; without, the voice has a word of its own. */
    PelmontVoice (int voiceIndex,
                  VoiceBufferBank& buffers,
                  juce::AudioProcessorValueTreeState& tree,
                  std::shared_ptr<juce::ValueTree> userState,
                  zandrel::ohm::mppi::TimeUnit& xModTimeUnit,
                  zandrel::ohm::mppi::TimeUnit& lfoTimeUnit,
                  zandrel::Value<juce::SynthesiserVoice*>& lastAllocatedVoice,
                  SequencerVoiceInterface& sequencer,
                  std::atomic<std::uint32_t>* sharedWorkMarks = nullptr);
    ~PelmontVoice() override;

    /** The host rate; the oscillators and the filter run at twice this rate. */
    void setSampleRate (float rate) override;

    /** The voice's per-sub-block update: ramps settled at a note start, its own parameter
        queues, glide, bend and octave into the note pitch. */
    void updateParameters (int numSamples) override;

    /** Hands the bank to the stages and clears every signal and filter state. */
    void setBuffers (VoiceBufferBank& bank) override;

    void noteOn (int note, float velocity) override;

    /** The control stage's LFO follows its time unit again; the cross-modulation envelopes
        re-derive their beat times. */
    void tempoChanged (float bpm) override;

    /** Renders numSamples host samples into left and right (each must hold numSamples);
        longer blocks than the scratch buffers are rendered in turns. Ends the voice when
        nothing is left to sound.

        With both null and at most maxBlockSize samples, they stay in the scratch buffers
        (renderedLeft, renderedRight) unless producedSilence, until another voice renders. */
    void processBlock (int numSamples, float* left, float* right);

    /** processBlock (numSamples, nullptr, nullptr), with what it leaves in the scratch
        buffers added to left and right as the output buffer's addFrom adds them, in one pass:
        left[i] + l[i] and right[i] + r[i]; with replaceLeft, left takes l[i] as addFrom
        copies into a buffer marked clear. With right null, both go to left, l before r.
        Nothing is written while producedSilence. At most maxBlockSize samples.

        With overwrite (and right), whatever left and right hold is written over with what
        adding to cleared outputs would give, silence included. */
    void addBlock (int numSamples, float* left, float* right, bool replaceLeft, bool overwrite = false) noexcept;

    /** processBlock (numSamples, nullptr, nullptr) in two halves, so that the synthesiser can
        run every voice's filter side by side between them. This half renders everything
        but the filter, whose stretches wait in pendingFilterLane; at most maxLanesBlockSize
        samples. The voice ends here as processBlock would end it. */
    void renderUpToFilter (int numSamples);

    /** The filter stretches the last renderUpToFilter left, or null: the caller runs them
        (processFilterLanes) before finishBlock. */
    const FilterLane* pendingFilterLane() noexcept
    {
        return split.lane.numRuns == 0 ? nullptr : &split.lane;
    }

    /** The second half, for a caller that adds the scratch buffers itself: the filtered
        block through the amplifier and the pan into the scratch buffers, as processBlock
        leaves them. Nothing while producedSilence. */
    void finishBlock() noexcept;

    /** The second half of several voices, added to left and right as adding their scratch
        buffers one voice after another would add them (with replaceLeft, the first voice that
        sounds is copied into left, as into a buffer marked clear), in one pass over the
        samples: each output sample takes the voices' products in the order given, so every
        sum rounds as it would voice by voice. All voices rendered the same number of samples
        up to their filters, and their filters have run. Returns whether any voice sounded. */
    static bool finishBlocks (PelmontVoice* const* voices, int numVoices, float* left, float* right, bool replaceLeft) noexcept;

    static constexpr int maxLanesBlockSize = 1024;

    const float* renderedLeft() const noexcept { return leftBuffer; }
    const float* renderedRight() const noexcept { return rightBuffer; }

    /** Whether the last processBlock call wrote nothing but zeros: the voice had no note
        throughout, so its caller need not mix it. */
    bool producedSilence() const noexcept { return silentBlock; }

    /** Whether the voice rests through the next block as it rested through its last one: no
        call has changed its note state since, and no parameter work arrived for it or its
        stages. Then rest() is all the block needs, and its output is silence. */
    bool staysAtRest() const noexcept
    {
        return resting && ! workMark.isRaised();
    }

    /** The synthesiser's count of the samples it has rendered, which the resting voices share:
        a voice whose resting blocks need only be counted counts them on it, so that the
        synthesiser passes such a voice over without a call. */
    struct RestClock
    {
        std::int64_t now = 0; // advanced after each block's resting voices were seen to
        std::int64_t foldAt = std::numeric_limits<std::int64_t>::max(); // a count reaches its maximum here, or later

        // Bit n for voice number n: whether the clock counts its blocks now.
        std::uint32_t counted = 0;
    };

    /** Lets the voice count its resting blocks on clock (null: on its own). Audio stopped. */
    void setRestClock (RestClock* clock) noexcept
    {
        leaveRestClock();
        restClock = clock;
    }

    /** Whether the voice's work mark is bit index of word, and the clock counts it under the
        same bit. */
    bool marksWorkIn (const std::atomic<std::uint32_t>& word, int index) const noexcept
    {
        return workMark.word == &word && index == voiceIndex && restClockBit != 0;
    }

    /** Whether the voice's resting blocks are counted on the clock: while it staysAtRest, and
        the clock is short of foldAt, a block needs nothing from it, not even rest(). */
    bool countsOnRestClock() const noexcept { return onRestClock; }

    /** The blocks counted on the clock, taken back into the voice's own count. */
    void leaveRestClock() noexcept
    {
        if (onRestClock)
        {
            restingLfoSamples += restClock->now - restClockStart;
            onRestClock = false;
            restClock->counted &= ~restClockBit;
        }
    }

    /** A block of a voice that staysAtRest, not on the clock: its LFO moves on exactly
        as processBlock would move it (in the same runs, longer blocks in the same turns), and
        nothing is written. What else a resting block leaves behind was left by the block that
        began the rest. When the following blocks can be counted, they are counted on the clock
        (which the caller advances by numSamples after this block). */
    void rest (int numSamples) noexcept
    {
        const auto requestedCap = subBlockSize.load (std::memory_order_relaxed);

        // While the count can be caught up exactly, the block is only counted. The test is
        // lean: one unsigned comparison for a count above 0 and below its maximum, and the
        // cap as requested, unclamped.
        if (countable (requestedCap))
            restingLfoSamples += numSamples;
        else
            restSlowly (numSamples, juce::jlimit (1, maxSubBlockSize, requestedCap));

        if (restClock != nullptr && countable (requestedCap))
            joinRestClock (numSamples);
    }

    /** The LFO phase, with any resting blocks counted but not yet applied taken in. */
    double currentLfoPhase() noexcept
    {
        catchUpRestingLfo();
        return controlStage.lfoPhase;
    }

    /** The next block looks at the voice again. For whoever changes its note state from
        outside (its keyboard, gates, glide or bend); the voice's own calls do it themselves. */
    void wake() noexcept
    {
        resting = false;

        // Visited by the next block, which takes it off the clock.
        if (onRestClock)
            restClock->counted &= ~restClockBit;
    }

    /** Every parameter takes its newest value at once; the next block looks at the voice. */
    void settleParameters() override;

    /** Releases every key and envelope; the argument is not used. */
    void setAllNotesOff (float);

    /** Stops every cross-modulation of the voice and its stages from re-queueing itself;
        the argument is not used. */
    void xModShouldTick (bool);

    /** Ends the voice on the spot: no held key, no release, no running modulation. For a
        hard transport stop, where a release would sound on into the just-cleared effects. */
    void stopAtOnce() noexcept;

    /** Note events for the control step at the start of the next sub-block. */
    void requestGateOn() noexcept;
    void requestGateOff() noexcept;

    /** Glides from where the pitch is toward the keyboard's reported (lowest) note. */
    void retargetGlide() noexcept;

    /** Moves every cross-modulation envelope of the stages that is neither idle nor
        releasing into its release; with includeOwn, also those of the voice's own two. */
    void releaseModulationEnvelopes (bool includeOwn) noexcept;

    /** Glide from one pitch to another along an exponential segment running from 0 to 1. */
    struct Glide
    {
        float value() const noexcept { return from + (to - from) * segment.get_value(); }

        bool hasArrived() const noexcept { return from == to || endDistance >= std::abs (segment.offset); }

        /** Restarts the segment from its present position with the present coefficient. */
        void restartFromPresentPosition() noexcept;

        /** from = the present value, to = pitch, the segment started again from 0. */
        void startTowards (float pitch) noexcept;

        void updateCoefficient() noexcept;

        float rate = 44100.0f;
        float time = 0.0f; // seconds
        float from = 0.0f, to = 0.0f;
        float endDistance = 0.01f;
        float coefficient = 0.0f;
        zandrel::ohm::dsp::ExpSegment segment;
    };

    /** Pitch bend in semitones, moved linearly over `time` toward its target. */
    struct Bend
    {
        /** Jumps there when the smoothing time is 0, else ramps from the present value. */
        void moveTo (float semitones) noexcept;

        void advance (int numSamples) noexcept;

        void setRate (float newRate) noexcept;

        float time = 0.02f;
        float rate = 44100.0f;
        float reached = 0.0f;
        float target = 0.0f;
        double current = 0.0;
        double step = 0.0;
    };

    //==============================================================================
    const int voiceIndex;
    VoiceBufferBank* bufferBank;
    zandrel::ohm::mppi::TimeUnit* const xModTimeUnit;
    SequencerVoiceInterface* const sequencer;
    juce::SynthesiserVoice* ownerVoice = nullptr; // the enclosing wrapper, set by the processor
    zandrel::Value<juce::SynthesiserVoice*>& lastVoiceSlot;

    bool voiceStolen = false;
    bool isActive = false;
    bool renderedLastSubBlock = false;

    zandrel::ohm::mppi::Keyboard keyboard;
    bool legatoMode = false, polyMode = true, notDuoMode = false;

    float oversampledRate = 96000.0f;

    VintageMod vintageMod;

    ZD_GeneratorStage generatorStage;
    ZD_MixerStage mixerStage;
    ZD_ControlStage controlStage;
    ZD_SampleHoldStage sampleHoldStage;

    Kortan_XModParameter portamento;
    Glide glide;
    zandrel::StaticParameter octaveShift;
    float octaveOffset = 0.0f; // pitch units
    bool octaveChanged = true;
    Bend bend;
    zandrel::StaticParameter bendRange;
    zandrel::StaticParameter panMode;
    zandrel::RampedQueueableParameter panSpread;

    float panPosition = 0.0f;
    LinearRamp panRamp { 0.01f, 44100.0f, 0.0f };
    std::uint32_t panSeed = 1; // unsigned: the generator's products wrap by definition

    float* leftBuffer = nullptr; // bank buffer 0
    float* rightBuffer = nullptr; // bank buffer 1
    float* monoBuffer = nullptr; // bank buffer 15
    bool noteResetPending = true;
    bool levelSnapPending = false; // a note woke the voice from silence
    bool sampleHoldTrigger = false;
    float sampleHoldValue = 0.0f;

    Kortan_XModParameter fmShDepth;
    float fmShDepthValue = 0.0f;

    int currentNote = -1;
    float lfoFm = 0.0f, envFm = 0.0f, shFm = 0.0f;
    bool noRetrigger = false;
    bool loopingEnvelope = false;
    bool retriggerNote = true;
    float lastVcaGain = 0.0f;

    /** The longest run rendered at once; written by the processor from the message thread
        (the user's sub-block setting), read by the audio thread at the start of each block.
        A new size raises the voice's work mark, so that a resting voice looks at it. */
    class SubBlockSize
    {
    public:
        explicit SubBlockSize (const zandrel::WorkMark& mark) noexcept
            : workMark (mark)
        {
        }

        SubBlockSize& operator= (int size) noexcept
        {
            value.store (size, std::memory_order_relaxed);
            workMark.raise();
            return *this;
        }

        int load (std::memory_order order = std::memory_order_seq_cst) const noexcept { return value.load (order); }

    private:
        std::atomic<int> value { 64 };
        const zandrel::WorkMark& workMark;
    };

    SubBlockSize subBlockSize { workMark };

    static constexpr int maxBlockSize = 8192;
    /** The oscillators, mixer and filter run at twice the rate into buffers of maxBlockSize
        samples, so one sub-block holds at most half of that. */
    static constexpr int maxSubBlockSize = maxBlockSize / 2;

private:
    void bindOwnParameters();
    void setGlideTime (float seconds);
    void setOctaveShift (float octaves);
    void setSampleHoldFmDepth (float depth);
    void onRepeatModeChanged();

    /** Part of the control step before the sub-block length is known: gates, LFO rate,
        restarts and the distance to the next LFO event. */
    void beginControlStep() noexcept;

    /** The rest of it once the length is known: the envelope into its buffer, the phase. */
    void advanceControlStep (int numSamples) noexcept;

    void applyModulation (int numSamples) noexcept;
    void advanceLfoPhase (int numSamples) noexcept;

    /** Whether the voice has no note, and no request, ramp or parameter change is waiting:
        a block would change nothing but its LFO phase. */
    bool restsThroughout() const noexcept;

    /** The part of restsThroughout the voice's own fields answer: no note, request, glide,
        bend or envelope under way. */
    bool holdsStill() const noexcept;

    /** What a resting block changes: the LFO phase, in the runs the full control step cuts. */
    void advanceRestingLfo (int numSamples, int cap) noexcept;

    /** Whether a resting block with this cap requested can be added to the count. */
    bool countable (int requestedCap) const noexcept
    {
        return (std::uint64_t) (restingLfoSamples - 1) < (std::uint64_t) (maxRestingLfoSamples - 1)
            && requestedCap <= restingLfoRequestLimit && controlStage.lfoPhaseIncrement == restingLfoIncrement;
    }

    /** From the end of this block on, the voice's resting blocks are counted on the clock. */
    void joinRestClock (int numSamples) noexcept;

    /** rest() when the block cannot only be counted: the count so far caught up, then the
        block counted from there if it can be caught up exactly, else stepped through in the
        turns processBlock takes. */
    void restSlowly (int numSamples, int cap) noexcept;

    /** Applies the resting samples counted since the LFO was last moved. In exact arithmetic
        the stepped phase is the starting phase plus increment times samples, less whole
        turns; stepped in runs no longer than the count allows, every sum is exact (it
        stays below 8 on a grid of 2^-50), so that value is what the steps would give. */
    void catchUpRestingLfo() noexcept;
    void restThroughBlock (int numSamples, int cap) noexcept;
    bool amplifierOpen() const noexcept;
    void renderSubBlock (int offset, int numSamples) noexcept;
    void mixSources (int numOversampled, float* mix) noexcept;
    /** The amplifier's gains across a run multiply signal, or with gainsOnly are written
        into it: the same floats either way. */
    void applyAmplifier (float* signal, int numSamples, bool gainsOnly) noexcept;
    void applyPan (int offset, int numSamples) noexcept;

    /** Where a block's zeros would have been left in the scratch buffers, the output takes
        them as it would have taken those. */
    void writeSilence (int offset, int numSamples) noexcept;
    static void writeZeros (float* left, float* right, int numSamples) noexcept;
    void renderChunk (int numSamples, int& cap) noexcept;
    void endVoiceIfSilent() noexcept;
    void updateNotePitch() noexcept;

    /** The end of a note start: the filter cutoff jumps to its target and the pan to its place. */
    void finishNoteReset() noexcept;
    void startVoiceModulation();

    /** The parameter lists of the stages, which they keep to themselves; the voice reaches
        them through the base they share with it. */
    static const std::vector<zandrel::Parameter*>& parameterListOf (const zandrel::AudioProcessorBase& stage) noexcept;
    static const std::vector<zandrel::XModParameter*>& xModParameterListOf (const Vellix_XModdedProcessor& stage) noexcept;

    std::atomic<float>* unisonValue = nullptr;
    std::atomic<float>* polyphonyValue = nullptr;

    bool glideHasPlayed = false; // a voice's first note starts at its own pitch

    // Raised by the voice and its stages whenever parameter work arrives for any of them
    // (any thread), cleared by the audio thread before it looks for that work. Raised at the
    // start: the first block looks. The voice's own word, or its bit of the rest clock's.
    std::atomic<std::uint32_t> ownWorkMark { 1 };
    const std::uint32_t restClockBit; // the voice's bit of the clock's counted set and the shared word, or 0
    const zandrel::WorkMark workMark;
    bool resting = false; // the last block rested and nothing has changed the note state since

    /** Raises the work mark whenever the LFO's time unit announces a tempo. The control stage
        takes a host's tempo at once, without a word to the voice: a resting voice whose LFO
        follows it must look again. */
    class LfoTempoWatch final : public zandrel::ohm::mppi::TimeUnit::Listener
    {
    public:
        LfoTempoWatch (zandrel::ohm::mppi::TimeUnit& unitToWatch, const zandrel::WorkMark& mark)
            : unit (unitToWatch)
            , workMark (mark)
        {
            unit.add_listener (this);
        }

        ~LfoTempoWatch() override { unit.remove_listener (this); }

        void tempoChanged (float) override { workMark.raise(); }

    private:
        zandrel::ohm::mppi::TimeUnit& unit;
        const zandrel::WorkMark& workMark;

        JUCE_DECLARE_NON_COPYABLE (LfoTempoWatch)
    };

    LfoTempoWatch lfoTempoWatch;

    // Resting samples counted but not yet applied to the LFO phase, at this increment; counted
    // only while runs are short enough for the count to stay exact.
    static constexpr std::int64_t maxRestingLfoSamples = std::int64_t { 1 } << 28; // increment x count exact
    std::int64_t restingLfoSamples = 0;
    float restingLfoIncrement = 0.0f;
    // Counting on the synthesiser's clock: the count goes on from restClockStart.
    RestClock* restClock = nullptr;
    std::int64_t restClockStart = 0;
    bool onRestClock = false; // and restClockBit set in restClock->counted

    // The largest sub-block size requested whose runs keep the count exact. Requests are
    // clamped to maxSubBlockSize: when that run is short enough, so is any request.
    int restingLfoRequestLimit = 0;

    /** A block rendered up to the filter: the filter's input and the stretches it waits to
        run, and for each sample the amplifier's and the pan's gains (the very floats a voice
        rendered alone multiplies by), to be applied to the filter's output later. */
    struct SplitBlock
    {
        static constexpr int maxRuns = 64;

        std::vector<float> filterInput = std::vector<float> (2 * maxLanesBlockSize);

        // The four signals the last pass reads, one after another at a fixed distance: that
        // pass reaches all four from one address.
        static constexpr int finishStride = maxLanesBlockSize;
        std::vector<float> finishInput = std::vector<float> (4 * finishStride);
        float* filtered = finishInput.data();
        float* amplifier = filtered + finishStride;
        float* leftGain = amplifier + finishStride;
        float* rightGain = leftGain + finishStride;
        std::vector<FilterRun> runs = std::vector<FilterRun> (maxRuns);
        FilterLane lane; // over the buffers above; numRuns counts the stretches queued
        int numSamples = 0;
    };

    bool beginBlock (int numSamples, float* left, float* right, int& cap) noexcept;
    void queueFilterRun (int offset, int numSamples) noexcept;
    void runQueuedFilterRuns() noexcept;
    void clearSplitBlock (int offset, int numSamples) noexcept;

    SplitBlock split;
    bool splitting = false; // renderUpToFilter is under way

    /** Where the pan writes: the scratch buffers, or (addBlock) the caller's outputs. */
    enum class Destination
    {
        scratch,
        addStereo, // left += l, right += r
        replaceLeftStereo, // left = l, right += r
        overwriteStereo, // left = +0 + l, right = +0 + r: as adding to cleared outputs
        addMono, // left = (left + l) + r
        replaceMono // left = l + r
    };

    Destination destination = Destination::scratch;
    float* destinationLeft = nullptr;
    float* destinationRight = nullptr;

    double lfoOutputPhase = 0.0; // the LFO phase this sub-block's outputs come from
    bool wroteOutput = false; // a sub-block of the present chunk rendered into the scratch buffers
    bool silentBlock = true; // the last processBlock wrote only zeros

    JUCE_DECLARE_NON_COPYABLE (PelmontVoice)
};
