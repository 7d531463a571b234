// The step sequencer in the running editor at the default width, used through the window as a
// user does: rotate and reset move and overwrite notes and velocities whatever the step locks
// hold, so that what plays, what the faders show and what a session saves agree, while the
// locks keep out every other change a user makes; Reset restarts a playing sequence without
// stopping it; the play-mode knob turns and the engine plays in the mode it shows, a pattern
// latched by the hold running on where that mode runs with keys; a sequence that stops shows
// no step playing; and a step's value pop-up reads the note names it shows.

#include "EditorTestSupport.h"

#include "editor/Kortan_Sequencer_Panel.h"
#include "editor/Vellix_Global_Effect_Panel.h"
#include "gui/TooltipHandler.h"
#include "gui/VOReze_Image_Keyboard.h"
#include "support/CodedImages.h"
#include "support/PeerMouse.h"
#include "support/StateXml.h"

#include <thread>

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;

class SequencerInTheWindow : public EditorFixture
{
protected:
    void openSequencer (bool extended)
    {
        // Without the pictures a message covers the view and takes its clicks.
        installBuiltPictures();
        createProcessor();
        processor->setPlayHead (&playHead);
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
        processorData().setProperty (SN::ExtendMode, extended, nullptr);
        processorData().setProperty (SN::SequencerVisible, true, nullptr);
        open().setSize (1185, 10);
        settle();
        mouse = std::make_unique<PeerMouse> (*editor);
    }

    void TearDown() override
    {
        mouse.reset();
        EditorFixture::TearDown();
    }

    Kortan_Sequencer_Panel& panel()
    {
        auto panels = showingComponentsOf<Kortan_Sequencer_Panel> (*editor);
        EXPECT_EQ (panels.size(), 1u);
        return *panels.front();
    }

    void click (juce::Component& c, juce::Point<float> p)
    {
        ASSERT_TRUE (c.isShowing()) << c.getName();
        mouse->click (c, p);
        deliverToMessageThread (*processor);
    }

    void click (juce::Component& c) { click (c, c.getLocalBounds().getCentre().toFloat()); }

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor->getParameterTree().getParameter (id); }

    int plain (const juce::String& id)
    {
        auto& p = parameter (id);
        return juce::roundToInt (p.convertFrom0to1 (p.getValue()));
    }

    void setPlain (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    /** Blocks as a host renders them, the transport moving on while it plays. */
    void render (int numSamples, const juce::MidiBuffer& events = {})
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        for (int start = 0; start < numSamples; start += blockSize)
        {
            block.clear();
            midi.clear();
            midi.addEvents (events, start, blockSize, -start);
            processor->processBlock (block, midi);

            if (playHead.info.getIsPlaying())
            {
                const auto samples = playHead.info.getTimeInSamples().orFallback (0);
                const auto quarterNotes = playHead.info.getPpqPosition().orFallback (0.0);
                playHead.info.setTimeInSamples (samples + blockSize);
                playHead.info.setPpqPosition (quarterNotes + blockSize * 120.0 / 60.0 / rate);
            }
        }
    }

    /** A key as the system gives it to the focused component. */
    void press (const juce::KeyPress& key)
    {
        ASSERT_NE (editor->getPeer(), nullptr);
        editor->getPeer()->handleKeyPress (key);
        deliverToMessageThread (*processor);
    }

    /** Tab from the start until the component has the keyboard focus. */
    void tabOnto (juce::Component& start, juce::Component& target)
    {
        start.grabKeyboardFocus();

        for (int presses = 0; presses < 400 && ! target.hasKeyboardFocus (false); ++presses)
            press (juce::KeyPress (juce::KeyPress::tabKey));

        ASSERT_TRUE (target.hasKeyboardFocus (false)) << "Tab never reached " << target.getName();
    }

    /** RUN: the mode switch at its lowest position, Seq. */
    void chooseSeqMode()
    {
        auto& mode = panel().modeSwitch;
        click (mode, { mode.getWidth() * 0.5f, mode.getHeight() - 2.0f });
        ASSERT_EQ (plain (ParameterIDs::SeqArpMode), 0);
    }

    /** The steps the engine starts while rendering up to numSamples, in order (1 to 16), from
        its step lights; stops once `count` have started. */
    std::vector<int> stepsStarting (int count, int numSamples, const juce::MidiBuffer& events = {})
    {
        std::vector<int> started;
        auto last = processor->getSequencer().getLitSteps();

        for (int done = 0; done < numSamples && (int) started.size() < count; done += blockSize)
        {
            render (blockSize, done == 0 ? events : juce::MidiBuffer());
            const auto lit = processor->getSequencer().getLitSteps();

            if (lit != 0 && lit != last)
                started.push_back (juce::findHighestSetBit (lit) + 1);

            last = lit;
        }

        return started;
    }

    static juce::MidiBuffer key (bool down, int note = 60)
    {
        juce::MidiBuffer events;
        events.addEvent (down ? juce::MidiMessage::noteOn (1, note, 1.0f) : juce::MidiMessage::noteOff (1, note), 0);
        return events;
    }

    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 256;
    static constexpr int samplesPerStep = 2000; // rate "1/48" at 120 BPM
    TestPlayHead playHead;
    std::unique_ptr<PeerMouse> mouse;
};

