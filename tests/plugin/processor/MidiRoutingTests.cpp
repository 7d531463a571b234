/*
 * Checks how incoming MIDI reaches the processor's performance values and its voices. The
 * fixture's send puts one message at sample 0 and renders a single 64-sample block, so each check
 * reads the state that block left behind. setLearning switches MIDI learn on the controller
 * manager's state. The pitch wheel is followed in both modes, while sustain and the mod wheel stop
 * following while learning is on. Note tests compare the RMS of a late window of the output
 * against loud and near-silent thresholds.
 */
#include "ProcessorTestSupport.h"

#include "parameters/ParameterIDs.h"

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;
namespace ids = ParameterIDs;

class MidiRouting : public ProcessorFixture
{
protected:
    void send (const juce::MidiMessage& message)
    {
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        render (64, 64, midi);
    }

    void setLearning (bool on)
    {
        p().getMidiCCManager().getState().setProperty (SN::MidiLearn, on, nullptr);
    }
};
} // namespace

TEST_F (MidiRouting, PitchWheelIsFollowedAlsoWhileLearning)
{
    struct Case
    {
        int lsb, msb, expected;
    };

    // The 14-bit value is msb × 128 + lsb: 0x40 gives 8192, 0x7f/0x7f gives 16383, and lsb 1 on
    // top of 0x40 gives 8193.
    const Case cases[] { { 0x00, 0x40, 8192 }, { 0x7f, 0x7f, 16383 }, { 0x00, 0x00, 0 }, { 0x01, 0x40, 8193 } };

    for (const auto learning : { false, true })
    {
        setLearning (learning);

        for (const auto& c : cases)
        {
            // Status 0xe3 is a pitch wheel on MIDI channel 4, showing the wheel is taken from any
            // channel.
            send (juce::MidiMessage (0xe3, c.lsb, c.msb)); // any channel
            EXPECT_EQ (p().getPitchBendValue().getValue(), c.expected) << "learning " << learning;
        }
    }
}

TEST_F (MidiRouting, SustainAndModWheelFollowTheirControllersUnlessLearning)
{
    // Controller 64 counts as pressed from 64 upward: 64 sets the hold and 63 clears it.
    send (juce::MidiMessage::controllerEvent (5, 64, 64));
    EXPECT_EQ (p().getKeyboardHoldValue().getValue(), 1);
    send (juce::MidiMessage::controllerEvent (5, 64, 63));
    EXPECT_EQ (p().getKeyboardHoldValue().getValue(), 0);

    struct Case
    {
        int sensitivity, expected;
    };

    // Low, Medium, High, Off: 127 x 0.1, x 0.25, x 1, x 0, truncated.
    const Case cases[] { { 0, 12 }, { 1, 31 }, { 2, 127 }, { 3, 0 } };

    for (const auto& c : cases)
    {
        p().getUserState().setProperty (SN::ModWheelSensitivity, c.sensitivity, nullptr);
        // Each case moves the wheel from 0 to 127, so the value read is 127 scaled by that
        // sensitivity.
        send (juce::MidiMessage::controllerEvent (1, 1, 0));
        send (juce::MidiMessage::controllerEvent (1, 1, 127));
        EXPECT_EQ (p().getModWheelValue().getValue(), c.expected) << "sensitivity " << c.sensitivity;
    }

    p().getUserState().setProperty (SN::ModWheelSensitivity, 2, nullptr);
    // Before learning starts, the wheel is left at 40 and the hold pressed; while learning,
    // neither 100 nor a released sustain may move them.
    send (juce::MidiMessage::controllerEvent (1, 1, 40));
    send (juce::MidiMessage::controllerEvent (1, 64, 127));

    setLearning (true);
    send (juce::MidiMessage::controllerEvent (1, 1, 100));
    send (juce::MidiMessage::controllerEvent (1, 64, 0));
    EXPECT_EQ (p().getModWheelValue().getValue(), 40);
    EXPECT_EQ (p().getKeyboardHoldValue().getValue(), 1);
}

TEST_F (MidiRouting, LearntControllerMovesItsParameterFromTheAudioThread)
{
    auto& store = p().getMidiCCManager();
    setLearning (true);
    store.setFocussedParam (ids::VCFResonance);
    // With learning on and resonance focussed, controller 20 becomes its assignment once the
    // collector is drained.
    send (juce::MidiMessage::controllerEvent (1, 20, 10));
    store.timerCallback(); // the learn collector is drained on the message thread
    setLearning (false);
    ASSERT_EQ (store.getCCNumberForParam (ids::VCFResonance), 20);

    send (juce::MidiMessage::controllerEvent (1, 20, 127));
    // The full controller range maps onto the parameter's whole range: 127 reaches plain 1.0 and 0
    // reaches 0.0.
    EXPECT_FLOAT_EQ (plain (ids::VCFResonance), 1.0f);
    send (juce::MidiMessage::controllerEvent (1, 20, 0));
    EXPECT_FLOAT_EQ (plain (ids::VCFResonance), 0.0f);
}

TEST_F (MidiRouting, OnScreenKeyboardNotesSoundLikeMidiNotes)
{
    setPlain (ids::SawAmp, 1.0f);
    setPlain (ids::ADSRSustain, 1.0f);
    // A first block renders with no note, so the parameter values set above are in place before
    // the keyboard note starts.
    render (256, 256);

    p().getKeyboardState().noteOn (1, 60, 0.8f);
    const auto out = render (9600, 256);
    // Measured over the second half, after the attack, where a held saw must be clearly audible.
    EXPECT_GT (rms (out, 4800, 4800), 0.01f);

    p().getKeyboardState().noteOff (1, 60, 0.0f);
    const auto after = render (48000, 256);
    EXPECT_LT (rms (after, 24000, 24000), 1.0e-4f);
}

TEST_F (MidiRouting, HostNotesShowOnTheOnScreenKeyboardWithoutPlayingTwice)
{
    setPlain (ids::SawAmp, 1.0f);
    setPlain (ids::ADSRSustain, 1.0f);
    // Zero release and the delay and reverb switched off, so any sound after the release can only
    // come from a note still held.
    setPlain (ids::ADSRRelease, 0.0f);
    setPlain (ids::DelayState, 0.0f);
    setPlain (ids::ReverbState, 0.0f);
    render (256, 256);

    auto& keyboard = p().getKeyboardState();
    render (2048, 256, chord ({ 60 }, 100));
    // The key appears on the on-screen keyboard only after the message thread has run.
    EXPECT_TRUE (pumpUntil ([&]
                            { return keyboard.isNoteOn (1, 60); }));

    // Shown, not pressed: the key the keyboard now shows is not sent back as a second note,
    // so the host's release leaves nothing sounding.
    juce::MidiBuffer release;
    release.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    const auto released = render (4096, 256, release);
    EXPECT_LT (rms (released, 2048, 2048), 1.0e-4f);

    EXPECT_TRUE (pumpUntil ([&]
                            { return ! keyboard.isNoteOn (1, 60); }));
    // After the keyboard has shown the release, any note it sent back would reach the next blocks;
    // those must stay silent.
    deliverToMessageThread();
    const auto after = render (4096, 256);
    EXPECT_LT (rms (after, 0, 4096), 1.0e-4f);
}

TEST_F (MidiRouting, TheMidiBufferIsEmptyAfterEveryBlock)
{
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 10);
    midi.addEvent (juce::MidiMessage::programChange (1, 3), 20);

    // Even a program change and an unused controller are consumed: nothing is passed back to the
    // host.
    p().processBlock (buffer, midi);
    EXPECT_TRUE (midi.isEmpty());
}
} // namespace vellix::test
