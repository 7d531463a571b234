/*
 * Drives the sequencer panel against a real processor: the step displays, the note and sequencer
 * locks, rotate, reset and randomise, the step lights fed from another thread, the randomise key
 * and limit displays, catching up when a panel opens on a running sequence, and MIDI file export
 * by drag. The Sequencer fixture shows the sequencer after the base setup and reads step values
 * from three places: the host parameters, the engine's sequence after a few rendered blocks, and
 * the state a saved session holds. The results of an action must agree in all three. Its settle
 * flushes the parameter values into the state tree and opens a new undo transaction, so each
 * following action forms an undo step of its own.
 */
#include "PlayPanelFixture.h"

#include "engine/ZD_MIDIMaker.h"
#include "support/CodedImages.h"
#include "support/PeerMouse.h"
#include "support/StateXml.h"

#include <thread>

namespace vellix::test
{
namespace
{
class Sequencer : public PlayPanelFixture
{
protected:
    void SetUp() override
    {
        PlayPanelFixture::SetUp();
        // Set after the base setup, once the sections exist to respond to it.
        state().setProperty (SN::SequencerVisible, true, nullptr);
    }

    // Only the first notes.size() and velocities.size() steps are written; the other steps keep
    // their values.
    void setSteps (const std::vector<int>& notes, const std::vector<int>& velocities)
    {
        for (size_t i = 0; i < notes.size(); ++i)
            setPlain (ParameterIDs::StepNotes[i], (float) notes[i]);

        for (size_t i = 0; i < velocities.size(); ++i)
            setPlain (ParameterIDs::StepVelocities[i], (float) velocities[i]);

        settle();
    }

    std::vector<int> hostSteps (const std::array<juce::String, 16>& ids, int count = 16)
    {
        std::vector<int> values;

        // Values are rounded, so a parameter stored as 59.9999 compares as 60.
        for (int i = 0; i < count; ++i)
            values.push_back (juce::roundToInt (plain (ids[(size_t) i])));

        return values;
    }

    /** The notes the sequence plays, after the audio thread took the parameters. */
    std::vector<int> engineNotes (int count = 16)
    {
        // Four blocks give the audio thread the chance to take the new parameters before the
        // sequence is read.
        renderBlocks (4);
        std::vector<int> values;
        auto& steps = processor->getSequencer().getSequence().steps;

        for (int i = 0; i < count; ++i)
            values.push_back (steps[(size_t) i].getMidiNote());

        return values;
    }

    /** The step values a saved session holds. */
    std::vector<int> savedSteps (const std::array<juce::String, 16>& ids, int count = 16)
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        std::vector<int> values;

        // No state gives an empty vector, which fails the comparison instead of crashing.
        if (xml == nullptr)
            return values;

        for (int i = 0; i < count; ++i)
        {
            const auto* found = vellix::test::findParamElement (*xml, ids[(size_t) i]);
            // A missing parameter reads as -1, which no MIDI note or velocity can equal.
            values.push_back (found != nullptr ? juce::roundToInt (found->getDoubleAttribute ("value")) : -1);
        }

        return values;
    }