//==============================================================================
class StepLocks : public SequencerInTheWindow
{
protected:
    using Steps = std::vector<int>;

    struct Seen
    {
        Steps notes, velocities;
    };

    Seen parameters()
    {
        Seen seen;

        for (size_t i = 0; i < numChecked; ++i)
        {
            seen.notes.push_back (plain (ParameterIDs::StepNotes[i]));
            seen.velocities.push_back (plain (ParameterIDs::StepVelocities[i]));
        }

        return seen;
    }

    /** What the sequence plays, once the audio thread has taken its changes. */
    Seen engine()
    {
        render (4 * blockSize);
        Seen seen;
        auto& steps = processor->getSequencer().getSequence().steps;

        for (size_t i = 0; i < numChecked; ++i)
        {
            seen.notes.push_back (steps[i].getMidiNote());
            seen.velocities.push_back (juce::roundToInt (steps[i].velocity.getValue()));
        }

        return seen;
    }

    /** The step values a saved session holds. */
    Seen saved()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        Seen seen;

        const auto value = [&xml] (const juce::String& id)
        {
            const auto* found = xml != nullptr ? vellix::test::findParamElement (*xml, id) : nullptr;
            return found != nullptr ? juce::roundToInt (found->getDoubleAttribute ("value")) : -1;
        };

        for (size_t i = 0; i < numChecked; ++i)
        {
            seen.notes.push_back (value (ParameterIDs::StepNotes[i]));
            seen.velocities.push_back (value (ParameterIDs::StepVelocities[i]));
        }

        return seen;
    }

    /** What the step faders and the displays over them show. */
    Seen shown()
    {
        auto& s = panel();
        Seen seen;

        for (size_t i = 0; i < numChecked; ++i)
        {
            const auto note = juce::roundToInt (s.noteSliders[i].slider.getValue());
            const auto velocity = juce::roundToInt (s.velocitySliders[i].slider.getValue());
            EXPECT_EQ (juce::roundToInt (s.noteDisplays[i].display.getValue()), note) << "step " << i + 1;
            EXPECT_EQ (juce::roundToInt (s.velocityDisplays[i].display.getValue()), velocity) << "step " << i + 1;
            seen.notes.push_back (note);
            seen.velocities.push_back (velocity);
        }

        return seen;
    }

    void expectEverywhere (const Steps& notes, const Steps& velocities)
    {
        for (const auto& [where, seen] : { std::pair { "parameters", parameters() }, std::pair { "engine", engine() },
                                           std::pair { "saved session", saved() }, std::pair { "faders", shown() } })
        {
            EXPECT_EQ (seen.notes, notes) << where;
            EXPECT_EQ (seen.velocities, velocities) << where;
        }
    }

    void setLocks (bool notes, bool velocities)
    {
        auto& s = panel();

        // Through the switches, as the user locks.
        if ((bool) processorData()[SN::NoteLock] != notes)
            click (s.noteLockSwitch.imageSwitch);

        if ((bool) processorData()[SN::VelocityLock] != velocities)
            click (s.velocityLockSwitch.imageSwitch);

        ASSERT_EQ ((bool) processorData()[SN::NoteLock], notes);
        ASSERT_EQ ((bool) processorData()[SN::VelocityLock], velocities);
    }

    static constexpr size_t numChecked = 6;
    const Steps startNotes { 60, 62, 64, 65, 70, 71 };
    const Steps startVelocities { 10, 20, 30, 40, 50, 60 };
};

