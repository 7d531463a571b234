/*
 * Runs every kind of control against a live processor and checks what each one paints. Each test
 * sets parameters through the fixture's `setPlain`, lets attachments and listeners carry the value
 * to the control, snapshots it and decodes the coded pixel into a tag and a part. The first tests
 * check drawing: frames, glow, focus corners, fader cap and light, switch halves and overlays. The
 * rest cover threading, updates that must not echo back, one undo step per gesture, locked
 * parameters, notch snapping and retargeting. Tests that check undo first call `settleParameters`
 * and clear the history, so only their own step is recorded.
 */
#include "GallerySupport.h"

#include "parameters/ProcessorParameterBase.h"

namespace vellix::test
{
namespace ids = ParameterIDs;

namespace
{
juce::Point<int> centreOf (juce::Component& c)
{
    return c.getLocalBounds().getCentre();
}

// Reads the pixel at the control's centre. Returns its part only when the tag matches, else -1, so
// a wrong picture fails the check instead of matching a part number by chance.
int frameShown (juce::Component& c, int tag)
{
    const auto centre = centreOf (c);
    const auto [shownTag, part] = codedPixelOf (c, centre.x, centre.y);
    return shownTag == tag ? part : -1;
}
} // namespace

TEST_F (GalleryTest, FilmStripsShowTheFrameOfTheirValueAtRangeEndsAndBetween)
{
    struct Case
    {
        // Selects the strip by frame count, since ReverbDecay and ReverbMix each drive two strips
        // of different lengths.
        int frames;
        const char* id;
        float plainValue;
        int frame;
    };

    // Stepped parameters show their step; continuous ones the nearest frame.
    const Case cases[] = {
        { 2, "DelayTimeSync", 0.0f, 0 },
        { 2, "DelayTimeSync", 1.0f, 1 },
        { 3, "ADSRRepeat", 0.0f, 0 },
        { 3, "ADSRRepeat", 1.0f, 1 },
        { 3, "ADSRRepeat", 2.0f, 2 },
        { 4, "KeyboardMode", 0.0f, 0 },
        { 4, "KeyboardMode", 2.0f, 2 },
        { 4, "KeyboardMode", 3.0f, 3 },
        { 5, "OctaveShift", -2.0f, 0 },
        { 5, "OctaveShift", 1.0f, 3 },
        { 5, "OctaveShift", 2.0f, 4 },
        { 6, "Polyphony", 1.0f, 0 },
        { 6, "Polyphony", 4.0f, 3 },
        { 6, "Polyphony", 6.0f, 5 },
        { 16, "SequencerLength", 1.0f, 0 },
        { 16, "SequencerLength", 9.0f, 8 },
        { 16, "SequencerLength", 16.0f, 15 },
        { 24, "BendRange", 1.0f, 0 },
        { 24, "BendRange", 8.0f, 7 },
        { 24, "BendRange", 15.0f, 14 },
        { 24, "BendRange", 24.0f, 23 },
        { 49, "ReverbDecay", 0.0f, 0 },
        { 49, "ReverbDecay", 0.5f, 24 },
        { 49, "ReverbDecay", 1.0f, 48 },
        { 100, "ReverbMix", 0.0f, 0 },
        { 100, "ReverbMix", 0.5f, 50 },
        { 100, "ReverbMix", 1.0f, 99 },
        { 108, "ReverbDecay", 0.25f, 27 },
        { 108, "ReverbDecay", 1.0f, 107 },
        { 127, "ReverbMix", 0.999f, 126 },
        { 127, "ReverbMix", 0.3f, 38 },
        { 127, "ReverbMix", 1.0f, 126 },
        { 128, "Step1Velocity", 0.0f, 0 },
        { 128, "Step1Velocity", 64.0f, 64 },
        { 128, "Step1Velocity", 127.0f, 127 },
    };

    // Stepped rows map a step to its index: OctaveShift −2..2 gives value + 2, and Polyphony,
    // SequencerLength and BendRange start at 1, so frame = value − 1. Continuous rows round the
    // proportion times the last frame index. For example 0.3 × 126 = 37.8 → 38, 0.25 × 107 = 26.75
    // → 27, and 0.5 × 99 = 49.5 → 50. On 127 frames, 0.999 rounds up to 126, unlike the knob look
    // below.
    for (const auto& c : cases)
    {
        setPlain (c.id, c.plainValue);

        ZD_FilmStripComponentWrapper* control = nullptr;

        // There is no break, so the last strip matching both the frame count and the name is the
        // one tested.
        for (auto& s : gallery->strips)
            if (s->numFrames == c.frames && s->getName() == c.id)
                control = s.get();

        // ASSERT ends the test here, so the null pointer is never dereferenced below.
        ASSERT_NE (control, nullptr) << c.frames << " " << c.id;
        EXPECT_EQ (frameShown (*control, stripTag (c.frames)), c.frame) << c.frames << " frames, " << c.id << " = " << c.plainValue;
    }
}

TEST_F (GalleryTest, KnobLookShowsFrameGlowAndFocusCorners)
{
    auto& knob = gallery->knob.slider;

    // Continuous knob: the look truncates, so the last frame shows only at the very end.
    const std::pair<float, int> frames[] = { { 0.0f, 0 }, { 0.5f, 63 }, { 0.999f, 125 }, { 1.0f, 126 } };

    // The knob strip has 127 frames: 0.5 × 126 = 63, and 0.999 × 126 ≈ 125.9 truncates to 125.
    for (const auto& [value, frame] : frames)
    {
        setPlain (ids::ReverbMix, value);
        EXPECT_EQ (frameShown (knob, Tag::smallKnob), frame) << value;
    }

    // A stepped knob shows each step's own frame.
    for (const auto& [value, frame] : { std::pair { 8.0f, 7 }, std::pair { 15.0f, 14 }, std::pair { 24.0f, 23 } })
    {
        setPlain (ids::BendRange, value);
        // The stepped knob's strip is coded with stripTag (24) = 124, not with the small-knob tag.
        EXPECT_EQ (frameShown (gallery->steppedKnob.slider, stripTag (24)), frame) << value;
    }

    // Glow: below the knob's painted band; nothing while the parameter is not cross-modulated.
    EXPECT_EQ (codedPixelOf (knob, 100, 20).first, -1);

    // Depth, envelope amount and expected glow frame of 100. The frames fit the summed magnitudes
    // scaled to 99 and capped: 0.5 → 50, 0.25 → 25, and 0.7 + 0.5 passes full scale and lands on
    // 99.
    const std::tuple<float, float, int> glows[] = { { 0.5f, 0.0f, 50 }, { 0.7f, -0.5f, 99 }, { 0.0f, -0.25f, 25 } };

    for (const auto& [depth, env, frame] : glows)
    {
        setPlain (ids::ReverbMix + "LfoDepth", depth);
        setPlain (ids::ReverbMix + "EnvAmp", env);
        // Lets the cross-modulation listeners update the knob on the message thread before the
        // snapshot is taken.
        deliverToMessageThread (*processor);
        EXPECT_EQ (codedPixelOf (knob, 100, 20), std::make_pair ((int) Tag::knobGlow, frame)) << depth << " " << env;
    }

    setPlain (ids::ReverbMix + "LfoDepth", 0.0f);
    setPlain (ids::ReverbMix + "EnvAmp", 0.0f);
    deliverToMessageThread (*processor);
    // With both sources back at zero, the amount the look reads returns to exactly zero.
    EXPECT_FLOAT_EQ (knob.xmodAmount, 0.0f);

    // Focus corners only on the target in the extended view.
    const juce::Point<int> cells[] = { { 44, 44 }, { 155, 44 }, { 44, 155 }, { 155, 155 } };
    // Marking the knob as target is not enough on its own; the panel flag is also required.
    knob.isXModTarget = true;
    EXPECT_EQ (codedPixelOf (knob, 44, 44).first, -1) << "not shown while the panel is collapsed";
    knob.isXModPanelShown = true;

    // The cells lie inside the four corners of the 200 × 200 knob, and each corner image is coded
    // with part 1 to 4 in this order.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (codedPixelOf (knob, cells[i].x, cells[i].y), std::make_pair ((int) Tag::corner, i + 1)) << i;

    knob.isXModTarget = false;
    EXPECT_EQ (codedPixelOf (knob, 44, 44).first, -1);
}

TEST_F (GalleryTest, FaderLookDrawsGlowLightAndCap)
{
    auto& fader = gallery->fader.slider;
    // A radius of 20 gives the 40-pixel cap and leaves 20 pixels of margin at each end of the
    // 300-pixel fader.
    ASSERT_EQ (fader.getLookAndFeel().getSliderThumbRadius (fader), 20);

    // Track from y 20 to 280: the cap (40 high) is centred on the value's position.
    setPlain (ids::ReverbDecay, 0.0f);
    // At 0 the cap is centred on y 280 and spans 260–300, so y 290 falls inside it. At 1 it is
    // centred on y 20 and spans 0–40, which covers y 10.
    EXPECT_EQ (codedPixelOf (fader, 5, 290).first, (int) Tag::faderCap);
    setPlain (ids::ReverbDecay, 1.0f);
    EXPECT_EQ (codedPixelOf (fader, 5, 10).first, (int) Tag::faderCap);

    // The channel light (60 high) ends 1.4 of its height above the value's position in the
    // track, inside the 11-pixel channel: at 0.5 it covers y 86 to 145.
    setPlain (ids::ReverbDecay, 0.5f);
    // x 30 lies inside the channel and x 20 outside it; y 80 lies above the light's top at 86.
    EXPECT_EQ (codedPixelOf (fader, 30, 100).first, (int) Tag::faderLight);
    EXPECT_NE (codedPixelOf (fader, 30, 80).first, (int) Tag::faderLight);
    EXPECT_NE (codedPixelOf (fader, 20, 100).first, (int) Tag::faderLight);

    setPlain (ids::ReverbDecay + "LfoDepth", 0.5f);
    deliverToMessageThread (*processor);
    // LFO depth 0.5 selects frame 50 of the 100-frame fader glow.
    EXPECT_EQ (codedPixelOf (fader, 22, 60), std::make_pair ((int) Tag::faderGlow, 50));
}

TEST_F (GalleryTest, SwitchLooksShowTheirStateHalvesAndRows)
{
    struct Case
    {
        ZD_SwitchWrapper* wrapper;
        int tag, onPart, offPart;
    };

    // The square push switch has its rows the other way round: part 0 when on, 1 when off.
    const Case cases[] = {
        { &gallery->rockerSwitch, Tag::rocker, 1, 0 },
        { &gallery->ledSwitch, Tag::greenLed, 1, 0 },
        { &gallery->squareSwitch, Tag::squarePush, 0, 1 },
        { &gallery->syncSwitch, Tag::syncIcon, 1, 0 },
        { &gallery->retrigSwitch, Tag::retrigIcon, 1, 0 },
        { &gallery->waveSwitch, Tag::waveform, 1, 0 },
        { &gallery->onOffSwitch, Tag::rocker, 1, 0 },
    };

    for (const auto& c : cases)
    {
        auto& s = c.wrapper->imageSwitch;
        // Each switch is named after its parameter ID, so its name addresses the parameter
        // directly.
        setPlain (s.getName(), 1.0f);
        EXPECT_EQ (codedPixelOf (s, 20, 20), std::make_pair (c.tag, c.onPart)) << s.getName();
        setPlain (s.getName(), 0.0f);
        EXPECT_EQ (codedPixelOf (s, 20, 20), std::make_pair (c.tag, c.offPart)) << s.getName();
    }

    // Whole pictures: the lock and the loose waveform files.
    auto& lock = gallery->lockSwitch.imageSwitch;
    // The lock switch draws one of two separate single pictures rather than halves of a strip.
    setPlain (lock.getName(), 1.0f);
    EXPECT_EQ (codedPixelOf (lock, 20, 20).first, (int) Tag::lockClosed);
    setPlain (lock.getName(), 0.0f);
    EXPECT_EQ (codedPixelOf (lock, 20, 20).first, (int) Tag::lockOpen);

    auto& wave = gallery->waveFileSwitch.imageSwitch;
    setPlain (wave.getName(), 1.0f);
    EXPECT_EQ (codedPixelOf (wave, 20, 20).first, (int) Tag::waveformOnFile);

    // An inverted look keeps its inversion when it reloads.
    gallery->rockerLook.invert();
    // Reloading must apply the inversion again, so "on" now shows part 0.
    gallery->rockerLook.updateImages();
    auto& rocker = gallery->rockerSwitch.imageSwitch;
    setPlain (rocker.getName(), 1.0f);
    EXPECT_EQ (codedPixelOf (rocker, 20, 20), std::make_pair ((int) Tag::rocker, 0));
}

TEST_F (GalleryTest, ButtonRowsAndStepLightHalves)
{
    auto& led = gallery->led;
    // The LED starts unlit on part 0, and setLit switches it to part 1.
    EXPECT_EQ (codedPixelOf (led, 10, 10), std::make_pair ((int) Tag::redLed, 0));
    led.setLit (true);
    EXPECT_EQ (codedPixelOf (led, 10, 10), std::make_pair ((int) Tag::redLed, 1));

    auto& button = gallery->button;
    // The button's images are decoded directly. The button at rest paints the normal image.
    EXPECT_EQ (Coded::decode (button.normalImage.getPixelAt (5, 5)), std::make_pair ((int) Tag::squarePush, 0));
    EXPECT_EQ (Coded::decode (button.pressedImage.getPixelAt (5, 5)), std::make_pair ((int) Tag::squarePush, 1));
    EXPECT_EQ (codedPixelOf (button.button, 30, 30), std::make_pair ((int) Tag::squarePush, 0));
}

TEST_F (GalleryTest, OverlayDarkensWhatLiesUnder)
{
    auto& overlay = gallery->lockOverlay;
    juce::Image under (juce::Image::ARGB, 10, 10, true);
    // The image starts transparent and is cleared to opaque grey 200, so the overlay's effect can
    // be read from one channel.
    under.clear (under.getBounds(), juce::Colour (0xffc8c8c8));
    {
        juce::Graphics g (under);
        overlay.paint (g);
    }
    // 200 × 0.6 = 120; the tolerance of 2 allows for rounding in blending.
    EXPECT_NEAR (under.getPixelAt (5, 5).getRed(), 0xc8 * 0.6, 2.0);
}

//==============================================================================
TEST_F (GalleryTest, ParameterChangesFromAnotherThreadReachTheirControls)
{
    auto& knob = gallery->knob.slider;
    // The last strip pushed is the 128-frame strip on the first step velocity.
    auto& strip128 = *gallery->strips.back();
    auto& rocker = gallery->rockerSwitch.imageSwitch;

    for (const auto normalised : { 0.0f, 0.5f, 1.0f })
    {
        // Sets the values on a non-message thread, as host automation would. The join ensures
        // every call has been made before the message loop is pumped.
        std::thread automation ([&]
                                {
                                    parameter (ids::ReverbMix).setValueNotifyingHost (normalised);
                                    parameter (ids::StepVelocities[0]).setValueNotifyingHost (normalised);
                                    parameter (ids::DelayState).setValueNotifyingHost (normalised); });
        automation.join();

        // Pumps the message loop until the control catches up, or fails if it never does.
        EXPECT_TRUE (pumpUntil ([&]
                                { return std::abs (knob.getValue() - normalised) < 1.0e-6; }))
            << normalised;
        EXPECT_TRUE (pumpUntil ([&]
                                { return std::abs (strip128.valueToProportionOfLength (strip128.getValue()) - normalised) < 0.005; }));
        EXPECT_TRUE (pumpUntil ([&]
                                { return rocker.getToggleState() == (normalised >= 0.5f); }))
            << normalised;
        // 0.5 × 127 = 63.5 rounds to frame 64; the ends give 0 and 127.
        EXPECT_EQ (frameShown (strip128, stripTag (128)), juce::roundToInt (normalised * 127.0f));
    }
}

TEST_F (GalleryTest, ControlsNeverEchoParameterChanges)
{
    // The counts are atomic because the listener may be called on the automation thread.
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++values; }
        void parameterGestureChanged (int, bool) override { ++gestures; }
        std::atomic<int> values { 0 }, gestures { 0 };
    } counter;

    for (const auto& id : { ids::ReverbMix, ids::DelayState, ids::BendRange })
    {
        auto& p = parameter (id);
        p.addListener (&counter);
        counter.values = 0;
        counter.gestures = 0;

        // Moves the value to the other side of 0.5, so it always changes whatever its starting
        // value.
        std::thread automation ([&]
                                { p.setValueNotifyingHost (p.getValue() > 0.5f ? 0.2f : 0.8f); });
        automation.join();
        deliverToMessageThread (*processor);

        // Exactly one call, the automation's own, means the control did not write its update back.
        // Zero gestures means it opened none.
        EXPECT_EQ (counter.values.load(), 1) << id;
        EXPECT_EQ (counter.gestures.load(), 0) << id;
        p.removeListener (&counter);
    }
}

