/*
 * Google Test cases check how each panel control is bound to its processor parameter. They cover
 * host changes from another thread, drags and clicks as single undo steps, cross-modulation target
 * selection and glow, tooltips, vertical multi-position switches, mid-travel values and decibel
 * texts, and notch snapping of synced time sliders and FM faders. Two tables list the sliders with
 * their target flag and the parameter-bound switches, and most tests loop over them. Faked
 * modifier keys are set through setCurrentModifiersSource and reset to empty after use, so later
 * drags are plain.
 */
#include "PanelTestSupport.h"

#include "parameters/TimebaseProcessorParameterFloat.h"

#include <cmath>

namespace vellix::test
{
namespace
{
namespace ids = ParameterIDs;

/** Every knob, fader and wheel of the panels, and whether pressing it selects it as the
    cross-modulation target. */
const struct SliderCase
{
    const juce::String& id;
    // Also decides, per the glow test, whether the slider is cross-moddable and has an LFO depth
    // parameter named by its ID plus LfoDepth.
    bool isTarget;
} sliderCases[] = {
    { ids::SineLfo, true },
    { ids::SquareLfo, true },
    { ids::PwmLfoDepth, true },
    { ids::PwmEnvDepth, true },
    { ids::PPCLfoRate, false },
    { ids::VCOEnvDepth, true },
    { ids::VCO1FmShDepth, true },
    { ids::VCO1PulseWidth, true },
    { ids::Portamento, true },
    { ids::OctaveShift, false },
    { ids::LFOFreq, true },
    { ids::NoiseAmp, true },
    { ids::SawAmp, true },
    { ids::PulseAmp, true },
    { ids::SubOscAmp, true },
    { ids::VCFFreq, true },
    { ids::VCFResonance, true },
    { ids::VCFModDepth, true },
    { ids::VCFLfoModDepth, true },
    { ids::VCFEnvModDepth, true },
    { ids::VCFVelo, false },
    { ids::VCAGain, true },
    { ids::VCAModAmount, true },
    { ids::VCAVelo, false },
    { ids::ADSRAttack, true },
    { ids::ADSRDecay, true },
    { ids::ADSRSustain, true },
    { ids::ADSRRelease, true },
    { ids::DistortionGain, true },
    { ids::DistortionTone, true },
    { ids::DelayAmount, true },
    { ids::DelayFeedback, true },
    { ids::DelayTimeL, true },
    { ids::DelayTimeR, true },
    { ids::ReverbPreDelay, false },
    { ids::ReverbSize, false },
    { ids::ReverbDamping, true },
    { ids::ReverbDecay, true },
    { ids::ReverbMix, true },
};

/** Every switch bound to a parameter. */
const juce::String* const switchCases[] = { &ids::PPCSync, &ids::LFOSync, &ids::LFORetrigger, &ids::DelaySync,
                                            &ids::DelayPPMode, &ids::DelayTimeLink, &ids::DelayState,
                                            &ids::ReverbState, &ids::DistortionState };

class PanelBindings : public PanelFixture
{
protected:
    // The ID that the cross-modulation panel currently shows as its target.
    juce::String target() { return view->fxSection.xmodPanel.getSelectedParameterID(); }