TEST_F (StepLocks, RotateAndResetActOnLockedStepsEverywhereAndRandomiseHonoursTheLocks)
{
    openSequencer (true);
    auto& s = panel();
    setPlain (ParameterIDs::SequencerLength, 4.0f);
    setPlain (ParameterIDs::SequencerRandomiseKey, 5.0f); // "E" "Major": reset notes are 64

    struct Lock
    {
        bool notes, velocities;
    };

    for (const auto lock : { Lock { true, false }, Lock { false, true }, Lock { true, true } })
    {
        SCOPED_TRACE (juce::String ("note lock ") + (lock.notes ? "on" : "off") + ", velocity lock " + (lock.velocities ? "on" : "off"));
        setLocks (false, false);

        for (size_t i = 0; i < numChecked; ++i)
        {
            setPlain (ParameterIDs::StepNotes[i], (float) startNotes[i]);
            setPlain (ParameterIDs::StepVelocities[i], (float) startVelocities[i]);
        }

        deliverToMessageThread (*processor);
        setLocks (lock.notes, lock.velocities);

        click (s.rotateLeftButton.button);
        const Steps leftNotes { 62, 64, 65, 60, 70, 71 }, leftVelocities { 20, 30, 40, 10, 50, 60 };
        expectEverywhere (leftNotes, leftVelocities);

        // One undo step, undone and redone whole whatever the locks hold.
        ASSERT_TRUE (processor->getUndoManager().undo());
        expectEverywhere (startNotes, startVelocities);
        ASSERT_TRUE (processor->getUndoManager().redo());
        expectEverywhere (leftNotes, leftVelocities);

        click (s.rotateRightButton.button);
        click (s.rotateRightButton.button);
        expectEverywhere ({ 65, 60, 62, 64, 70, 71 }, { 40, 10, 20, 30, 50, 60 });

        // Randomise leaves what is locked alone.
        const auto before = parameters();
        click (s.randomiseButton.button);
        const auto after = parameters();

        if (lock.notes)
            EXPECT_EQ (after.notes, before.notes);

        if (lock.velocities)
            EXPECT_EQ (after.velocities, before.velocities);

        expectEverywhere (after.notes, after.velocities);

        click (s.resetButton.button);
        expectEverywhere (Steps (numChecked, 64), Steps (numChecked, 60));
    }
}

TEST_F (StepLocks, TheLockStillKeepsHostPatchAndAttachmentChangesOut)
{
    openSequencer (true);
    auto& s = panel();

    for (size_t i = 0; i < numChecked; ++i)
    {
        setPlain (ParameterIDs::StepNotes[i], (float) startNotes[i]);
        setPlain (ParameterIDs::StepVelocities[i], (float) startVelocities[i]);
    }

    deliverToMessageThread (*processor);
    setLocks (true, true);

    // A session saved now holds the start values and the locks.
    juce::MemoryBlock session;
    processor->getStateInformation (session);

    click (s.resetButton.button);
    const Steps resetNotes (numChecked, 59), resetVelocities (numChecked, 60);
    expectEverywhere (resetNotes, resetVelocities);

    // Host automation, on a thread of its own.
    std::thread host ([this]
                      {
                          for (size_t i = 0; i < numChecked; ++i)
                          {
                              setPlain (ParameterIDs::StepNotes[i], 100.0f);
                              setPlain (ParameterIDs::StepVelocities[i], 100.0f);
                          } });
    host.join();
    deliverToMessageThread (*processor);
    expectEverywhere (resetNotes, resetVelocities);

    // The faders, dragged through the window in both views: the lock's layer takes the drag.
    const auto dragUp = [this] (juce::Component& c)
    {
        const auto centre = c.getLocalBounds().getCentre().toFloat();
        mouse->move (c, centre);
        mouse->down (c, centre);
        mouse->drag (c, centre.translated (0.0f, -40.0f));
        mouse->up (c, centre.translated (0.0f, -40.0f));
        deliverToMessageThread (*processor);
    };

    dragUp (s.noteSliders[0].slider);
    click (s.velocitiesClickArea);
    dragUp (s.velocitySliders[0].slider);
    click (s.notesClickArea);
    expectEverywhere (resetNotes, resetVelocities);

    // A restored session.
    processor->setStateInformation (session.getData(), (int) session.getSize());
    deliverToMessageThread (*processor);
    expectEverywhere (resetNotes, resetVelocities);

    // Unlocked, the same session is taken.
    setLocks (false, false);
    processor->setStateInformation (session.getData(), (int) session.getSize());
    deliverToMessageThread (*processor);
    setLocks (false, false);
    expectEverywhere (startNotes, startVelocities);
}

//==============================================================================
/** How a running sequence is stopped. */
enum class Stop
{
    runSwitchOff,
    transportStop,
    keysReleased
};

