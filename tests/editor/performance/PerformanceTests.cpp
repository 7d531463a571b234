/*
 * Drives the editor's performance controls with mouse events and clicks, then checks that the
 * processor's shared values, parameters, state tree and voices follow, and that changes made from
 * the processor side show up on the controls. Most checks either read the result at once or use
 * pumpUntil or deliverToMessageThread to wait until the message thread has applied pending
 * changes. One test renders blocks on a second thread while the message thread works the pads, so
 * that ThreadSanitizer can check the handover between the threads.
 */
#include "PlayPanelFixture.h"

#include <atomic>
#include <thread>

namespace vellix::test
{
namespace
{
// Adds readers for the pitch bend and mod wheel shared values, and a check on the synthesiser's
// voices, to the play panel fixture.
class Performance : public PlayPanelFixture
{
protected:
    int pitchBend() { return processor->getPitchBendValue().getValue(); }
    int modWheel() { return processor->getModWheelValue().getValue(); }

    /** Whether a voice is sounding this note after the next block. */
    bool playsNote (int note)
    {
        auto& synth = processor->getSynthesiser();

        // The first active voice on the note returns true; a synthesiser with no voices, or none
        // sounding the note, gives false.
        for (int i = 0; i < synth.getNumVoices(); ++i)
            if (auto* voice = synth.getVoice (i); voice != nullptr && voice->isVoiceActive() && voice->getCurrentlyPlayingNote() == note)
                return true;

        return false;
    }
};

TEST_F (Performance, BendPadsDriveThePitchWheelAndRestAtTheMidiCentre)
{
    struct Case
    {
        const char* pad;
        float dy; // downwards positive
        int whileDragged;
    };

    // The flat pad with no drag expects the centre, 8192. Sharp at -62.5 expects 12288, half way
    // from 8192 to the top at 16383 (8192 + 4096), within the tolerance of 1.
    for (const auto& c : { Case { "flat", 0.0f, 8192 }, Case { "flat", -125.0f, 16383 }, Case { "flat", 125.0f, 0 },
                           Case { "sharp", -300.0f, 16383 }, Case { "sharp", 300.0f, 0 }, Case { "sharp", -62.5f, 12288 } })
    {
        SCOPED_TRACE (juce::String (c.pad) + " " + juce::String (c.dy));
        // Any pad name other than "flat" selects the sharp pad.
        auto& pad = juce::String (c.pad) == "flat" ? performance().bendFlatPad : performance().bendSharpPad;
        drag (pad, c.dy, false);
        EXPECT_NEAR (pitchBend(), c.whileDragged, 1);
        EXPECT_TRUE (pad.isPressed());

        const auto centre = pad.getLocalBounds().getCentre().toFloat();
        // The release happens at the pad's centre, not where the drag ended. The wheel must still
        // return to 8192.
        pad.mouseUp (mouseAt (pad, centre));
        EXPECT_EQ (pitchBend(), 8192);
        EXPECT_FALSE (pad.isPressed());
    }

    // The bar fraction maps 0, 8192 and 16383 exactly to -1, 0 and 1.
    EXPECT_EQ (Vellix_Global_Effect_Panel::bendBarFraction (8192), 0.0f);
    EXPECT_EQ (Vellix_Global_Effect_Panel::bendBarFraction (16383), 1.0f);
    EXPECT_EQ (Vellix_Global_Effect_Panel::bendBarFraction (0), -1.0f);
}

TEST_F (Performance, LfoPadDrivesTheModWheelAndReleasesToNone)
{
    auto& pad = performance().lfoDepthPad;

    // A drag of -250 reaches the top of 127, and half of that drag gives 63. A downward drag of 40
    // gives 0. After each release the wheel must read 0.
    for (const auto& [dy, expected] : { std::pair { -250.0f, 127 }, std::pair { -125.0f, 63 }, std::pair { 40.0f, 0 } })
    {
        drag (pad, dy, false);
        EXPECT_EQ (modWheel(), expected) << dy;
        pad.mouseUp (mouseAt (pad, {}));
        EXPECT_EQ (modWheel(), 0);
    }
}

TEST_F (Performance, HoldSwitchAndSustainMeetInTheSharedValue)
{
    auto& hold = performance().holdSwitch.imageSwitch;
    clickButton (hold);
    EXPECT_TRUE (hold.getToggleState());
    EXPECT_EQ (processor->getKeyboardHoldValue().getValue(), 1);

    // Sustain from MIDI sets the value; the switch follows without a click of its own.
    int clicks = 0;
    // The counter is attached after the test's own click, so it counts only clicks caused by the
    // value change below.
    hold.onClick = [&]
    { ++clicks; };
    // Writing the shared value directly stands in for MIDI sustain. pumpUntil waits until the
    // switch's toggle state follows.
    processor->getKeyboardHoldValue().setValue (0);
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! hold.getToggleState(); }));
    EXPECT_EQ (clicks, 0);
}