    void settle()
    {
        // copyState writes the current parameter values into the state tree before copying; the
        // copy itself is thrown away.
        [[maybe_unused]] const auto flushed = tree().copyState();
        undo().beginNewTransaction();
    }
};

TEST_F (Sequencer, DisplaysShowTheStepValues)
{
    auto& s = sequencer();

    // Both ends of each range and a value in between.
    for (const auto& [note, velocity] : { std::pair { 21, 0 }, std::pair { 60, 100 }, std::pair { 127, 127 } })
    {
        setSteps ({ note }, { velocity });
        ASSERT_TRUE (pumpUntil ([&]
                                { return juce::roundToInt (s.noteDisplays[0].display.getValue()) == note; }));
        ASSERT_TRUE (pumpUntil ([&]
                                { return juce::roundToInt (s.velocityDisplays[0].display.getValue()) == velocity; }));
        // Note frames count from note 21, so note 60 shows frame 39; the velocity frame equals the
        // velocity.
        EXPECT_EQ (s.noteDisplays[0].display.getNoteFrame(), note - 21);
        EXPECT_EQ (s.velocityDisplays[0].display.getFrameToShow(), velocity);
    }

    // Dragging a note display moves from C to C unless Shift is held.
    for (const auto& [value, shift, shown] : { std::tuple { 65.0, false, 60.0 }, std::tuple { 66.0, false, 72.0 },
                                               std::tuple { 65.0, true, 65.0 }, std::tuple { 21.0, false, 24.0 }, std::tuple { 128.0, false, 120.0 } })
    {
        // The display reads Shift through this source rather than the real keyboard; the fixture's
        // teardown restores it.
        zandrel::gui::setCurrentModifiersSource ([shift = shift]
                                                 { return shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys(); });
        EXPECT_EQ (s.noteDisplays[0].display.snapValue (value, juce::Slider::absoluteDrag), shown) << value << " " << shift;
    }
}

TEST_F (Sequencer, LocksDisableWhatTheyNameAndUnlockingKeepsStepLocks)
{
    auto& s = sequencer();
    // Counts the enabled sliders among a column's 16 steps.
    const auto enabledCount = [] (auto& sliders)
    {
        int n = 0;

        for (auto& w : sliders)
            n += w.slider.isEnabled() ? 1 : 0;

        return n;
    };

    clickButton (s.noteLockSwitch.imageSwitch);
    EXPECT_TRUE ((bool) state()[SN::NoteLock]);
    EXPECT_EQ (enabledCount (s.noteSliders), 0);
    EXPECT_EQ (enabledCount (s.velocitySliders), 16);
    EXPECT_TRUE (s.noteLockOverlay.isVisible());
    // At the centre of step 5's note slider a click reaches the overlay, so it lies above the
    // sliders.
    EXPECT_EQ (view.getComponentAt (view.getLocalPoint (&s.noteSliders[4].slider, s.noteSliders[4].slider.getLocalBounds().getCentre())), &s.noteLockOverlay);

    // In the velocity view the note lock shows no layer.
    clickButton (s.velocitiesClickArea);
    EXPECT_FALSE (s.noteLockOverlay.isVisible());
    EXPECT_TRUE (s.velocitySliders[0].slider.isVisible());
    EXPECT_FALSE (s.noteSliders[0].slider.isVisible());

    clickButton (s.sequencerLockSwitch.imageSwitch);
    EXPECT_TRUE (s.sequencerLockOverlay.isVisible());

    // While the sequencer lock is on, every direct child of the panel is disabled except the
    // lock's own switch.
    for (auto* child : s.getChildren())
        EXPECT_EQ (child->isEnabled(), child == &s.sequencerLockSwitch.imageSwitch) << child->getName();

    clickButton (s.sequencerLockSwitch.imageSwitch);
    EXPECT_FALSE (s.sequencerLockOverlay.isVisible());
    EXPECT_EQ (enabledCount (s.noteSliders), 0); // the note lock is still in force
    EXPECT_EQ (enabledCount (s.velocitySliders), 16);
    EXPECT_TRUE (s.randomiseButton.button.isEnabled());

    clickButton (s.noteLockSwitch.imageSwitch);
    EXPECT_EQ (enabledCount (s.noteSliders), 16);
}

TEST_F (Sequencer, RotateResetAndRandomiseKeepEngineParametersAndSessionTogether)
{
    auto& s = sequencer();
    // Length 4 limits rotation to the first four steps; steps 5 and 6 show that the steps beyond
    // stay put.
    setPlain (ParameterIDs::SequencerLength, 4.0f);
    setSteps ({ 60, 62, 64, 65, 70, 71 }, { 10, 20, 30, 40, 50, 60 });

    struct Case
    {
        const char* action;
        bool noteLock;
        std::vector<int> notes, velocities; // first six steps afterwards
    };

    // Each case starts from the previous one's result: left turns 60 62 64 65 into 62 64 65 60,
    // right turns it back, the locked right rotates notes as well, and reset writes 59 and 60 into
    // all six steps.
    const std::vector<Case> cases {
        { "left", false, { 62, 64, 65, 60, 70, 71 }, { 20, 30, 40, 10, 50, 60 } },
        { "right", false, { 60, 62, 64, 65, 70, 71 }, { 10, 20, 30, 40, 50, 60 } },
        { "right", true, { 65, 60, 62, 64, 70, 71 }, { 40, 10, 20, 30, 50, 60 } },
        { "reset", true, { 59, 59, 59, 59, 59, 59 }, { 60, 60, 60, 60, 60, 60 } },
        { "reset", false, { 59, 59, 59, 59, 59, 59 }, { 60, 60, 60, 60, 60, 60 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.action) + (c.noteLock ? " locked" : ""));

        // Toggles the lock only when it differs, so each case starts with the lock it names.
        if ((bool) state()[SN::NoteLock] != c.noteLock)
            clickButton (s.noteLockSwitch.imageSwitch);

        const auto notesBefore = hostSteps (ParameterIDs::StepNotes);
        const auto velocitiesBefore = hostSteps (ParameterIDs::StepVelocities);
        auto& button = juce::String (c.action) == "left" ? s.rotateLeftButton.button
            : juce::String (c.action) == "right"         ? s.rotateRightButton.button
                                                         : s.resetButton.button;
        clickButton (button);

        EXPECT_EQ (hostSteps (ParameterIDs::StepNotes, 6), c.notes);
        EXPECT_EQ (hostSteps (ParameterIDs::StepVelocities, 6), c.velocities);
        EXPECT_EQ (engineNotes (6), c.notes);
        EXPECT_EQ (savedSteps (ParameterIDs::StepNotes, 6), c.notes);
        EXPECT_EQ (savedSteps (ParameterIDs::StepVelocities, 6), c.velocities);

        // One action, one undo step.
        if (hostSteps (ParameterIDs::StepNotes) != notesBefore || hostSteps (ParameterIDs::StepVelocities) != velocitiesBefore)
        {
            ASSERT_TRUE (undo().undo());
            EXPECT_EQ (hostSteps (ParameterIDs::StepNotes), notesBefore);
            EXPECT_EQ (hostSteps (ParameterIDs::StepVelocities), velocitiesBefore);
            ASSERT_TRUE (undo().redo());
        }
    }

    // Randomise honours the note lock too, and the engine plays what the parameters hold.
    clickButton (s.noteLockSwitch.imageSwitch);
    ASSERT_TRUE ((bool) state()[SN::NoteLock]);
    const auto notes = hostSteps (ParameterIDs::StepNotes);
    clickButton (s.randomiseButton.button);
    EXPECT_EQ (hostSteps (ParameterIDs::StepNotes), notes);
    EXPECT_EQ (engineNotes(), notes);
}

TEST (SequencerSteps, RotationAndRootNote)
{
    std::array<int, 16> values {};

    for (int i = 0; i < 16; ++i)
        values[(size_t) i] = 60 + i;

    // Only the first length entries rotate: with length 4, left gives 61 62 63 60, right gives 63
    // 60 61 62, and 64 stays at index 4.
    const auto left = Kortan_Sequencer_Panel::rotated (values, 4, true);
    const auto right = Kortan_Sequencer_Panel::rotated (values, 4, false);
    EXPECT_EQ (std::vector<int> (left.begin(), left.begin() + 5), (std::vector<int> { 61, 62, 63, 60, 64 }));
    EXPECT_EQ (std::vector<int> (right.begin(), right.begin() + 5), (std::vector<int> { 63, 60, 61, 62, 64 }));
    // A single step has nothing to rotate into, and at length 16 a right rotation brings the last
    // value, 75, to the front.
    EXPECT_EQ (Kortan_Sequencer_Panel::rotated (values, 1, true), values);
    EXPECT_EQ (Kortan_Sequencer_Panel::rotated (values, 16, false)[0], 75);

    for (const auto& [key, root] : { std::pair { 0, 59 }, std::pair { 1, 60 }, std::pair { 41, 64 }, std::pair { 24, 71 }, std::pair { 14, 61 } })
        EXPECT_EQ (Kortan_Sequencer_Panel::keyRootNote (key), root) << key;
}

TEST_F (Sequencer, StepLightsFollowTheAudioThreadsQueue)
{
    auto& s = sequencer();
    auto& sequence = processor->getSequencer().getSequence();

    // Posts the events from another thread, as the audio thread would; after the join all four are
    // queued before the loop is pumped.
    std::thread audio ([&sequence]
                       {
                           for (const auto& e : { StepLedEvent { 3, true }, StepLedEvent { 5, true }, StepLedEvent { 3, false }, StepLedEvent { 15, true } })
                               sequence.showLed (e); });
    audio.join();

    // 15 is the last event, so once its light is on every event has been applied: 3 went on and
    // off again, leaving 5 and 15 lit.
    ASSERT_TRUE (pumpUntil ([&]
                            { return s.stepLeds[15]->isLit; }));

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (s.stepLeds[(size_t) i]->isLit, i == 5 || i == 15) << i;
}

/** The identifier of a menu item reached through its texts, submenus first; 0 if none. */
int menuItemID (const juce::PopupMenu& menu, const juce::StringArray& path)
{
    // Only items at this level are visited; the first whose text matches path[0] decides the
    // result.
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
    {
        const auto& item = items.getItem();

        if (item.text != path[0])
            continue;

        if (path.size() == 1)
            return item.itemID;

        // Returns whatever the submenu gives, even 0, without trying later items with the same
        // text.
        if (item.subMenu != nullptr)
            return menuItemID (*item.subMenu, juce::StringArray (path.begin() + 1, path.size() - 1));
    }

    return 0;
}

TEST_F (Sequencer, TheKeyDisplayStepsWrapsAndChoosesFromItsMenu)
{
    auto& key = sequencer().keyDisplay;
    const auto& id = ParameterIDs::SequencerRandomiseKey;
    const auto width = (float) key.getWidth();
    const auto height = (float) key.getHeight();
    // Click points lie 2 pixels from the edges, so the height must leave them in the intended
    // halves.
    ASSERT_GT (height, 4.0f);

    // A drag stops at the ends: 100 pixels up from 47 is 48.
    setPlain (id, 47.0f);
    drag (key, -100.0f);
    deliverToMessageThread (*processor);
    EXPECT_EQ (plain (id), 48.0f);

    // Clicks step it, the lower half up and the upper half down, wrapping at both ends.
    key.dragToChange = false;
    const struct
    {
        float from;
        bool lowerHalf;
        float to;
    } clicks[] = { { 48.0f, true, 0.0f }, { 0.0f, false, 48.0f }, { 47.0f, true, 48.0f }, { 1.0f, false, 0.0f } };

    for (const auto& c : clicks)
    {
        setPlain (id, c.from);
        deliverToMessageThread (*processor);
        const juce::Point<float> at (width * 0.5f, c.lowerHalf ? height - 2.0f : 2.0f);
        key.mouseDown (mouseAt (key, at, juce::ModifierKeys::leftButtonModifier));
        key.mouseUp (mouseAt (key, at));
        deliverToMessageThread (*processor);
        EXPECT_EQ (plain (id), c.to) << c.from << (c.lowerHalf ? " lower" : " upper");
        // The display's own value must agree with the parameter as well.
        EXPECT_EQ (key.getValue(), (double) c.to);
    }

    key.dragToChange = true;

    // A right click opens the menu; dismissing it changes nothing.
    setPlain (id, 5.0f);
    deliverToMessageThread (*processor);
    auto& desktop = juce::Desktop::getInstance();
    // The menu opens in a window of its own, so the desktop's component count goes up by one while
    // it shows.
    const auto windows = desktop.getNumComponents();
    key.mouseDown (mouseAt (key, { width * 0.5f, height * 0.5f }, juce::ModifierKeys::rightButtonModifier));
    key.mouseUp (mouseAt (key, { width * 0.5f, height * 0.5f }, juce::ModifierKeys::rightButtonModifier));
    ASSERT_TRUE (pumpUntil ([&]
                            { return desktop.getNumComponents() > windows; }));
    // Returns true only if some menu was open.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    ASSERT_TRUE (pumpUntil ([&]
                            { return desktop.getNumComponents() == windows; }));
    deliverToMessageThread (*processor);
    EXPECT_EQ (plain (id), 5.0f);

    // A chosen item sets its key.
    const struct
    {
        juce::StringArray path;
        float value;
    } items[] = { { { "C#", "Harmonic" }, 14.0f }, { { "OFF" }, 0.0f }, { { "C", "Major" }, 1.0f }, { { "B", "Natural" }, 48.0f } };

    for (const auto& item : items)
    {
        // The item is found by its texts; 0 means the path matched nothing.
        const auto itemID = menuItemID (key.menu, item.path);
        ASSERT_NE (itemID, 0) << item.path.joinIntoString (" ");
        // The handler is called directly rather than through the menu window.
        key.menuItemChosen (itemID);
        deliverToMessageThread (*processor);
        EXPECT_EQ (plain (id), item.value) << item.path.joinIntoString (" ");
    }
}