class StoppedSequence : public SequencerInTheWindow,
                        public ::testing::WithParamInterface<std::tuple<Stop, bool>>
{
protected:
    std::vector<int> litSteps()
    {
        std::vector<int> lit;
        auto& s = panel();

        for (size_t i = 0; i < s.stepLeds.size(); ++i)
            if (s.stepLeds[i]->isLit)
                lit.push_back ((int) i + 1);

        return lit;
    }

    /** The panel has drained every light change the audio thread queued so far. */
    void showQueuedLights()
    {
        deliverToMessageThread (*processor);
        auto& queue = processor->getSequencer().getStepLedQueue();
        ASSERT_TRUE (pumpUntil ([&]
                                { return queue.getNumReady() == 0; }));
        settle();
    }
};

TEST_P (StoppedSequence, ShowsNoStepPlaying)
{
    const auto [stop, extended] = GetParam();
    openSequencer (extended);
    auto& s = panel();

    setPlain (ParameterIDs::SequencerLength, 8.0f);
    setPlain (ParameterIDs::SequencerRate, 12.0f); // 1/48: 2000 samples a step at 120 BPM

    for (size_t i = 0; i < 16; ++i)
        setPlain (ParameterIDs::StepVelocities[i], 100.0f);

    juce::MidiBuffer keyDown, keyUp;
    keyDown.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    keyUp.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

    switch (stop)
    {
        case Stop::runSwitchOff:
            break;
        case Stop::transportStop:
            processorData().setProperty (SN::SequencerPlayMode, 1.0, nullptr);
            playHead.play (0.0, 0);
            break;
        case Stop::keysReleased:
            processorData().setProperty (SN::SequencerPlayMode, 2.0, nullptr);
            break;
    }

    // RUN: the mode switch at its lowest position, Seq.
    auto& mode = s.modeSwitch;
    click (mode, { mode.getWidth() * 0.5f, mode.getHeight() - 2.0f });
    ASSERT_EQ (plain (ParameterIDs::SeqArpMode), 0);

    // The sequencer takes its mode and play mode before the key comes.
    render (blockSize);

    if (stop == Stop::keysReleased)
        render (blockSize, keyDown);

    // Into the second step.
    render (3000);
    showQueuedLights();
    ASSERT_FALSE (litSteps().empty()) << "no step light came on";

    switch (stop)
    {
        case Stop::runSwitchOff:
            // The middle position, Off.
            click (mode, mode.getLocalBounds().getCentre().toFloat());
            ASSERT_EQ (plain (ParameterIDs::SeqArpMode), 1);
            break;
        case Stop::transportStop:
            playHead.stop();
            break;
        case Stop::keysReleased:
            render (blockSize, keyUp);
            break;
    }

    render (4 * blockSize);
    showQueuedLights();
    EXPECT_EQ (litSteps(), std::vector<int>());
    EXPECT_EQ (processor->getSequencer().getLitSteps(), 0u);

    // And so it stays while blocks go on.
    render (8000);
    showQueuedLights();
    EXPECT_EQ (litSteps(), std::vector<int>());
}

std::string stopName (const ::testing::TestParamInfo<std::tuple<Stop, bool>>& info)
{
    static const char* const names[] = { "RunSwitchOff", "TransportStop", "KeysReleased" };
    return std::string (names[(int) std::get<0> (info.param)]) + (std::get<1> (info.param) ? "Extended" : "Collapsed");
}

INSTANTIATE_TEST_SUITE_P (Stops, StoppedSequence,
                          ::testing::Combine (::testing::Values (Stop::runSwitchOff, Stop::transportStop, Stop::keysReleased),
                                              ::testing::Bool()),
                          stopName);

//==============================================================================
/** A sequence playing with its key held or latched when Reset is clicked. */
struct ResetCase
{
    const char* name;
    int playMode;
    bool hold; // the HOLD switch latches the key
    bool keyReleased; // the key is let go before Reset
    int noteOrder;
    std::vector<int> stepsAfterReset;
};

class ResetWhilePlaying : public SequencerInTheWindow,
                          public ::testing::WithParamInterface<ResetCase>
{
};