TEST_F (Performance, BendRangeLockIsOneUndoStepAndCoversTheKnob)
{
    // Vintage is set before the lock, so the single undo below shows that it reverts the lock
    // alone.
    setPlain (ParameterIDs::Vintage, 0.3f);
    auto& lock = performance().bendRangeLockSwitch.imageSwitch;
    clickButton (lock);
    EXPECT_TRUE ((bool) state()[SN::BendRangeLock]);
    EXPECT_TRUE (performance().bendRangeLockOverlay.isVisible());
    const auto centre = Vellix_LayoutTable::find ("BendRange")->bounds().getCentre();
    // A hit test at the knob's centre finds the overlay, so the overlay covers the knob and
    // receives its clicks.
    EXPECT_EQ (view.getComponentAt (centre), &performance().bendRangeLockOverlay);

    ASSERT_TRUE (undo().undo());
    EXPECT_FALSE ((bool) state()[SN::BendRangeLock]);
    EXPECT_FALSE (performance().bendRangeLockOverlay.isVisible());
    EXPECT_NEAR (plain (ParameterIDs::Vintage), 0.3f, 1.0e-4f); // the edit before stays
}

TEST_F (Performance, LampIsLitWhileTheSequencerOrArpeggiatorRuns)
{
    // Mode 1 is the only unlit mode. The list returns to 1 after 2 to check that the lamp goes out
    // again.
    for (const auto& [mode, lit] : { std::pair { 1, false }, std::pair { 0, true }, std::pair { 2, true }, std::pair { 1, false } })
    {
        setPlain (ParameterIDs::SeqArpMode, (float) mode);
        EXPECT_TRUE (pumpUntil ([&]
                                { return performance().seqArpLamp.getToggleState() == lit; }))
            << mode;
    }
}

TEST_F (Performance, PadsHoldAndBendRangeWhileTheAudioThreadRendersAndLightsSteps)
{
    // The audio thread renders throughout; the message thread only writes shared values and
    // parameters, which the processor hands over at block starts. Run under ThreadSanitizer.
    // It also lights steps and automates a parameter, as a host does while the editor is open.
    std::atomic<bool> stop { false };
    auto& leds = processor->getSequencer().getStepLedQueue();
    auto* automated = tree().getParameter (ParameterIDs::VCFFreq);
    std::thread render ([&]
                        {
                            juce::AudioBuffer<float> buffer (2, blockSize);
                            juce::MidiBuffer midi;

                            for (int block = 0; ! stop.load(); ++block)
                            {
                                buffer.clear();
                                midi.clear();
                                midi.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 0);
                                processor->processBlock (buffer, midi);
                                // The step index cycles through 0 to 15, and the on state flips
                                // every 16 blocks: block 17 writes step 1, off.
                                leds.write ({ block % 16, (block / 16) % 2 == 0 });
                                // VCFFreq is automated through 0.00 to 0.99 in steps of 0.01, as a
                                // host would from its own thread.
                                automated->setValueNotifyingHost ((float) (block % 100) / 100.0f);
                                // The pause spaces the blocks out so that the message thread's
                                // work interleaves with rendering.
                                std::this_thread::sleep_for (std::chrono::microseconds (200));
                            } });

    auto& p = performance();

    for (int round = 0; round < 20; ++round)
    {
        // Each round drags a little further, from -40 in round 0 to -59 in round 19.
        drag (p.bendSharpPad, -40.0f - (float) round);
        drag (p.lfoDepthPad, -100.0f);
        clickButton (p.holdSwitch.imageSwitch);
        // The rounds set BendRange to 1 through 20.
        setPlain (ParameterIDs::BendRange, (float) (1 + round % 24));
        deliverToMessageThread (*processor);
    }

    // The render thread is stopped and joined before the last delivery, so no block runs during
    // the final checks.
    stop = true;
    render.join();
    deliverToMessageThread (*processor);

    p.bendFlatPad.mouseDown (mouseAt (p.bendFlatPad, {}, juce::ModifierKeys::leftButtonModifier));
    p.bendFlatPad.mouseUp (mouseAt (p.bendFlatPad, {}));
    // After the flat pad's release, the wheel reads the centre, not the 9000 that the render
    // thread sent in each block's MIDI.
    EXPECT_EQ (pitchBend(), 8192);
    EXPECT_EQ (modWheel(), 0);
}