// The randomise range's note displays turn as knobs do: a press, wherever it lands and with
// either button, leaves the note as it is; a drag moves it from C to C.
TEST_F (Sequencer, TheRandomiseLimitDisplaysMoveOnlyWhenDragged)
{
    // Presses here are made with PeerMouse on the view, not with direct calls to the display's
    // handlers.
    PeerMouse mouse (view);
    auto& s = sequencer();

    for (auto* display : { &s.lowerLimitDisplay, &s.upperLimitDisplay })
    {
        // The displays carry their parameter ids as names, as the layout test checks.
        const auto id = display->getName();
        SCOPED_TRACE (id);
        ASSERT_TRUE (display->isShowing());
        const auto w = (float) display->getWidth(), h = (float) display->getHeight();
        // Points 2 pixels from the top and bottom must fall well inside the display.
        ASSERT_GT (h, 10.0f);

        const struct
        {
            const char* where;
            juce::Point<float> at;
            bool right;
        } presses[] = { { "near the top", { w * 0.5f, 2.0f }, false },
                        { "near the bottom", { w * 0.5f, h - 2.0f }, false },
                        { "in the middle", { w * 0.5f, h * 0.5f }, false },
                        { "near the top, right button", { w * 0.5f, 2.0f }, true },
                        { "near the bottom, right button", { w * 0.5f, h - 2.0f }, true } };

        // A note off the C grid (a Shift drag, a host or a patch put it there) stays as well.
        for (const auto note : { 60.0f, 62.0f })
        {
            for (const auto& press : presses)
            {
                setPlain (id, note);
                deliverToMessageThread (*processor);
                settle();
                // With the history empty, canUndo afterwards shows whether the press itself
                // recorded a change.
                undo().clearUndoHistory();

                if (press.right)
                    mouse.rightClick (*display, press.at);
                else
                    mouse.click (*display, press.at);

                deliverToMessageThread (*processor);
                settle();
                EXPECT_EQ (plain (id), note) << "a press " << press.where << " on " << note;
                EXPECT_FALSE (undo().canUndo()) << "a press " << press.where << " on " << note << " left an undo step";
            }
        }

        // 60 pixels of a drag are about 26 notes (250 pixels for the range 21 to 128): two
        // octaves up from C4, two down.
        for (const auto& [dy, expected] : { std::pair { -60.0f, 84.0f }, std::pair { 60.0f, 36.0f } })
        {
            setPlain (id, 60.0f);
            deliverToMessageThread (*processor);
            settle();
            const auto centre = display->getLocalBounds().getCentre().toFloat();
            mouse.move (*display, centre);
            mouse.down (*display, centre);
            // Two drag events, halfway and then the whole way, as a real mouse moves.
            mouse.drag (*display, centre.translated (0.0f, dy * 0.5f));
            mouse.drag (*display, centre.translated (0.0f, dy));
            mouse.up (*display, centre.translated (0.0f, dy));
            deliverToMessageThread (*processor);
            // From 60, -60 pixels gives 84 and +60 gives 36.
            EXPECT_EQ (plain (id), expected) << "dragged by " << dy;
        }
    }
}