    /** A press a third of the way down the control and a drag 60 pixels up. */
    void dragUp (juce::Component& c, int pixels = 60)
    {
        // The press point scales with the control's size, so the same drag works on knobs, faders
        // and the octave wheel.
        const juce::Point<float> from ((float) c.getWidth() * 0.5f, (float) c.getHeight() * 0.6f);
        drag (c, from, from.translated (0.0f, (float) -pixels));
    }
};

TEST_F (PanelBindings, ParameterChangesFromAnotherThreadReachEveryControl)
{
    // The value order ends at 0.25 after 1.0, so every round moves every parameter away from the
    // previous round's value.
    for (const auto normalised : { 0.0f, 0.5f, 1.0f, 0.25f })
    {
        // The thread is joined before delivery, so every host write has finished and only the
        // message-thread delivery is left.
        std::thread automation ([&]
                                {
                                    for (const auto& c : sliderCases)
                                        parameter (c.id).setValueNotifyingHost (normalised);

                                    for (const auto* id : switchCases)
                                        parameter (*id).setValueNotifyingHost (normalised);

                                    parameter (ids::VCFModSrc).setValueNotifyingHost (normalised);
                                    parameter (ids::ADSRRepeat).setValueNotifyingHost (normalised); });
        automation.join();
        deliverToMessageThread (*processor);

        // The tolerance is relative: 1e-4 × (1 + |value|), for example 1.1e-3 at a plain value of
        // 10.
        for (const auto& c : sliderCases)
            EXPECT_NEAR (control<juce::Slider> (c.id).getValue(), plain (c.id), 1.0e-4 * (1.0 + std::abs (plain (c.id))))
                << c.id << " at " << normalised;

        for (const auto* id : switchCases)
            EXPECT_EQ (control<juce::Button> (*id).getToggleState(), parameter (*id).getValue() >= 0.5f) << *id;

        for (const auto* id : { &ids::VCFModSrc, &ids::ADSRRepeat })
            EXPECT_EQ (control<juce::Slider> (*id).getValue(), plain (*id)) << *id << " at " << normalised;
    }
}

// Each slider is dragged from 0.1 in one undo step and undone. Target controls must become the
// cross-modulation target, and other controls must leave it unchanged.
TEST_F (PanelBindings, EveryDragIsOneUndoStepAndSelectsTheTargetOfCrossModulatableControls)
{
    // Start each control low so that an upward drag always moves it.
    for (const auto& c : sliderCases)
        parameter (c.id).setValueNotifyingHost (0.1f);

    for (const auto& c : sliderCases)
        ASSERT_TRUE (recorded (c.id)) << c.id;

    undo().clearUndoHistory();
    // Sets an initial target so that the first case starts from a known selection.
    view->fxSection.xmodPanel.updateAttachments (ids::VCFResonance);

    for (const auto& c : sliderCases)
    {
        SCOPED_TRACE (c.id);
        // The neutral target: pressing a plain control must leave it.
        const auto neutral = c.id == ids::VCFResonance ? ids::VCFFreq : ids::VCFResonance;
        view->fxSection.xmodPanel.updateAttachments (neutral);

        const auto before = plain (c.id);
        const auto steps = undoSteps();
        dragUp (control<juce::Component> (c.id));
        ASSERT_TRUE (recorded (c.id));

        EXPECT_GT (plain (c.id), before);
        EXPECT_EQ (undoSteps(), steps + 1);
        EXPECT_EQ (target(), c.isTarget ? c.id : neutral);

        undo().undo();
        deliverToMessageThread (*processor);
        EXPECT_NEAR (plain (c.id), before, 1.0e-4 * (1.0 + std::abs (before)));
        EXPECT_NEAR (control<juce::Slider> (c.id).getValue(), before, 1.0e-4 * (1.0 + std::abs (before)));
        // Clearing after each case keeps the next undo from reaching the previous control's drag.
        undo().clearUndoHistory();
    }
}

TEST_F (PanelBindings, SwitchesToggleTheirParameterInOneUndoStepEach)
{
    for (const auto* id : switchCases)
    {
        SCOPED_TRACE (*id);
        auto& button = control<juce::Button> (*id);
        const auto before = button.getToggleState();
        const auto steps = undoSteps();

        button.triggerClick();
        // The toggle state is polled with pumpUntil, both after the click and after the undo.
        ASSERT_TRUE (pumpUntil ([&]
                                { return button.getToggleState() != before; }));
        ASSERT_TRUE (recorded (*id));
        EXPECT_EQ (parameter (*id).getValue() >= 0.5f, ! before);
        EXPECT_EQ (undoSteps(), steps + 1);

        undo().undo();
        ASSERT_TRUE (pumpUntil ([&]
                                { return button.getToggleState() == before; }));
        EXPECT_EQ (parameter (*id).getValue() >= 0.5f, before);
    }
}

TEST_F (PanelBindings, SwitchTooltipsAreTheParameterNamesCutTo20Characters)
{
    for (const auto* id : { &ids::PPCSync, &ids::LFOSync, &ids::LFORetrigger, &ids::DelaySync, &ids::DelayPPMode, &ids::DelayTimeLink })
    {
        const auto tip = control<juce::Button> (*id).getTooltip();
        EXPECT_EQ (tip, parameter (*id).getName (20)) << *id;
        EXPECT_LE (tip.length(), 20) << *id;
    }

    // The effects' on/off switches carry no name tip.
    for (const auto* id : { &ids::DelayState, &ids::ReverbState, &ids::DistortionState })
        EXPECT_TRUE (control<juce::Button> (*id).getTooltip().isEmpty()) << *id;
}

// A target's LFO depth, set from a host thread to the normalised form of plain 0.5, must raise the
// slider's xmodAmount above 0; non-targets are only checked for their flag.
TEST_F (PanelBindings, CrossModulationAmountsDriveTheGlowOfTargetsOnly)
{
    for (const auto& c : sliderCases)
    {
        auto* slider = dynamic_cast<VOReze_Slider*> (find (c.id));
        ASSERT_NE (slider, nullptr) << c.id;
        EXPECT_EQ (slider->isXModdable, c.isTarget) << c.id;

        if (! c.isTarget)
            continue;

        // A host change of the control's LFO amount, from another thread, reaches its glow.
        auto* depth = tree().getParameter (c.id + ids::LfoDepth);
        ASSERT_NE (depth, nullptr) << c.id;
        std::thread host ([depth]
                          { depth->setValueNotifyingHost (depth->convertTo0to1 (0.5f)); });
        host.join();
        EXPECT_TRUE (pumpUntil ([slider]
                                { return slider->xmodAmount > 0.0f; }))
            << c.id;
    }
}

// Names that are no parameters leave both the panel's target and the processor's clipboard target
// on VCFResonance. A new view then starts on that remembered target.
TEST_F (PanelBindings, ANameThatIsNoParameterIsNoTarget)
{
    auto& xmod = view->fxSection.xmodPanel;
    xmod.updateAttachments (ids::VCFResonance);
    ASSERT_EQ (processor->getClipboard().target, tree().getParameter (ids::VCFResonance));

    for (const auto* name : { "NoSuchParameter", "", "ReverbPreset" })
    {
        xmod.updateAttachments (name);
        EXPECT_EQ (target(), ids::VCFResonance) << name;
        EXPECT_EQ (processor->getClipboard().target, tree().getParameter (ids::VCFResonance)) << name;
    }

    // A reopened editor starts on the remembered target.
    view.reset();
    view = std::make_unique<PanelView> (*processor);
    EXPECT_EQ (target(), ids::VCFResonance);
}

// Two clicks at the same point on the source switch must return it to its starting value. On the
// repeat switch, a press at y 1 gives 2, at 63 gives 0 and at 32 gives 1.
TEST_F (PanelBindings, VerticalSwitchesStepThroughTheirPositions)
{
    // The two-way source switch toggles on every press; the three-way repeat switch goes
    // to the position pressed (top is the highest value).
    auto& source = control<juce::Slider> (ids::VCFModSrc);
    const auto before = plain (ids::VCFModSrc);
    const auto steps = undoSteps();
    click (source, { 10.0f, 50.0f });
    ASSERT_TRUE (recorded (ids::VCFModSrc));
    EXPECT_NE (plain (ids::VCFModSrc), before);
    EXPECT_EQ (undoSteps(), steps + 1);
    click (source, { 10.0f, 50.0f });
    ASSERT_TRUE (recorded (ids::VCFModSrc));
    EXPECT_EQ (plain (ids::VCFModSrc), before);

    auto& repeat = control<juce::Slider> (ids::ADSRRepeat);
    const struct
    {
        float y;
        float expected;
    } presses[] = { { 1.0f, 2.0f }, { 63.0f, 0.0f }, { 32.0f, 1.0f } };

    for (const auto& p : presses)
    {
        click (repeat, { 14.0f, p.y });
        ASSERT_TRUE (recorded (ids::ADSRRepeat));
        EXPECT_EQ (plain (ids::ADSRRepeat), p.expected) << "press at " << p.y;
    }

    // Neither is a cross-modulation target.
    EXPECT_EQ (target(), ids::VCFFreq);
}

TEST_F (PanelBindings, MidTravelValuesAndTexts)
{
    const struct
    {
        const juce::String& id;
        double middle;
        bool decibels;
    } cases[] = {
        { ids::VCFFreq, 500.0, false },
        { ids::ADSRAttack, 0.365, false },
        { ids::ADSRDecay, 0.365, false },
        { ids::ADSRRelease, 0.365, false },
        { ids::SawAmp, 0.2, true },
        { ids::PulseAmp, 0.2, true },
        { ids::SubOscAmp, 0.2, true },
        { ids::VCAModAmount, 0.2, true },
        { ids::ADSRSustain, 0.2, true },
        { ids::DistortionGain, 0.2, false },
        { ids::PPCLfoRate, 2.0, false },
        { ids::Portamento, 0.4, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& slider = control<juce::Slider> (c.id);
        // Half the travel must map to the listed middle within 0.1%, and writing that value must
        // reach the parameter within 0.2%.
        EXPECT_NEAR (slider.proportionOfLengthToValue (0.5), c.middle, c.middle * 1.0e-3);
        EXPECT_EQ (slider.getTextFromValue (c.middle).contains ("dB"), c.decibels);

        // A press in the middle of the travel writes the middle value to the parameter.
        slider.setValue (slider.proportionOfLengthToValue (0.5), juce::sendNotificationSync);
        EXPECT_NEAR (plain (c.id), c.middle, c.middle * 2.0e-3);
    }

    // The decibel faders read the level in decibels: 0.2 is about -14 dB.
    EXPECT_TRUE (control<juce::Slider> (ids::SawAmp).getTextFromValue (0.2).startsWith ("-13.9"));

    // Noise level and amplifier gain keep the parameter's own reading.
    for (const auto* id : { &ids::NoiseAmp, &ids::VCAGain })
        EXPECT_FALSE (control<juce::Slider> (*id).getTextFromValue (0.2).contains ("dB")) << *id;

    // The octave wheel is dragged like a fader: upwards raises the octave.
    auto& wheel = control<juce::Slider> (ids::OctaveShift);
    // The wheel is a vertical linear slider, so an upward drag from octave 0 must raise it.
    EXPECT_EQ (wheel.getSliderStyle(), juce::Slider::LinearVertical);
    setPlain (ids::OctaveShift, 0.0f);
    deliverToMessageThread (*processor);
    dragUp (wheel, 80);
    EXPECT_GT (plain (ids::OctaveShift), 0.0f);
}

// True if `value` lies within 1e-4 × (1 + |value|) of any notch, for example ±1.5e-4 around 0.5;
// an empty list gives false.
bool isNotch (const std::vector<float>& notches, double value)
{
    for (const auto n : notches)
        if (std::abs ((double) n - value) <= 1.0e-4 * (1.0 + std::abs (value)))
            return true;

    return false;
}

// With sync off, 0.43 of the travel must land between notches. Turning sync on must snap the
// slider, and plain drags must stay on notches. Shift drags must leave them at least once.
TEST_F (PanelBindings, SyncedTimeSlidersSnapToTheirNotchesAndShiftDragsFreely)
{
    using T = zandrel::TimebaseProcessorParameterFloat;
    const struct
    {
        const juce::String& id;
        const juce::String& sync;
        const std::vector<float>& notches;
    } cases[] = {
        { ids::LFOFreq, ids::LFOSync, T::LfoFreqNotchList },
        { ids::PPCLfoRate, ids::PPCSync, T::XLfoPeriodNotchList },
        { ids::DelayTimeL, ids::DelaySync, T::DelayTimeNotchList },
        { ids::DelayTimeR, ids::DelaySync, T::DelayTimeNotchList },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& slider = control<juce::Slider> (c.id);
        setPlain (c.sync, 0.0f);
        deliverToMessageThread (*processor);
        slider.setValue (slider.proportionOfLengthToValue (0.43), juce::sendNotificationSync);
        EXPECT_FALSE (isNotch (c.notches, slider.getValue()));

        // Turning sync on snaps the slider at once.
        setPlain (c.sync, 1.0f);
        ASSERT_TRUE (pumpUntil ([&]
                                { return isNotch (c.notches, slider.getValue()); }));

        for (const auto pixels : { 13, 37, 71 })
        {
            dragUp (slider, pixels);
            EXPECT_TRUE (isNotch (c.notches, slider.getValue())) << pixels << " px: " << slider.getValue();
            EXPECT_NEAR (plain (c.id), slider.getValue(), 1.0e-4 * (1.0 + slider.getValue()));
        }

        zandrel::gui::setCurrentModifiersSource ([]
                                                 { return juce::ModifierKeys (juce::ModifierKeys::shiftModifier); });
        bool anyOff = false;

        for (const auto pixels : { 7, 13, 29 })
        {
            dragUp (slider, pixels);
            anyOff = anyOff || ! isNotch (c.notches, slider.getValue());
        }

        EXPECT_TRUE (anyOff);
        zandrel::gui::setCurrentModifiersSource ({});
        // Sync is turned off again because DelayTimeR shares DelaySync with the DelayTimeL case
        // before it.
        setPlain (c.sync, 0.0f);
        deliverToMessageThread (*processor);
    }
}

TEST_F (PanelBindings, TheFmFadersSnapToTwelfthsOnlyWithTheCommandKey)
{
    for (const auto* id : { &ids::SineLfo, &ids::SquareLfo })
    {
        SCOPED_TRACE (*id);
        auto& slider = control<juce::Slider> (*id);
        std::vector<float> twelfths;

        // Thirteen values, 0/12 to 12/12, compared against the parameter's normalised value
        // instead of the slider's value.
        for (int k = 0; k <= 12; ++k)
            twelfths.push_back ((float) k / 12.0f);

        zandrel::gui::setCurrentModifiersSource ([]
                                                 { return juce::ModifierKeys (juce::ModifierKeys::commandModifier); });

        for (const auto pixels : { 11, 23, 47 })
        {
            dragUp (slider, pixels);
            EXPECT_TRUE (isNotch (twelfths, (double) parameter (*id).getValue())) << parameter (*id).getValue();
        }

        zandrel::gui::setCurrentModifiersSource ({});
        bool anyOff = false;

        for (const auto pixels : { 11, 23, 47 })
        {
            dragUp (slider, pixels);
            anyOff = anyOff || ! isNotch (twelfths, (double) parameter (*id).getValue());
        }

        EXPECT_TRUE (anyOff);

        // The wheel does not move it.
        const auto before = slider.getValue();
        // Fields in order: deltaX 0, deltaY 0.5, then not reversed, not smooth and not inertial.
        juce::MouseWheelDetails wheel { 0.0f, 0.5f, false, false, false };
        slider.mouseWheelMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, 100.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider, juce::Time::getCurrentTime(), { 10.0f, 100.0f }, juce::Time::getCurrentTime(), 0, false),
                               wheel);
        // A wheel turn at (10, 100) must leave the fader's value exactly as it was.
        EXPECT_EQ (slider.getValue(), before);
    }
}
} // namespace
} // namespace vellix::test