TEST_F (GalleryTest, DragMovesTheParameterInOneUndoStepAndShiftIsFine)
{
    auto& knob = gallery->knob.slider;
    auto& undo = processor->getUndoManager();

    setPlain (ids::ReverbMix, 0.0f);
    settleParameters();
    undo.clearUndoHistory();

    // 250 pixels are the whole travel: half of it moves half the range.
    drag (knob, { 100.0f, 100.0f }, -125.0f);
    // The drag covers 125 of the 250 pixels, so the value moves by 0.5.
    EXPECT_NEAR (plain (ids::ReverbMix), 0.5f, 1.0e-3);
    ASSERT_TRUE (waitForUndoStep());

    undo.undo();
    EXPECT_NEAR (plain (ids::ReverbMix), 0.0f, 1.0e-6);
    EXPECT_FALSE (undo.canUndo()) << "the drag was one transaction";

    // Shift: fine adjustment moves far less for the same distance.
    drag (knob, { 100.0f, 100.0f }, -10.0f);
    // 10 of 250 pixels gives 0.04.
    const auto plainStep = plain (ids::ReverbMix);
    setPlain (ids::ReverbMix, 0.0f);
    drag (knob, { 100.0f, 100.0f }, -10.0f, juce::ModifierKeys::shiftModifier);
    const auto fineStep = plain (ids::ReverbMix);
    EXPECT_NEAR (plainStep, 0.04f, 1.0e-3);
    EXPECT_GT (fineStep, 0.0f);
    // The shift drag must still move, but by under a quarter of the plain step.
    EXPECT_LT (fineStep, plainStep / 4.0f);

    // The fader: the same rule on its vertical track.
    setPlain (ids::ReverbDecay, 0.0f);
    // Starting at the track's bottom, an upward drag of 250 pixels reaches the top of the range.
    drag (gallery->fader.slider, { 30.0f, 280.0f }, -250.0f);
    EXPECT_NEAR (plain (ids::ReverbDecay), 1.0f, 1.0e-3);
}