TEST_P (ResetWhilePlaying, KeepsTheKeysAndGoesOnFromTheFirstStep)
{
    const auto& c = GetParam();
    openSequencer (true);
    auto& s = panel();

    setPlain (ParameterIDs::SequencerLength, 8.0f);
    setPlain (ParameterIDs::SequencerRate, 12.0f);
    setPlain (ParameterIDs::SequencerNoteOrder, (float) c.noteOrder);
    setPlain (ParameterIDs::SequencerRandomiseKey, 5.0f); // "E" "Major": reset notes are 64

    for (size_t i = 0; i < 16; ++i)
    {
        setPlain (ParameterIDs::StepNotes[i], 60.0f + (float) i);
        setPlain (ParameterIDs::StepVelocities[i], 100.0f);
    }

    processorData().setProperty (SN::SequencerPlayMode, c.playMode, nullptr);
    chooseSeqMode();
    render (blockSize);

    auto& hold = showingComponentsOf<Vellix_Global_Effect_Panel> (*editor).front()->holdSwitch.imageSwitch;

    if (c.hold)
    {
        click (hold);
        ASSERT_EQ (processor->getKeyboardHoldValue().getValue(), 1);
    }

    render (blockSize, key (true));

    if (c.keyReleased)
        render (blockSize, key (false));

    ASSERT_EQ (stepsStarting (2, 4 * samplesPerStep).size(), 2u) << "the sequence is not playing";

    click (s.resetButton.button);
    EXPECT_EQ (stepsStarting ((int) c.stepsAfterReset.size(), 8 * samplesPerStep), c.stepsAfterReset);

    // The key stays held or latched, and the steps hold the key's root note and velocity 60.
    auto& sequencer = processor->getSequencer();
    auto& sequence = sequencer.getSequence();

    if (c.playMode >= 2)
    {
        ASSERT_EQ (sequence.keyList.size(), 1u);
        EXPECT_EQ (sequence.keyList.front().note, 60);
    }

    for (size_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ (sequence.steps[i].getMidiNote(), 64) << "step " << i + 1;
        EXPECT_EQ (juce::roundToInt (sequence.steps[i].velocity.getValue()), 60) << "step " << i + 1;
    }

    EXPECT_EQ (sequencer.getRecordPosition(), 0);

    if (c.hold)
    {
        EXPECT_EQ (processor->getKeyboardHoldValue().getValue(), 1);
        EXPECT_TRUE (hold.getToggleState());
    }
}

INSTANTIATE_TEST_SUITE_P (Keys, ResetWhilePlaying,
                          ::testing::Values (ResetCase { "KeyHeld", 2, false, false, 0, { 1, 2, 3 } },
                                             ResetCase { "KeyLatchedByHold", 2, true, true, 0, { 1, 2, 3 } },
                                             ResetCase { "KeysLatchedByPlayMode", 3, false, true, 0, { 1, 2, 3 } },
                                             ResetCase { "LatchedBackwards", 3, false, true, 1, { 8, 7, 6 } },
                                             ResetCase { "LatchedForwardsAndBackwards", 3, false, true, 2, { 1, 2, 3, 4 } },
                                             ResetCase { "NoKeyNeeded", 0, false, false, 0, { 1, 2, 3 } }),
                          [] (const ::testing::TestParamInfo<ResetCase>& info)
                          { return std::string (info.param.name); });

//==============================================================================
class PlayModeKnob : public SequencerInTheWindow
{
protected:
    void SetUp() override
    {
        SequencerInTheWindow::SetUp();
        // The knob's strip coded frame by frame: a pixel at its centre names the frame drawn.
        coded.set (knobStrip, Coded::strip (knobTag, 127));
    }

    int frameShown()
    {
        auto& knob = panel().playModeKnob.slider;
        const auto snapshot = knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);
        const auto [tag, frame] = Coded::decode (snapshot.getPixelAt (snapshot.getWidth() / 2, snapshot.getHeight() / 2));
        return tag == knobTag ? frame : -1;
    }

    /** The knob, the property and the engine all stand at mode; what undo and redo do to the
        last change shows that it was one undo step of its own. */
    void expectMode (int mode, int previous, const char* how)
    {
        SCOPED_TRACE (how);
        auto& knob = panel().playModeKnob.slider;
        const auto seenEverywhere = [&] (int m)
        {
            render (blockSize);
            EXPECT_EQ (juce::roundToInt (knob.getValue()), m);
            EXPECT_EQ (frameShown(), m * 42) << "the knob does not show mode " << m;
            EXPECT_EQ ((int) processorData()[SN::SequencerPlayMode], m);
            EXPECT_EQ (processor->getSequencer().getPlayMode(), m);
        };

        seenEverywhere (mode);
        ASSERT_TRUE (processor->getUndoManager().undo());
        seenEverywhere (previous);
        ASSERT_TRUE (processor->getUndoManager().redo());
        seenEverywhere (mode);
    }

    static constexpr int knobTag = 0x31;
    const juce::String knobStrip { "3D/vellix-small-knob.png" };
    ScopedCodedImages coded;
};