TEST_F (Performance, EveryKeyOfTheKeyboardPlaysItsNoteThroughTheProcessor)
{
    auto& keyboard = *main->keyboardSequencerPanel.keyboardPanel.keyboard;
    ASSERT_TRUE (keyboard.isVisible());
    // The highest key, 84, must fit inside the keyboard's width, with half a pixel of tolerance.
    EXPECT_LE (keyboard.getRectangleForKey (84).getRight(), (float) keyboard.getWidth() + 0.5f);

    for (int note = 48; note <= 84; ++note)
    {
        SCOPED_TRACE (note);
        const auto key = keyboard.getRectangleForKey (note);
        const auto black = juce::MidiMessage::isMidiNoteBlack (note);
        // Black keys are pressed half way down their height. White keys are pressed 5 pixels above
        // their bottom, below where the black keys reach.
        const juce::Point<float> at (key.getCentreX(), black ? key.getY() + key.getHeight() * 0.5f : key.getBottom() - 5.0f);
        ASSERT_EQ (keyboard.getNoteAtPosition (at), note);

        keyboard.mouseDown (mouseAt (keyboard, at, juce::ModifierKeys::leftButtonModifier));
        // One block is rendered after the press so that a voice takes the note. After the release,
        // one more block must clear the note on channel 1.
        renderBlocks (1);
        EXPECT_TRUE (playsNote (note));
        keyboard.mouseUp (mouseAt (keyboard, at));
        renderBlocks (1);
        EXPECT_FALSE (processor->getKeyboardState().isNoteOn (1, note));
    }
}

TEST_F (Performance, ViewSwitchSwapsKeyboardAndSequencerWithoutWritingBack)
{
    auto& holder = main->keyboardSequencerPanel;
    int writes = 0;

    // Counts only changes to SequencerVisible, through a reference so that the test can read the
    // total.
    struct Counter : public juce::ValueTree::Listener
    {
        explicit Counter (int& n)
            : count (n)
        {
        }
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override { count += id == SN::SequencerVisible ? 1 : 0; }
        int& count;
    } counter (writes);

    state().addListener (&counter);
    click (performance().sequencerViewSwitch);
    ASSERT_TRUE (pumpUntil ([&]
                            { return writes == 1; }));
    EXPECT_TRUE (holder.sequencerPanel.isVisible());
    EXPECT_FALSE (holder.keyboardPanel.isVisible());

    // This direct write is the second change counted. A total of exactly 2 shows that the switch
    // followed without writing the property back.
    state().setProperty (SN::SequencerVisible, 0.0, nullptr);
    deliverToMessageThread (*processor);
    EXPECT_EQ (writes, 2); // the switch followed without writing the property again
    EXPECT_EQ (performance().sequencerViewSwitch.getValue(), 0.0);
    EXPECT_TRUE (holder.keyboardPanel.isVisible());
    EXPECT_FALSE (holder.sequencerPanel.isVisible());
    // The listener is removed before the scope ends, where the counter is destroyed.
    state().removeListener (&counter);
}

TEST_F (Performance, KeyboardModeSwitchesShowOneModeAndSetItInOneStep)
{
    auto& v = main->performPanel;

    // Switch 0 is clicked twice in a row to check that clicking the selected mode keeps mode 0.
    for (const auto& [switchIndex, mode] : { std::pair { 1, 1 }, std::pair { 0, 0 }, std::pair { 0, 0 }, std::pair { 3, 3 } })
    {
        clickButton (v.keyboardModeSwitches[(size_t) switchIndex].imageSwitch);
        EXPECT_EQ (juce::roundToInt (plain (ParameterIDs::KeyboardMode)), mode);
        ASSERT_TRUE (pumpUntil ([&]
                                { return v.keyboardModeSwitches[(size_t) switchIndex].imageSwitch.getToggleState(); }));

        // Exactly one of the four switches is on, the one matching the mode.
        for (size_t k = 0; k < 4; ++k)
            EXPECT_EQ (v.keyboardModeSwitches[k].imageSwitch.getToggleState(), (int) k == mode) << k;
    }

    // Mode 2 is set through the parameter, not a click. Switch 3 turns off and switch 2 turns on,
    // even though its bounds are empty and it cannot be clicked.
    setPlain (ParameterIDs::KeyboardMode, 2.0f);
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! v.keyboardModeSwitches[3].imageSwitch.getToggleState(); }));
    EXPECT_TRUE (v.keyboardModeSwitches[2].imageSwitch.getToggleState());
    EXPECT_TRUE (v.keyboardModeSwitches[2].imageSwitch.getBounds().isEmpty()); // Duo has no place
}
} // namespace
} // namespace vellix::test