TEST_F (GalleryTest, DoubleClickReturnsToTheDefaultAsOneStep)
{
    auto& knob = gallery->knob.slider;
    auto& undo = processor->getUndoManager();
    // The default is converted to plain units so it can be compared with `plain`.
    const auto defaultValue = parameter (ids::ReverbMix).convertFrom0to1 (parameter (ids::ReverbMix).getDefaultValue());

    setPlain (ids::ReverbMix, 0.7f);
    settleParameters();
    undo.clearUndoHistory();

    // A left-button event with a click count of 2 is passed straight to the handler.
    knob.mouseDoubleClick (mouseEvent (knob, { 100.0f, 100.0f }, { 100.0f, 100.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_NEAR (plain (ids::ReverbMix), defaultValue, 1.0e-6);
    ASSERT_TRUE (waitForUndoStep());
    undo.undo();
    EXPECT_NEAR (plain (ids::ReverbMix), 0.7f, 1.0e-6);
    EXPECT_FALSE (undo.canUndo());

    // A click on a switch is one step too.
    auto& rocker = gallery->rockerSwitch.imageSwitch;
    setPlain (rocker.getName(), 0.0f);
    settleParameters();
    undo.clearUndoHistory();
    rocker.triggerClick();
    // The click's parameter change is delivered before the value is read.
    deliverToMessageThread (*processor);
    EXPECT_FLOAT_EQ (plain (rocker.getName()), 1.0f);
    ASSERT_TRUE (waitForUndoStep());
    undo.undo();
    EXPECT_FLOAT_EQ (plain (rocker.getName()), 0.0f);
    // Undo moves the parameter back, and the switch's toggle state follows it.
    EXPECT_FALSE (rocker.getToggleState());
    EXPECT_FALSE (undo.canUndo());
}

TEST_F (GalleryTest, LockedParametersControlsIgnoreInput)
{
    auto& knob = gallery->knob.slider;
    auto& rocker = gallery->rockerSwitch.imageSwitch;
    setPlain (ids::ReverbMix, 0.2f);
    setPlain (rocker.getName(), 0.0f);

    // The lock flag lives on the parameter object, reached through ProcessorParameterBase::from.
    for (const auto& id : { ids::ReverbMix, rocker.getName() })
        zandrel::ProcessorParameterBase::from (&parameter (id))->locked = true;

    // The user's drag does not move a locked parameter...
    drag (knob, { 100.0f, 100.0f }, -100.0f);
    EXPECT_NEAR (plain (ids::ReverbMix), 0.2f, 1.0e-6);

    // ...and announcements of a locked parameter do not move its controls.
    knob.setValue (0.2, juce::dontSendNotification);
    std::thread automation ([&]
                            {
                                // This notifies listeners without changing the stored value, as a
                                // parameter announcement would.
                                parameter (ids::ReverbMix).sendValueChangedMessageToListeners (0.9f);
                                parameter (rocker.getName()).sendValueChangedMessageToListeners (1.0f); });
    automation.join();
    deliverToMessageThread (*processor);
    EXPECT_NEAR (knob.getValue(), 0.2, 1.0e-6);
    EXPECT_FALSE (rocker.getToggleState());

    // Clears the flags so the parameters are left unlocked.
    for (const auto& id : { ids::ReverbMix, rocker.getName() })
        zandrel::ProcessorParameterBase::from (&parameter (id))->locked = false;
}

TEST_F (GalleryTest, TimebaseSliderSnapsToNotchesWhileSynced)
{
    auto& slider = gallery->delayKnob.slider;
    const auto& notches = zandrel::TimebaseProcessorParameterFloat::DelayTimeNotchList;
    // A value counts as a notch within 1e-4.
    auto isNotch = [&] (float v)
    {
        return std::any_of (notches.begin(), notches.end(), [v] (float n)
                            { return std::abs (n - v) < 1.0e-4f; });
    };

    EXPECT_FALSE (slider.isScrollWheelEnabled());

    // Off the notches while not synced; switching sync on re-snaps and writes the parameter.
    setPlain (ids::DelaySync, 0.0f);
    // Just past the midpoint of notches 2 and 3, so the nearest notch is 3.
    setPlain (ids::DelayTimeL, (notches[2] + notches[3]) * 0.5f + 0.01f);
    ASSERT_FALSE (isNotch (plain (ids::DelayTimeL)));
    setPlain (ids::DelaySync, 1.0f);
    EXPECT_TRUE (isNotch (plain (ids::DelayTimeL))) << plain (ids::DelayTimeL);
    EXPECT_FLOAT_EQ (plain (ids::DelayTimeL), notches[3]);

    // Drags land on notches; with Shift held (as the toolkit reads it) they do not snap.
    for (const auto dy : { -7.0f, -23.0f, 41.0f })
    {
        drag (slider, { 100.0f, 100.0f }, dy);
        EXPECT_TRUE (isNotch (plain (ids::DelayTimeL))) << dy;
    }

    // Replaces the modifier source the slider reads with one that always reports Shift.
    zandrel::gui::setCurrentModifiersSource ([]
                                             { return juce::ModifierKeys (juce::ModifierKeys::shiftModifier); });
    EXPECT_FLOAT_EQ ((float) slider.snapValue (notches[2] + 0.001, juce::Slider::absoluteDrag), notches[2] + 0.001f);
    // An empty source restores the default reading of the modifiers.
    zandrel::gui::setCurrentModifiersSource ({});
    EXPECT_FLOAT_EQ ((float) slider.snapValue (notches[2] + 0.001, juce::Slider::absoluteDrag), notches[2]);

    // Sync off: values stay where they are.
    setPlain (ids::DelaySync, 0.0f);
    // With sync off, nothing snaps even without Shift.
    EXPECT_FLOAT_EQ ((float) slider.snapValue (notches[2] + 0.001, juce::Slider::absoluteDrag), notches[2] + 0.001f);

    // The wheel does nothing to a timebase slider but is still reported.
    struct Wheel : VOReze_Slider::Listener
    {
        void sliderMouseWheeled (VOReze_Slider*) override { ++count; }
        int count = 0;
    } wheel;
    slider.addListener (&wheel);
    const auto before = slider.getValue();
    // A vertical wheel step with a delta of 1.
    slider.mouseWheelMove (mouseEvent (slider, { 100, 100 }, { 100, 100 }, {}), juce::MouseWheelDetails { 0.0f, 1.0f, false, false, false });
    EXPECT_EQ (wheel.count, 1);
    EXPECT_EQ (slider.getValue(), before);
    slider.removeListener (&wheel);
}

TEST_F (GalleryTest, CrossModulationFaderKeepsItsSkewWhenRetargeted)
{
    auto& xmod = gallery->xmodFader;
    EXPECT_EQ (xmod.slider.getName(), ids::VCFFreq + "LfoRate");
    // The skew is set before the swap to check that retargeting keeps it.
    xmod.slider.setSkewFactor (0.3, false);
    xmod.swapAttachment (processor->getParameterTree(), ids::ReverbMix);
    // The new name joins the parameter ID with the wrapper's "LfoRate" suffix.
    EXPECT_EQ (xmod.slider.getName(), ids::ReverbMix + "LfoRate");
    EXPECT_DOUBLE_EQ (xmod.slider.getSkewFactor(), 0.3);
    EXPECT_FALSE (xmod.slider.isSymmetricSkew());

    // A rebound control follows its new parameter and opens no undo transaction of its
    // own: its drag joins the step that is open, so one undo takes back both.
    auto& undo = processor->getUndoManager();
    const auto rateId = ids::ReverbMix + "LfoRate";
    const auto rateBefore = plain (rateId);
    settleParameters();
    undo.clearUndoHistory();
    // Opens the transaction before both changes, so the ReverbDecay change and the drag share it.
    undo.beginNewTransaction();
    setPlain (ids::ReverbDecay, 0.9f);
    drag (xmod.slider, { 20.0f, 100.0f }, -50.0f);
    EXPECT_NE (plain (rateId), rateBefore);
    ASSERT_TRUE (waitForUndoStep());
    // Flushes pending tree changes into the same step before undoing.
    settleParameters();
    undo.undo();
    EXPECT_FLOAT_EQ (plain (rateId), rateBefore);
    EXPECT_FALSE (undo.canUndo());

    // An identifier the tree does not know leaves the binding as it is.
    xmod.swapAttachment (processor->getParameterTree(), "NoSuchParameter");
    // After the unknown ID, the earlier binding and its name stay in place.
    EXPECT_EQ (xmod.slider.getName(), ids::ReverbMix + "LfoRate");
}
} // namespace vellix::test