TEST_F (Sequencer, TheKeyDisplayDrawsItsValuesFrameCountedFromEitherEnd)
{
    auto& key = sequencer().keyDisplay;
    constexpr int tag = 7;
    // Each of the 49 frames is drawn with tag 7 and its own index, so the pixel at the centre
    // shows which frame was drawn.
    key.setStrip (Coded::strip (tag, 49, 6, 12), 49);

    const struct
    {
        float value;
        bool reversed;
        int frame;
    } cases[] = { { 0.0f, false, 0 }, { 10.0f, false, 10 }, { 48.0f, false, 48 }, { 0.0f, true, 48 }, { 10.0f, true, 38 }, { 48.0f, true, 0 } };

    for (const auto& c : cases)
    {
        setPlain (ParameterIDs::SequencerRandomiseKey, c.value);
        deliverToMessageThread (*processor);
        key.isReversed = c.reversed;
        const auto image = key.createComponentSnapshot (key.getLocalBounds(), true, 1.0f);
        const auto drawn = Coded::decode (image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2));
        EXPECT_EQ (drawn, std::make_pair (tag, c.frame)) << c.value << (c.reversed ? " reversed" : "");
    }
}

TEST_F (Sequencer, APanelThatOpensShowsTheStepPlayingNowAndReplaysNothing)
{
    // The editor is closed while the sequence runs for a while.
    main.reset();
    setPlain (ParameterIDs::SeqArpMode, 0.0f);
    setPlain (ParameterIDs::SequencerRate, 12.0f);

    // All sixteen steps get velocity 100.
    for (int step = 0; step < 16; ++step)
        setPlain (ParameterIDs::StepVelocities[(size_t) step], 100.0f);

    // 48000 * 4 / 256 is 750 blocks, four seconds of audio.
    renderBlocks (48000 * 4 / blockSize);
    auto& queue = processor->getSequencer().getStepLedQueue();
    // With no main section the step events pile up unread; more than 20 shows that the sequence
    // advanced.
    ASSERT_GT (queue.getNumReady(), 20) << "the sequence did not step";

    // Rebuilt on the same tree, view, cross-modulation panel and alert manager as the original.
    main = std::make_unique<Vellix_Main_Section> (tree(), view, *processor, processor->getSharedUserState(),
                                                  fx->xmodPanel, *alerts);
    auto& s = sequencer();

    // Before the message loop has turned: the light of the step playing now, and no history
    // left for the panel's next turn to play through.
    EXPECT_EQ (queue.getNumReady(), 0);
    // Bit i set means step i is lit; a value of 0x20, for example, lights step index 5 only.
    const auto lit = processor->getSequencer().getLitSteps();
    ASSERT_NE (lit, 0u);

    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ (s.stepLeds[i]->isLit, ((lit >> i) & 1u) != 0) << i;
}

