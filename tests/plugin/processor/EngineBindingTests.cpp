/*
 * These tests check that the processor's state reaches its engine. They cover the sync switches
 * moving time units to the host tempo, MIDI controllers driving non-parameter targets, the pitch
 * and mod wheels reaching the voices and the synthesiser, preparing again at another sample rate,
 * and modulation speed under different block sizes. Most changes made on the message thread only
 * reach the engine at the next rendered block. So a test sets a value, checks the old state,
 * renders, then checks again. Controller messages are received during a render and applied
 * afterwards by the manager's pending actions.
 */
#include "ProcessorTestSupport.h"

#include "engine/SynthVoice.h"
#include "parameters/ParameterIDs.h"
#include "support/SignalAnalysis.h"

#include <algorithm>
#include <functional>

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;
namespace ids = ParameterIDs;
using Unit = VellixAudioProcessor::TimeUnitIndex;

class EngineBinding : public ProcessorFixture
{
protected:
    // One short block, enough to carry a pending message-thread change into the engine.
    void renderBlock (const juce::MidiBuffer& midi = {}) { render (64, 64, midi); }

    double tempoOf (Unit unit) { return p().getTimeUnit (unit).get_tempo(); }

    /** Maps a controller to a non-parameter target the way learning does. */
    void mapController (const juce::String& target, int cc)
    {
        // The mapping is made for whatever target is focussed, so the focus must be set before
        // createMapping.
        auto& store = p().getMidiCCManager();
        store.setFocussedParam (target);
        store.createMapping (cc);
    }

    void sendController (int cc, int value)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, value), 0);
        renderBlock (midi);
        // Rendering only receives the controller; its effect on the state is applied here, so
        // callers read the state after both steps.
        p().getMidiCCManager().runPendingActions();
    }
};
} // namespace

TEST_F (EngineBinding, EachSyncSwitchMovesOnlyItsTimeUnitToTheHostTempo)
{
    struct Case
    {
        const char* id;
        Unit unit;
    };

    const Case cases[] { { "PPCSync", Unit::performance },
                         { "LFOSync", Unit::lfo },
                         { "XModSync", Unit::crossModulation },
                         { "DelaySync", Unit::delay } };

    // The host runs at 90 BPM while every unsynced unit stays at its own 120.
    playHead.info.setBpm (90.0);
    renderBlock();

    for (const auto& c : cases)
    {
        setPlain (c.id, 1.0f);
        // Changed on the message thread: the switch reaches its unit in the next block.
        EXPECT_DOUBLE_EQ (tempoOf (c.unit), 120.0) << c.id;
        renderBlock();

        // Only the switched unit takes the host's 90; the other three must still read 120.
        for (const auto& other : cases)
            EXPECT_DOUBLE_EQ (tempoOf (other.unit), other.unit == c.unit ? 90.0 : 120.0) << c.id << " / " << other.id;

        // Switching off returns the unit to 120 after one block.
        setPlain (c.id, 0.0f);
        renderBlock();
        EXPECT_DOUBLE_EQ (tempoOf (c.unit), 120.0) << c.id;
    }
}

TEST_F (EngineBinding, ControllerTargetsDriveHoldPlayModeAndSliderView)
{
    mapController (SN::KeyboardHold.toString(), 20);
    mapController (SN::SequencerPlayMode.toString(), 21);
    mapController (SN::SequencerSliderView.toString(), 22);

    struct Case
    {
        int cc, value;
        juce::Identifier property; // empty: the hold value
        int expected;
    };

    // The hold and slider view switch at half travel: 64 is on and 63 is off. The play mode is
    // scaled to 0 to 3 and rounded. For example, 21 / 127 x 3 = 0.50 gives 0, and 22 / 127 x 3 =
    // 0.52 gives 1.
    const Case cases[] {
        { 20, 64, {}, 1 },
        { 20, 63, {}, 0 },
        { 20, 127, {}, 1 },
        { 21, 127, SN::SequencerPlayMode, 3 },
        { 21, 64, SN::SequencerPlayMode, 2 }, // 64 / 127 x 3 = 1.51: a play mode is whole
        { 21, 21, SN::SequencerPlayMode, 0 },
        { 21, 22, SN::SequencerPlayMode, 1 },
        { 22, 64, SN::SequencerSliderView, 1 },
        { 22, 63, SN::SequencerSliderView, 0 },
    };

    for (const auto& c : cases)
    {
        sendController (c.cc, c.value);

        if (c.property.isNull())
        {
            EXPECT_EQ (p().getKeyboardHoldValue().getValue(), c.expected) << c.value;
        }
        else
        {
            const auto stored = p().getProcessorState()[c.property];
            EXPECT_EQ ((int) stored, c.expected) << c.property.toString() << " " << c.value;
            // Fails if the stored value is a fraction that only truncates to the expected integer.
            EXPECT_DOUBLE_EQ ((double) stored, (double) c.expected) << "stored as a whole number";
        }
    }
}