TEST_F (PlayModeKnob, TakesDragsWheelAndKeysAsOneUndoStepEach)
{
    openSequencer (true);
    auto& s = panel();
    auto& knob = s.playModeKnob.slider;
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    ASSERT_EQ (plain (ParameterIDs::SeqArpMode), 1); // Off
    ASSERT_EQ (frameShown(), 0);

    // 250 px of the knob's own make a full turn: 100 px is 1.2 modes, which snaps to one.
    const auto step = 100.0f;
    mouse->move (knob, centre);
    mouse->down (knob, centre);
    mouse->drag (knob, centre.translated (0.0f, -step));
    mouse->up (knob, centre.translated (0.0f, -step));
    deliverToMessageThread (*processor);
    expectMode (1, 0, "drag");

    mouse->wheel (knob, centre, 1.0f);
    deliverToMessageThread (*processor);
    expectMode (2, 1, "wheel");

    tabOnto (s.lengthFader.slider, knob);
    press (juce::KeyPress (juce::KeyPress::upKey));
    expectMode (3, 2, "arrow up");
    press (juce::KeyPress (juce::KeyPress::upKey));
    expectMode (3, 2, "arrow up at the end");
    press (juce::KeyPress (juce::KeyPress::downKey));
    expectMode (2, 3, "arrow down");

    // In Seq mode as in Off.
    chooseSeqMode();
    tabOnto (s.lengthFader.slider, knob);
    press (juce::KeyPress (juce::KeyPress::downKey));
    expectMode (1, 2, "arrow down in Seq mode");
}

TEST_F (PlayModeKnob, TheEnginePlaysInEachModeItShows)
{
    openSequencer (true);
    auto& s = panel();
    auto& knob = s.playModeKnob.slider;
    setPlain (ParameterIDs::SequencerLength, 8.0f);
    setPlain (ParameterIDs::SequencerRate, 12.0f);

    for (size_t i = 0; i < 16; ++i)
        setPlain (ParameterIDs::StepVelocities[i], 100.0f);

    chooseSeqMode();
    render (blockSize);
    tabOnto (s.lengthFader.slider, knob);

    const auto chooseMode = [&] (int mode)
    {
        while (juce::roundToInt (knob.getValue()) < mode)
            press (juce::KeyPress (juce::KeyPress::upKey));

        while (juce::roundToInt (knob.getValue()) > mode)
            press (juce::KeyPress (juce::KeyPress::downKey));

        ASSERT_EQ (frameShown(), mode * 42);
        render (blockSize);
        ASSERT_EQ (processor->getSequencer().getPlayMode(), mode);
    };

    const auto plays = [&] (const juce::MidiBuffer& events = {})
    { return stepsStarting (2, 3 * samplesPerStep, events).size() == 2; };

    // Mode 3 first: the knob starts at 0, and a change of mode is what clears its keys.
    chooseMode (3);
    EXPECT_FALSE (plays()) << "mode 3 without a key";
    EXPECT_TRUE (plays (key (true))) << "mode 3 with a key";
    EXPECT_TRUE (plays (key (false))) << "mode 3, the key latched";

    chooseMode (2);
    EXPECT_FALSE (plays()) << "mode 2 without a key";
    EXPECT_TRUE (plays (key (true))) << "mode 2 with a key held";
    render (blockSize, key (false));
    EXPECT_FALSE (plays()) << "mode 2, the key released";

    chooseMode (1);
    EXPECT_FALSE (plays()) << "mode 1, transport stopped";
    playHead.play (0.0, 0);
    EXPECT_TRUE (plays()) << "mode 1, transport playing";
    playHead.stop();
    render (blockSize);
    EXPECT_FALSE (plays()) << "mode 1, transport stopped again";

    chooseMode (0);
    EXPECT_TRUE (plays()) << "mode 0";
}

