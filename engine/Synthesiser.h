#pragma once

#include "engine/ClearChannels.h"
#include "engine/FilterLanes.h"
#include "engine/PelmontVoice.h"
#include "engine/SequencerNoteTarget.h"
#include "engine/ZD_Synthesiser_Base.h"
#include "parameters/Kortan_XModParameter.h"
#include "parameters/LfoModule.h"
#include "parameters/RampedQueueableParameter.h"
#include "parameters/StaticParameter.h"
#include "parameters/UnisonModeRule.h"
#include "parameters/Value.h"
#include "parameters/Vellix_XModdedProcessor.h"

#include <array>
#include <atomic>
#include <vector>

class Kortan_Sequencer;

namespace zandrel
{
class MidiControllerReceiver;
}

/** The instrument's voice engine as the processor sees it: the voice policy with six voices
    and one sound, the synthesiser-wide parameters (keyboard mode, polyphony, unison, detune,
    vintage, the performance LFO that the mod wheel turns into vibrato), the effect stages that
    hear note-on and note-off, and the keyboard hold.

    Audio thread: MIDI handling, rendering, the parameter handlers and the sequencer's calls.
    The keyboard hold's change callback runs on whichever thread writes the hold and only
    raises a flag for the audio thread. Nothing here takes the base's lock: the voices and
    sounds change only while audio is stopped.
*/
class Synthesiser : public ZD_Synthesiser_Base,
                    public Vellix_XModdedProcessor,
                    public SequencerNoteTarget
{
public:
    /** The rate arrives with setSampleRate. The sequencer must outlive the synthesiser. */
    Synthesiser (juce::AudioProcessorValueTreeState& state,
                 zandrel::Value<int>& keyboardHold,
                 zandrel::ohm::mppi::TimeUnit& timeUnit,
                 Kortan_Sequencer& sequencer);
    ~Synthesiser() override;

    /** An effect stage that hears every note-on and note-off; each is held once. Message
        thread, while audio is stopped. */
    void addXModdedProcessor (Vellix_XModdedProcessor* stage);

    /** settleParameters on every stage of the list. Audio thread. */
    void settleStageParameters();

    /** Null until the processor prepares; read on the audio thread. */
    void setControllerDelegate (zandrel::MidiControllerReceiver* delegate) noexcept { controllerDelegate = delegate; }

    /** The rate for the parameters, the performance LFO and the base (the voices' reference
        rate); then every parameter delivers its present value, so the handlers start from the
        stored settings. Audio stopped. */
    void setSampleRate (float rate) override;

    /** The same as setSampleRate. */
    void setCurrentPlaybackSampleRate (double newRate) override;

    /** Once per rendered sub-block: the parameter changes, a pending hold release, and the
        vibrato. */
    void updateParameters (int numSamples) override;

    /** The performance LFO's period follows the tempo in effect. */
    void tempoChanged (float bpm) override;

    void handleMidiEvent (const juce::MidiMessage& message) override;

    //==============================================================================
    /** Rendering driven sample by sample by the processor, so that a note the sequencer
        starts or ends sounds from its own sample: beginBlock, then for each event or clock
        sample setEventPosition before it acts (a step note renders the voices up to there
        first), then endBlock renders the rest. Audio thread.

        askForWork false: the caller knows that the synthesiser restsQuietly and that nothing
        has been signalled to it since, so the block's updates are skipped unasked. */
    void beginBlock (juce::AudioBuffer<float>& buffer, bool askForWork = true)
    {
        // Nothing signalled and the wheel at rest: the update would find nothing to do.
        if (askForWork && updateHasWork())
            updateBeforeBlock();

        blockAsksForWork = askForWork;
        blockBuffer = &buffer;
        renderedUpTo = 0;
        eventPosition = 0;
    }

    void setEventPosition (int sample) noexcept { eventPosition = sample; }

    /** Renders the voices up to the event position and dispatches one MIDI event there.
        System exclusive messages are skipped: nothing here reads them, and copying one into
        a message would allocate. */
    void dispatchMidiEvent (const juce::MidiMessageMetadata& event);

    /** overwriteOutput: the block's buffer (two distinct channels, not marked clear, all of
        them outputs) holds whatever the host left, and nothing has rendered into it: it ends
        as if cleared first and then rendered into. The render of the whole block, in one
        span, takes that on. */
    void endBlock (int numSamples, bool overwriteOutput = false)
    {
        eventPosition = numSamples;
        outputToOverwrite = overwriteOutput;
        renderPending();

        if (outputToOverwrite)
            vellix::clearChannels (*blockBuffer, 0, 0, juce::jmax (0, juce::jmin (numSamples, blockBuffer->getNumSamples())));

        blockBuffer = nullptr;
        blockAsksForWork = true;
    }

    /** Whether an update now would find nothing to do: nothing signalled, no modulation to
        end, and the wheel at rest. Audio thread. */
    bool restsQuietly() const noexcept { return ! updateHasWork(); }

    /** The voices playing a channel (or all for channel 0 or less) hear the wheel. */
    void handlePitchWheel (int midiChannel, int wheelValue) override;
    void handleAftertouch (int midiChannel, int midiNoteNumber, int aftertouchValue) override;
    void handleChannelPressure (int midiChannel, int channelPressureValue) override;

    /** Forwards to the controller delegate unless it is learning. The sustain pedal is not
        handled here. */
    void handleController (int midiChannel, int controllerNumber, int controllerValue) override;

    /** Every voice releases all its keys and envelopes, then every stage hears noteOff(). */
    void releaseAllVoices() override;

    /** A step or arpeggio note: every stage hears noteOn; with unison on, the voices in use
        all start it, else one voice from allocateVoice does. */
    void handleSequencerNoteOn (int midiChannel, int note, int velocity) override;

    /** Every stage hears noteOff(), then the key is released on that channel. */
    void releaseSequencerNote (int midiChannel, int note) override;

    /** Unison detune in semitones last handed to each voice. */
    float getVoiceDetune (int voiceIndex) const noexcept;

    zandrel::ohm::dsp::LfoModule& getPerformanceLfo() noexcept { return ppcLfo; }

    /** Mod wheel 0..1 and whether it went back to 0; written by the processor on the audio
        thread. */
    std::atomic<float> modWheel { 0.0f };
    std::atomic<bool> modWheelReleased { true };

    /** Bit n raised whenever parameter work arrives for voice number n, if the voice was built
        with it (any thread); the render reads every voice's mark with one load. Raised at the
        start: the first block looks at every voice. */
    std::atomic<std::uint32_t> voiceWorkMarks { ~std::uint32_t { 0 } };

    /** Whether the voices' filters run side by side, as one vector of lanes, or each voice
        alone; the sound is the same either way. On where the eight-lane kernels run. */
    void setFiltersSideBySide (bool sideBySide) noexcept { filtersSideBySide = sideBySide; }

protected:
    void renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    using juce::Synthesiser::renderVoices;

private:
    /** Renders what is still due before the event position. Inline: every block ends here. */
    void renderPending()
    {
        if (blockBuffer == nullptr)
            return;

        const auto end = juce::jmin (eventPosition, blockBuffer->getNumSamples());

        if (end <= renderedUpTo)
            return;

        // Marked first: the render's own parameter update may release notes, which come back here.
        const auto start = renderedUpTo;
        renderedUpTo = end;
        Synthesiser::renderVoices (*blockBuffer, start, end - start);
    }

    /** The update beginBlock makes when something waits. */
    void updateBeforeBlock();

    /** Whether updateParameters would find anything to do: work signalled, or the wheel not at rest. */
    bool updateHasWork() const noexcept { return hasSignalledWorkToEnd() || modWheel.load() != 0.0f || modWheelReleased.load(); }

    void applyPendingHoldRelease();
    void applyPerformanceLfoRate (float beatsPerCycle);
    void setVibratoPitch (int pitch);
    void stagesNoteOn (int note, float velocity);
    void stagesNoteOff();
    void releaseChannel (int midiChannel);

    /** renderVoices for the first numSounding of soundingVoices: each rendered up to its
        filter, then all their filters at once, then each voice finished and added in turn. */
    void renderVoicesSideBySide (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numSounding);

    void keyboardModeParameterChanged (float value);
    void unisonParameterChanged (float value);

    /** The keyboard mode and unison take the setting the pair's delivered values resolve to
        (UnisonModeRule); the host hears a value the rule changed. */
    void resolveVoiceMode();

    void resolveVoiceModeUnlessHeld()
    {
        if (voiceModeHeld == 0)
            resolveVoiceMode();
    }

    /** Steps into a keyboard mode: the voices' keyboards and flags, and on a change of mode the
        voices' reset. */
    void applyKeyboardMode (int mode);

    /** While one lives, the pair's handlers only note what they are given: a drain resolves
        the pair once, from the values it ends on. */
    struct HeldVoiceMode
    {
        explicit HeldVoiceMode (Synthesiser& s) noexcept
            : synth (s)
        {
            ++synth.voiceModeHeld;
        }

        ~HeldVoiceMode() noexcept { --synth.voiceModeHeld; }

        Synthesiser& synth;

        JUCE_DECLARE_NON_COPYABLE (HeldVoiceMode)
    };

    void sequencerModeChanged();
    void detuneChanged (float value);
    void vintageChanged (float value);

    /** Host-visible change of one of the synthesiser's own parameters, in plain units. */
    void setHostParameter (const juce::String& id, float plainValue);

    Kortan_Sequencer& sequencerRef;
    std::atomic<zandrel::MidiControllerReceiver*> controllerDelegate { nullptr };
    zandrel::ohm::dsp::LfoModule ppcLfo;

    zandrel::RampedQueueableParameter ppcLfoRate;
    zandrel::StaticParameter keyboardModeParameter;
    zandrel::StaticParameter polyphonyParameter;
    zandrel::StaticParameter vintageParameter;
    zandrel::StaticParameter unisonParameter;
    zandrel::StaticParameter seqArpModeParameter;
    zandrel::StaticParameter recordParameter;
    Kortan_XModParameter detuneAmount { timeUnit, 1, 1, zandrel::XModParameterType::Additive };

    zandrel::Value<int>& keyboardHold;
    std::vector<Vellix_XModdedProcessor*> stages;

    std::array<float, maxVoices> voiceDetune {};

    // The keyboard mode and unison as their parameters last delivered them, and which of the
    // two were delivered since the pair was last resolved (audio thread).
    UnisonModeRule::Pair deliveredVoiceMode { Mono, false };
    bool modeDelivered = false;
    bool unisonDelivered = false;
    int voiceModeHeld = 0;

    bool filtersSideBySide;
    std::array<SynthVoice*, maxVoices> soundingVoices {};
    std::array<PelmontVoice*, maxVoices> splitVoices {};
    PelmontVoice::RestClock restClock;
    std::array<FilterLane, maxVoices> filterLanes {};

    // Any thread -> audio thread: the hold went off; applied before the voices render next.
    std::atomic<bool> holdReleasePending { false };

    // The block being rendered (audio thread).
    juce::AudioBuffer<float>* blockBuffer = nullptr;
    int renderedUpTo = 0, eventPosition = 0;
    bool blockAsksForWork = true; // false only between beginBlock and endBlock of a block not asked
    bool outputToOverwrite = false; // until the render endBlock starts has written its buffer
    std::uint32_t voicesMarkedInWord = 0; // bit n: voiceList[n] marks its work in voiceWorkMarks, bit n

    // Another thread announced a tempo change; the LFO period follows at the next update.
    std::atomic<bool> lfoTempoPending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Synthesiser)
};
