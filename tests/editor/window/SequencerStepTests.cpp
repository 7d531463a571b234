// The step sequencer in the running editor at the default width, used through the window as a
// user does: rotate and reset move and overwrite notes and velocities whatever the step locks
// hold, so that what plays, what the faders show and what a session saves agree; and a
// sequence that stops shows no step playing.

#include "EditorTestSupport.h"

#include "editor/Kortan_Sequencer_Panel.h"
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

    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 256;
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
} // namespace
} // namespace vellix::test