TEST_F (EngineBinding, PitchBendReachesEveryVoiceOnTheAudioThreadOnly)
{
    const auto bendTargets = [this]
    {
        std::vector<float> targets;

        for (int i = 0; i < 6; ++i)
            targets.push_back (p().getSynthesiser().getVoiceFromList (i)->voice.bend.target);

        return targets;
    };

    ASSERT_EQ (p().getSynthesiser().getNumVoicesInList(), 6);

    // The performance panel moves the wheel on the message thread: the voices are the audio
    // thread's, so they follow at the next block.
    p().getPitchBendValue().setValue (16383);
    // Straight after setValue the voices still hold the centred target.
    EXPECT_EQ (bendTargets(), std::vector<float> (6, 0.0f));
    renderBlock();
    // 16383 is the wheel fully up, so every voice targets the whole range.
    EXPECT_EQ (bendTargets(), std::vector<float> (6, 2.0f)) << "default bend range is 2 semitones";

    // A MIDI wheel back to the centre reaches all six.
    juce::MidiBuffer midi;
    // 8192 is the wheel's centre, so the targets return to zero.
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192), 0);
    renderBlock (midi);
    EXPECT_EQ (p().getPitchBendValue().getValue(), 8192);

    for (auto target : bendTargets())
        EXPECT_NEAR (target, 0.0f, 0.001f);
}

TEST_F (EngineBinding, ModWheelSetsTheSynthesiserAmountAndReleaseFlag)
{
    auto& synth = p().getSynthesiser();

    p().getUserState().setProperty (SN::ModWheelSensitivity, 2, nullptr); // High: factor 1
    p().getModWheelValue().setValue (127);
    // The mod wheel reaches the synthesiser at once, without a render; 127 at factor 1 gives the
    // full 1.0.
    EXPECT_FLOAT_EQ (synth.modWheel.load(), 1.0f);
    EXPECT_FALSE (synth.modWheelReleased.load());

    p().getModWheelValue().setValue (0);
    EXPECT_FLOAT_EQ (synth.modWheel.load(), 0.0f);
    // Returning the wheel to 0 raises the release flag.
    EXPECT_TRUE (synth.modWheelReleased.load());
}

TEST_F (EngineBinding, PreparedAgainAtAnotherRateTheVoicesKeepTheirPitch)
{
    setPlain (ids::SawAmp, 1.0f);
    setPlain (ids::ADSRSustain, 1.0f);

    for (const auto sampleRate : { 44100.0, 96000.0 })
    {
        // Preparing again must keep all six voices.
        prepare (sampleRate, 512);
        EXPECT_EQ (p().getSynthesiser().getNumVoicesInList(), 6);

        const auto numSamples = (int) sampleRate;
        const auto out = render (numSamples, 256, chord ({ 57 })); // A3, 220 Hz
        // Only the second half of the one-second render is analysed, well past the note's attack.
        const auto spectrum = signal::magnitudeSpectrum (out.getReadPointer (0, numSamples / 2), (size_t) numSamples / 2, 15);
        EXPECT_NEAR (signal::peakFrequency (spectrum, sampleRate, 150.0, 300.0), 220.0, 2.0) << sampleRate;

        // A3 is released and allowed to sound out before the next rate is prepared.
        render (numSamples / 2, 256, []
                { juce::MidiBuffer m; m.addEvent (juce::MidiMessage::noteOff (1, 57), 0); return m; }());
    }
}
TEST_F (EngineBinding, ModulationRunsAtItsOwnRateWhateverTheBlockSize)
{
    // A one-beat LFO at 120 BPM: two cycles a second, however often the engine is ticked.
    struct Case
    {
        const char* parameter;
        std::function<float (VellixAudioProcessor&)> observe;
    };

    const Case cases[] {
        { "DetuneAmount", [] (VellixAudioProcessor& proc)
          { return proc.getSynthesiser().getVoiceDetune (1); } },
        { "OutputAmp", [] (VellixAudioProcessor& proc)
          { return proc.getOutputStage().getCurrentGain(); } },
    };

    for (const auto& c : cases)
    {
        for (const auto blockSize : { 64, 480 })
        {
            // Each case and block size starts from a new processor, so no LFO phase or smoothing
            // carries over.
            create();
            setPlain (ids::Unison, 1.0f);
            setPlain (c.parameter, 0.5f);
            setPlain (juce::String (c.parameter) + "LfoDepth", 1.0f);
            setPlain (juce::String (c.parameter) + "LfoRate", 1.0f);
            // The note gives the detune and output stage something to modulate.
            render (blockSize, blockSize, chord ({ 60 }));

            std::vector<float> values;

            // Four seconds: 3000 blocks of 64 or 400 of 480, which is eight LFO cycles at two a
            // second.
            for (int i = 0; i < 4 * 48000 / blockSize; ++i)
            {
                render (blockSize, blockSize);
                values.push_back (c.observe (p()));
            }

            const auto [lowest, highest] = std::minmax_element (values.begin(), values.end());
            const auto middle = 0.5f * (*lowest + *highest);
            int cycles = 0;

            // Counts upward crossings of the midpoint between the lowest and highest value seen.
            for (size_t i = 1; i < values.size(); ++i)
                cycles += values[i - 1] < middle && values[i] >= middle ? 1 : 0;

            // The tolerance of one allows for a part cycle at either end of the capture.
            EXPECT_NEAR (cycles, 8, 1) << c.parameter << " in blocks of " << blockSize;
        }
    }
}
} // namespace vellix::test