TEST_F (PlayModeKnob, APatternLatchedByHoldRunsOnInEveryModeThatRunsWithKeys)
{
    openSequencer (true);
    auto& s = panel();
    auto& knob = s.playModeKnob.slider;
    auto& performance = *showingComponentsOf<Vellix_Global_Effect_Panel> (*editor).front();
    setPlain (ParameterIDs::KeyboardMode, 3.0f); // Poly: a key may meet a voice still on its note
    setPlain (ParameterIDs::SequencerLength, 8.0f);
    setPlain (ParameterIDs::SequencerRate, 12.0f);

    for (size_t i = 0; i < 16; ++i)
        setPlain (ParameterIDs::StepVelocities[i], 100.0f);

    chooseSeqMode();
    render (blockSize);

    const auto chooseMode = [&] (int mode)
    {
        tabOnto (s.lengthFader.slider, knob);

        while (juce::roundToInt (knob.getValue()) < mode)
            press (juce::KeyPress (juce::KeyPress::upKey));

        while (juce::roundToInt (knob.getValue()) > mode)
            press (juce::KeyPress (juce::KeyPress::downKey));

        render (blockSize);
        ASSERT_EQ (processor->getSequencer().getPlayMode(), mode);
    };

    const auto plays = [&]
    { return stepsStarting (2, 3 * samplesPerStep).size() == 2; };

    // A key of the on-screen keyboard, pressed and let go, the keyboard shown in the
    // sequencer's place for it and the sequencer shown again afterwards.
    const auto playKey = [&] (int note)
    {
        click (performance.sequencerViewSwitch);
        auto& keyboard = *showingComponentsOf<VOReze_Image_Keyboard> (*editor).front();
        const auto area = keyboard.getRectangleForKey (note);
        const juce::Point<float> at (area.getCentreX(), area.getBottom() - 5.0f);
        ASSERT_EQ (keyboard.getNoteAtPosition (at), note);
        mouse->down (keyboard, at);
        render (blockSize);
        mouse->up (keyboard, at);
        render (blockSize);
        click (performance.sequencerViewSwitch);
        ASSERT_TRUE (knob.isShowing());
    };

    click (performance.holdSwitch.imageSwitch);
    ASSERT_EQ (processor->getKeyboardHoldValue().getValue(), 1);

    // Latched at the first position, where the sequence runs without keys, then turned.
    playKey (72);
    EXPECT_TRUE (plays()) << "runs always";
    chooseMode (2);
    EXPECT_TRUE (plays()) << "runs while a key is held: the latched key";
    chooseMode (3);
    EXPECT_TRUE (plays()) << "runs while keys remain: the latched key";
    chooseMode (1);
    EXPECT_FALSE (plays()) << "follows the stopped transport";
    chooseMode (2);
    EXPECT_TRUE (plays()) << "back to running while a key is held";

    // The hold let go: no key is held any more.
    click (performance.holdSwitch.imageSwitch);
    ASSERT_EQ (processor->getKeyboardHoldValue().getValue(), 0);
    render (blockSize);
    EXPECT_FALSE (plays()) << "the hold released";

    // Held again, the same key starts it again, though the voices still have the note the
    // steps played (72, as the steps' own notes are).
    click (performance.holdSwitch.imageSwitch);
    playKey (72);
    EXPECT_TRUE (plays()) << "a newly latched key";
}

//==============================================================================
/** Counts what the host hears of one parameter. */
struct HostListener : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (index == watched)
        {
            ++changes;
            lastValue = value;
        }
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { }

    int watched = -1;
    int changes = 0;
    float lastValue = -1.0f;
};

class LockedStep : public SequencerInTheWindow,
                   public ::testing::WithParamInterface<bool>
{
};

TEST_P (LockedStep, KeepsOutKeysWheelAndTypingAndEverythingAgrees)
{
    const auto velocities = GetParam();
    openSequencer (true);
    auto& s = panel();
    const auto& id = (velocities ? ParameterIDs::StepVelocities : ParameterIDs::StepNotes)[1];
    const auto start = velocities ? 40 : 59;
    setPlain (id, (float) start);
    deliverToMessageThread (*processor);

    if (velocities)
        click (s.velocitiesClickArea);

    auto& fader = (velocities ? s.velocitySliders[1].slider : s.noteSliders[1].slider);
    juce::Slider& display = velocities ? static_cast<juce::Slider&> (s.velocityDisplays[1].display)
                                       : static_cast<juce::Slider&> (s.noteDisplays[1].display);
    auto& lock = (velocities ? s.velocityLockSwitch : s.noteLockSwitch).imageSwitch;

    const auto engineValue = [&]
    {
        render (blockSize);
        auto& step = processor->getSequencer().getSequence().steps[1];
        return velocities ? juce::roundToInt (step.velocity.getValue()) : step.getMidiNote();
    };

    const auto expectEverywhere = [&] (int value, const char* after)
    {
        SCOPED_TRACE (after);
        EXPECT_EQ (plain (id), value);
        EXPECT_EQ (juce::roundToInt (fader.getValue()), value);
        EXPECT_EQ (juce::roundToInt (display.getValue()), value);
        EXPECT_EQ (engineValue(), value);
    };

    // Unlocked, the keys reach the step through its display (the fader Tab would stop at is
    // the one a lock disables).
    tabOnto (s.modeSwitch, display);
    press (juce::KeyPress (juce::KeyPress::upKey));
    expectEverywhere (start + 1, "a key, unlocked");
    press (juce::KeyPress (juce::KeyPress::downKey));
    expectEverywhere (start, "a key back, unlocked");

    click (lock);
    ASSERT_TRUE ((bool) processorData()[velocities ? SN::VelocityLock : SN::NoteLock]);

    HostListener host;
    host.watched = parameter (id).getParameterIndex();
    processor->addListener (&host);

    tabOnto (s.modeSwitch, display);

    for (const auto k : { juce::KeyPress::upKey, juce::KeyPress::upKey, juce::KeyPress::rightKey, juce::KeyPress::downKey, juce::KeyPress::downKey,
                          juce::KeyPress::leftKey, juce::KeyPress::downKey })
        press (juce::KeyPress (k));

    expectEverywhere (start, "arrow keys");

    // The wheel over the fader's cap, where its display stands, and over the middle of its travel.
    for (const auto y : { 0.12f, 0.5f })
        mouse->wheel (fader, { fader.getWidth() * 0.5f, fader.getHeight() * y }, 1.0f);

    deliverToMessageThread (*processor);
    expectEverywhere (start, "the wheel");

    // A press on the fader shows its value pop-up; a number typed into it is refused.
    const auto top = juce::Point<float> (fader.getWidth() * 0.5f, fader.getHeight() * 0.12f);
    mouse->click (fader, top);
    deliverToMessageThread (*processor);
    auto tips = showingComponentsOf<zandrel::gui::TooltipHandler::Tip> (*editor);
    ASSERT_EQ (tips.size(), 1u) << "no value pop-up";
    auto& label = tips.front()->label;
    mouse->quickClick (label, label.getLocalBounds().getCentre().toFloat());
    auto* typing = label.getCurrentTextEditor();
    ASSERT_NE (typing, nullptr);
    ASSERT_TRUE (typing->hasKeyboardFocus (false));

    for (const auto c : juce::String ("100"))
        press (juce::KeyPress (c, {}, c));

    press (juce::KeyPress (juce::KeyPress::returnKey));
    expectEverywhere (start, "typing into the pop-up");

    EXPECT_EQ (host.changes, 0) << "the host heard of a change the lock refused";
    processor->removeListener (&host);
}