TEST_F (Sequencer, OneMidiFilePerDragGestureWithTheStepsInOrder)
{
    struct RecordingDrag : public ExternalFileDrag
    {
        // Keeps the file instead of starting a real drag out of the application.
        void dragFileOut (const juce::File& file) override { files.push_back (file); }
        std::vector<juce::File> files;
    } drag;

    ZD_MIDIMaker maker (tree(), processor->getSequencer(), drag);
    auto& s = sequencer();
    // Routes the drag button's gesture to this maker.
    s.midiDragGate.target = &maker;
    setPlain (ParameterIDs::SequencerLength, 5.0f);
    // Five steps for length 5, in an order that is not sorted, so the check shows step order.
    setSteps ({ 48, 67, 52, 72, 55 }, { 100, 100, 100, 100, 100 });
    auto& button = s.midiDragButton.button;
    auto* peer = view.getPeer();
    ASSERT_NE (peer, nullptr);

    // Real events through the window, as the mouse sends them.
    const auto send = [peer] (juce::Point<float> at, juce::ModifierKeys mods)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    };

    for (int gesture = 1; gesture <= 2; ++gesture)
    {
        // The button's centre in view coordinates, which the peer's events use since the view is
        // the window.
        const auto centre = view.getLocalPoint (&button, button.getLocalBounds().getCentre()).toFloat();
        // A move with no button held comes first, then the press, six 10-pixel moves down with the
        // button held, and a release 60 pixels below.
        send (centre, {});
        send (centre, juce::ModifierKeys::leftButtonModifier);

        for (int step = 1; step <= 6; ++step)
            send (centre.translated (0.0f, 10.0f * (float) step), juce::ModifierKeys::leftButtonModifier);

        send (centre.translated (0.0f, 60.0f), {});
        // Waits for this gesture's file, then asserts that no second one came: one file per
        // gesture.
        ASSERT_TRUE (pumpUntil ([&]
                                { return (int) drag.files.size() >= gesture; }));
        settle();
        ASSERT_EQ ((int) drag.files.size(), gesture);
    }

    // The last file is the one from the second gesture.
    juce::FileInputStream stream (drag.files.back());
    ASSERT_TRUE (stream.openedOk());
    juce::MidiFile file;
    ASSERT_TRUE (file.readFrom (stream));
    ASSERT_GT (file.getNumTracks(), 0);
    std::vector<int> notes;

    // Note-ons are collected across all tracks in stored order and must match the five step notes
    // in step order.
    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* event : *file.getTrack (t))
            if (event->message.isNoteOn())
                notes.push_back (event->message.getNoteNumber());

    EXPECT_EQ (notes, (std::vector<int> { 48, 67, 52, 72, 55 }));
}
} // namespace
} // namespace vellix::test