INSTANTIATE_TEST_SUITE_P (Views, LockedStep, ::testing::Bool(),
                          [] (const ::testing::TestParamInfo<bool>& info)
                          { return info.param ? "Velocities" : "Notes"; });

//==============================================================================
using StepValueBox = SequencerInTheWindow;

TEST_F (StepValueBox, ReadsTheNoteNamesItShowsAndNumbers)
{
    openSequencer (true);
    auto& fader = panel().noteSliders[2].slider;
    const auto& id = ParameterIDs::StepNotes[2];

    HostListener host;
    host.watched = parameter (id).getParameterIndex();
    processor->addListener (&host);

    const struct
    {
        const char* typed;
        int note; // 72 (C5) when nothing changes
    } cases[] = {
        { "E4", 64 },
        { "e4", 64 },
        { "C#3", 49 },
        { "a0", 21 }, // the lowest note
        { "g9", 127 }, // the highest
        { "64", 64 }, // a number, as before
        { "200", 127 }, // out of range, limited
        { "xyz", 72 },
        { "#", 72 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        setPlain (id, 72.0f);
        deliverToMessageThread (*processor);
        editor->getTooltipHandler().drainChangedClients(); // the pop-up shows that change now, not while typing
        host.changes = 0;

        // A press on the fader shows its value pop-up; a click into it edits the value.
        mouse->click (fader, { fader.getWidth() * 0.5f, fader.getHeight() * 0.5f });
        deliverToMessageThread (*processor);
        auto tips = showingComponentsOf<zandrel::gui::TooltipHandler::Tip> (*editor);
        ASSERT_EQ (tips.size(), 1u) << "no value pop-up";
        auto& label = tips.front()->label;
        ASSERT_EQ (label.getText(), "C5");
        mouse->quickClick (label, label.getLocalBounds().getCentre().toFloat());
        ASSERT_NE (label.getCurrentTextEditor(), nullptr);

        for (const auto k : juce::String (c.typed))
            press (juce::KeyPress (k, {}, k));

        press (juce::KeyPress (juce::KeyPress::returnKey));

        EXPECT_EQ (plain (id), c.note) << "the parameter";
        EXPECT_EQ (host.changes > 0, c.note != 72) << "what the host heard";

        if (host.changes > 0)
            EXPECT_EQ (juce::roundToInt (parameter (id).convertFrom0to1 (host.lastValue)), c.note) << "what the host heard";

        render (blockSize);
        EXPECT_EQ (processor->getSequencer().getSequence().steps[2].getMidiNote(), c.note) << "what the step plays";
        EXPECT_EQ (label.getText(), parameter (id).getCurrentValueAsText()) << "the pop-up shows the value as stored";
    }

    processor->removeListener (&host);
}

} // namespace
} // namespace vellix::test
