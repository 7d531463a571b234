/*
 * Tests for the play view's cross-modulation panel. Pressing a control makes it the target and
 * rebinds the LFO and envelope sub-panels to that target's sub-parameters; the tests then check
 * the readouts, the undo steps of copy, paste and clear, the clear-all question, the learn badges,
 * the lock layer, typed text and the switch clicks. The XModPanel helpers build on
 * PlayPanelFixture: press clicks a slider found by its parameter ID, sub finds a sub-parameter as
 * base ID plus suffix, and modulate and settle close each batch of edits as its own undo step.
 * Most tests press a target first, then act on xmod()'s widgets. They deliver queued messages or
 * pump before checking, because the panel follows the parameters asynchronously.
 */
#include "PlayPanelFixture.h"

#include "gui/VOReze_UPB_LookAndFeel.h"
#include "gui/ZD_Alert_LF.h"
#include "parameters/ModulatorParameterBase.h"
#include "parameters/TimebaseProcessorParameterFloat.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "support/PeerMouse.h"

#include <optional>
#include <thread>

namespace vellix::test
{
namespace
{
class XModPanel : public PlayPanelFixture
{
protected:
    /** Presses a cross-modulatable control of the view as a user does. */
    void press (const juce::String& id)
    {
        // An ASSERT in this void helper ends only this call, so a test calling press on a missing
        // ID goes on with its following checks.
        auto* slider = find<VOReze_Slider> (view, id);
        ASSERT_NE (slider, nullptr) << id;
        const auto centre = slider->getLocalBounds().getCentre().toFloat();
        // A left-button down and an up at the same point make one click as the slider receives it.
        // Delivering queued messages afterwards lets the processor's reaction reach the panel
        // before the caller checks it.
        slider->mouseDown (mouseAt (*slider, centre, juce::ModifierKeys::leftButtonModifier));
        slider->mouseUp (mouseAt (*slider, centre));
        deliverToMessageThread (*processor);
    }

    juce::RangedAudioParameter& sub (const juce::String& base, const juce::String& suffix)
    {
        // The result of getParameter is dereferenced unchecked, so base plus suffix must name an
        // existing parameter; "VCFResonance" with the LFO depth suffix gives
        // "VCFResonanceLfoDepth", as used further down.
        return *tree().getParameter (base + suffix);
    }

    /** Gives each of the base's 14 sub-parameters a value away from its default. */
    void modulate (const juce::String& base, float normalised)
    {
        for (const auto& suffix : ParameterIDs::XModParamSuffixArray)
            sub (base, suffix).setValueNotifyingHost (normalised);

        // Settling right after the writes makes them one undo step, so a later undo in a test
        // reverts only what came after them.
        settle();
    }

    std::vector<float> subValues (const juce::String& base)
    {
        std::vector<float> values;

        for (const auto& suffix : ParameterIDs::XModParamSuffixArray)
            values.push_back (sub (base, suffix).getValue());

        return values;
    }

    /** Enters what was changed so far into the undo history as its own step. */
    void settle()
    {
        // copyState has the tree take in parameter values that are still pending. Their changes
        // are then recorded in the current transaction before the new one begins, instead of
        // leaking into the next step.
        [[maybe_unused]] const auto flushed = tree().copyState();
        undo().beginNewTransaction();
    }

    // Eleven wrapped faders and knobs; the six wave switches and the resync switch are no wrapped
    // controls and are checked on their own.
    std::vector<ZD_XModComponentWrapper*> subPanelControls()
    {
        auto& x = xmod();
        return { &x.xlfoPanel.lfoDepthFader, &x.xlfoPanel.lfoRateFader, &x.xlfoPanel.lfoFadeInFader,
                 &x.xlfoPanel.lfoSnHFader, &x.xadsrPanel.envAmpKnob, &x.xadsrPanel.envVeloKnob,
                 &x.xadsrPanel.envAttackFader, &x.xadsrPanel.envDecayFader, &x.xadsrPanel.envSusLvlFader,
                 &x.xadsrPanel.envSusTimeFader, &x.xadsrPanel.envReleaseFader };
    }
};

TEST_F (XModPanel, PressingAControlRebindsTheSubPanelsToItsSubParameters)
{
    // Counts onTargetChanged calls, so each press can be shown to report exactly one change of
    // target, and a repeated press none.
    int targetChanges = 0;
    xmod().onTargetChanged = [&] (const juce::String&)
    { ++targetChanges; };

    // VCFResonance comes back last to show that rebinding also works onto a target that was bound
    // before.
    for (const juce::String target : { "VCFResonance", "DelayTimeL", "OutputAmp", "VCFResonance" })
    {
        SCOPED_TRACE (target.toStdString());
        modulate (target, 0.3f);
        // Shape 3 is set as a plain value through convertTo0to1, so after the press wave switch 3
        // alone must light; resync at 1.0 must light its switch.
        sub (target, ParameterIDs::LfoShape).setValueNotifyingHost (sub (target, ParameterIDs::LfoShape).convertTo0to1 (3.0f));
        sub (target, ParameterIDs::LfoResync).setValueNotifyingHost (1.0f);
        const auto before = targetChanges;
        press (target);

        EXPECT_EQ (xmod().getSelectedParameterID(), target);
        EXPECT_EQ (targetChanges, before + 1);
        // The press also makes the clipboard's target the pressed parameter, which is what a later
        // copy or paste acts on.
        EXPECT_EQ (processor->getClipboard().target, tree().getParameter (target));

        const auto controls = subPanelControls();
        ASSERT_EQ (controls.size(), 11u);

        for (auto* w : controls)
        {
            const auto& parameter = sub (target, w->suffix);
            EXPECT_EQ (w->slider.getName(), target + w->suffix);
            // The tolerance grows with the value: a slider at 100 may differ by 0.101, one at 0 by
            // 0.001.
            EXPECT_NEAR (w->slider.getValue(), parameter.convertFrom0to1 (parameter.getValue()), 1.0e-3 * (1.0 + std::abs (w->slider.getValue())));
        }

        // The switches follow the parameters asynchronously, so the test waits for switch 3 before
        // requiring every other one to be off.
        ASSERT_TRUE (pumpUntil ([&]
                                { return xmod().xlfoPanel.waveSwitches[3].imageSwitch.getToggleState(); }));
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (xmod().xlfoPanel.waveSwitches[(size_t) i].imageSwitch.getToggleState(), i == 3);

        EXPECT_TRUE (xmod().xlfoPanel.resyncSwitch.imageSwitch.getToggleState());
        EXPECT_EQ (xmod().selectedParameterDisplay->nameLabel.getText(), tree().getParameter (target)->getName (50));
        EXPECT_EQ (xmod().xlfoPanel.display->nameLabel.getText(), "LFO Amount: ");
        EXPECT_EQ (xmod().xadsrPanel.display->nameLabel.getText(), "Env Amp: ");

        // A second press of the same control changes nothing.
        press (target);
        EXPECT_EQ (targetChanges, before + 1);

        // Moving a rebound fader moves the new target's sub-parameter, not the old one's.
        auto& depth = xmod().xlfoPanel.lfoDepthFader.slider;
        // A synchronous notification makes the attachment write the parameter before the check;
        // the slider's maximum maps to the normalised value 1.0.
        depth.setValue (depth.getMaximum(), juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (sub (target, ParameterIDs::LfoDepth).getValue(), 1.0f);
    }
}

TEST_F (XModPanel, ReadoutsShowTheirWholeTextsAtEitherEndOfEveryRange)
{
    // A label shows its text whole when the text and the label's insets fit its width.
    const auto fits = [] (const juce::Label& label)
    {
        // The width needed is the text's width in the label's font plus its left and right insets;
        // the half pixel of slack absorbs rounding.
        const auto needed = label.getFont().getStringWidthFloat (label.getText()) + (float) label.getBorderSize().getLeftAndRight();
        return needed <= (float) label.getWidth() + 0.5f;
    };

    for (const juce::String target : { "VCO1PulseWidth", "DelayTimeL", "VCFFreq" })
    {
        press (target);

        for (auto* w : subPanelControls())
            for (const auto end : { 0.0, 1.0 })
            {
                auto& slider = w->slider;
                // proportionOfLengthToValue maps 0 and 1 to the slider's own minimum and maximum,
                // with its skew applied, so every fader is tried at both ends.
                slider.setValue (slider.proportionOfLengthToValue (end), juce::sendNotificationSync);
                // Suffixes starting with "Lfo" belong to the LFO sub-panel's readout; every other
                // suffix in the list goes to the envelope readout.
                auto& display = w->suffix.startsWith ("Lfo") ? *xmod().xlfoPanel.display : *xmod().xadsrPanel.display;
                // sliderClicked makes the readout show this slider's name and value, which is the
                // case where the two labels share the width.
                display.sliderClicked (&slider);

                const auto shown = display.nameLabel.getText() + display.valueLabel.getText();
                EXPECT_TRUE (fits (display.nameLabel)) << shown << " " << display.nameLabel.getWidth();
                EXPECT_TRUE (fits (display.valueLabel)) << shown << " " << display.valueLabel.getWidth();

                // At rest the target's name has the whole width.
                display.timerCallback();
                EXPECT_TRUE (fits (display.nameLabel)) << display.nameLabel.getText();
            }
    }
}

TEST_F (XModPanel, NamesThatAreNoTargetChangeNothing)
{
    press ("VCFResonance");

    // One name is absent from the tree, the other is a sub-parameter of the current target;
    // updateAttachments must keep the binding for both.
    for (const juce::String id : { "NoSuchParameter", "VCFResonanceLfoDepth" })
    {
        xmod().updateAttachments (id);
        EXPECT_EQ (xmod().getSelectedParameterID(), "VCFResonance");
        EXPECT_EQ (xmod().xlfoPanel.lfoDepthFader.slider.getName(), "VCFResonanceLfoDepth");
    }
}

TEST_F (XModPanel, CopyPasteAndClearAreOneUndoStepEach)
{
    // Each target gets a distinct value, so a paste is visible as a change, and clearing one
    // target can be told apart from touching the others.
    modulate ("VCFResonance", 0.7f);
    modulate ("VCFFreq", 0.2f);
    modulate ("NoiseAmp", 0.4f);
    const auto source = subValues ("VCFResonance");
    const auto targetBefore = subValues ("VCFFreq");

    press ("VCFResonance");
    clickButton (xmod().copyButton.button);
    EXPECT_EQ (subValues ("VCFResonance"), source); // copying changes nothing

    press ("VCFFreq");
    clickButton (xmod().pasteButton.button);
    EXPECT_EQ (subValues ("VCFFreq"), source);
    // One undo brings back all of VCFFreq's sub-parameters at once, so the paste wrote them within
    // a single transaction.
    ASSERT_TRUE (undo().undo());
    EXPECT_EQ (subValues ("VCFFreq"), targetBefore);
    ASSERT_TRUE (undo().redo());
    EXPECT_EQ (subValues ("VCFFreq"), source);
    // Closing the paste's step here makes the clear below its own step, which the undo at the end
    // relies on.
    settle();

    press ("NoiseAmp");
    const auto noiseBefore = subValues ("NoiseAmp");
    clickButton (xmod().clearButton.button);

    for (const auto& suffix : ParameterIDs::XModParamSuffixArray)
        EXPECT_FLOAT_EQ (sub ("NoiseAmp", suffix).getValue(), sub ("NoiseAmp", suffix).getDefaultValue()) << suffix;

    EXPECT_EQ (subValues ("VCFFreq"), source); // other targets keep their modulation
    ASSERT_TRUE (undo().undo());
    EXPECT_EQ (subValues ("NoiseAmp"), noiseBefore);
    EXPECT_EQ (subValues ("VCFFreq"), source); // the paste was a step of its own
}

TEST_F (XModPanel, ClearAllAsksAndOnlyYesResetsEverySubParameter)
{
    modulate ("VCFResonance", 0.7f);
    modulate ("NoiseAmp", 0.4f);
    // A base value is set and captured, so the clear-all can be shown to touch only
    // sub-parameters.
    setPlain ("VCFResonance", 0.5f);
    const auto resonance = tree().getParameter ("VCFResonance")->getValue();
    // Reports the command key as held, so the clear button's click raises the clear-all question;
    // without the modifier, as in the copy and paste test, it clears the pressed target alone.
    zandrel::gui::setCurrentModifiersSource ([]
                                             { return juce::ModifierKeys (juce::ModifierKeys::commandModifier); });

    struct Answer
    {
        int button;
        bool clears;
    };

    // Cancel is answered first: once Yes had reset everything, a Cancel could no longer be told
    // apart from a clear.
    for (const auto& answer : { Answer { 2, false }, Answer { 1, true } })
    {
        SCOPED_TRACE (answer.button);
        // The count before the click lets pumpUntil wait for the one alert this click raises,
        // ignoring any earlier ones.
        const auto alertsBefore = alerts->notifications.size();
        clickButton (xmod().clearButton.button);
        ASSERT_TRUE (pumpUntil ([&]
                                { return alerts->notifications.size() > alertsBefore; }));
        auto* newest = alerts->getNewestAlert();
        ASSERT_NE (newest, nullptr);
        auto& alert = *newest;
        EXPECT_EQ (alert.button1.getButtonText(), "Yes");
        EXPECT_EQ (alert.button2.getButtonText(), "Cancel");
        (answer.button == 1 ? alert.button1 : alert.button2).triggerClick();
        deliverToMessageThread (*processor);

        for (const juce::String base : { "VCFResonance", "NoiseAmp" })
            for (const auto& suffix : ParameterIDs::XModParamSuffixArray)
                EXPECT_EQ (sub (base, suffix).getValue() == sub (base, suffix).getDefaultValue(), answer.clears) << base << suffix;

        EXPECT_EQ (tree().getParameter ("VCFResonance")->getValue(), resonance); // base values stay
    }

    // The displays come to rest on the target's name.
    const auto targetName = tree().getParameter (xmod().getSelectedParameterID())->getName (50);
    EXPECT_EQ (xmod().xlfoPanel.display->nameLabel.getText(), targetName);
    EXPECT_EQ (xmod().xadsrPanel.display->nameLabel.getText(), targetName);
    EXPECT_FALSE (xmod().xlfoPanel.display->valueLabel.isVisible());
    // modulate wrote normalised values, so a single undo of the clear-all must give back exactly
    // 0.4.
    ASSERT_TRUE (undo().undo());
    EXPECT_FLOAT_EQ (sub ("NoiseAmp", ParameterIDs::LfoDepth).getValue(), 0.4f);
}

TEST_F (XModPanel, TheClearAllQuestionIsDrawnInTheEditorsAlertBox)
{
    // The container's alerts take the plain browser look; this panel's question takes its own.
    VOReze_UPB_LookAndFeel containerLook;
    // The container's look is a local object, so it is reset to nullptr at the end, after the
    // alert has closed.
    alerts->lookAndFeel = &containerLook;
    zandrel::gui::setCurrentModifiersSource ([]
                                             { return juce::ModifierKeys (juce::ModifierKeys::commandModifier); });
    clickButton (xmod().clearButton.button);
    ASSERT_TRUE (pumpUntil ([&]
                            { return alerts->getNewestAlert() != nullptr && alerts->getNewestAlert()->isVisible(); }));
    auto& alert = *alerts->getNewestAlert();
    ASSERT_FALSE (alert.getLocalBounds().isEmpty());

    // Renders only the box of a given look into a transparent image of the alert's size, for a
    // pixel comparison with the painted alert.
    const auto boxDrawnBy = [&alert] (VOReze_UPB_LookAndFeel& look)
    {
        juce::Image image (juce::Image::ARGB, alert.getWidth(), alert.getHeight(), true);
        juce::Graphics g (image);
        look.drawZD_Alert (g, alert.getLocalBounds(), alert.getTitle(), alert.getMessage());
        return image;
    };

    juce::Image shown (juce::Image::ARGB, alert.getWidth(), alert.getHeight(), true);
    {
        juce::Graphics g (shown);
        alert.paint (g);
    }

    ZD_Alert_LF editorAlertLook;
    // The images match only if every pixel is equal.
    const auto sameAs = [&shown] (const juce::Image& other)
    {
        for (int y = 0; y < shown.getHeight(); ++y)
            for (int x = 0; x < shown.getWidth(); ++x)
                if (shown.getPixelAt (x, y) != other.getPixelAt (x, y))
                    return false;

        return true;
    };

    EXPECT_TRUE (sameAs (boxDrawnBy (editorAlertLook))) << "the box of the editor's alert look";
    // Guards the first check: if both looks drew the same box, the match above would prove
    // nothing.
    EXPECT_FALSE (sameAs (boxDrawnBy (containerLook))) << "the two looks draw different boxes";

    // Cancel closes the question; the test waits for the alert to go before clearing the
    // container's look.
    alert.button2.triggerClick();
    ASSERT_TRUE (pumpUntil ([&]
                            { return alerts->getNewestAlert() == nullptr; }));
    alerts->lookAndFeel = nullptr;
}

TEST_F (XModPanel, TheDelayPanelHearsPatchChangesExactlyWhileItExists)
{
    auto& listeners = processor->getPatchManager().listeners;
    // A cross-cast through Component; a null result means the delay panel is no patch-change
    // listener at all.
    auto* delayPanel = dynamic_cast<PatchChangeListener*> (static_cast<juce::Component*> (&fx->delayPanel));
    ASSERT_NE (delayPanel, nullptr) << "the delay panel is a patch-change listener";
    EXPECT_TRUE (listeners.contains (delayPanel));

    // Destroying the panels must take the delay panel out of the patch manager's listeners.
    main.reset();
    fx.reset();
    EXPECT_FALSE (listeners.contains (delayPanel));

    // A patch change after the panels went reaches nothing of theirs.
    auto& library = *processor->getPatchManager().metadataLibrary;

    // A second patch is selected only when the library holds one; settling afterwards runs
    // anything that change queued. The test passes if none of it reaches the destroyed panels.
    if (library.libraryTree.getNumChildren() > 1)
        library.selectPatch (library.libraryTree.getChild (1)[nameID].toString(), true);

    // Qualified because the fixture's own settle member would hide the free function.
    vellix::test::settle();
}

TEST_F (XModPanel, LearnBadgesFollowTheNewTarget)
{
    auto& cc = processor->getMidiCCManager();
    // Maps CC 20 to VCFResonance's LFO depth and CC 21 to NoiseAmp's envelope amount; a badge of
    // -1 means no mapping is shown.
    cc.setFocussedParam ("VCFResonanceLfoDepth");
    cc.createMapping (20);
    cc.setFocussedParam ("NoiseAmpEnvAmp");
    cc.createMapping (21);
    deliverToMessageThread (*processor);

    struct Case
    {
        const char* target;
        int depthBadge, ampBadge;
    };

    // Coming back to VCFResonance shows that its badge returns after another target had replaced
    // it.
    for (const auto& c : { Case { "VCFResonance", 20, -1 }, Case { "NoiseAmp", -1, 21 }, Case { "VCFResonance", 20, -1 } })
    {
        SCOPED_TRACE (c.target);
        press (c.target);
        EXPECT_EQ (xmod().xlfoPanel.lfoDepthFader.slider.ccNumber, c.depthBadge);
        EXPECT_EQ (xmod().xadsrPanel.envAmpKnob.slider.ccNumber, c.ampBadge);
    }
}

TEST_F (XModPanel, LockLayerFollowsTheLockOfTheTargetsSection)
{
    struct Step
    {
        const char* what;
        std::function<void()> action;
        bool shown;
    };

    // The steps run in order and each builds on the state the last one left. With the target in
    // the delay and the delay still locked, locking and unlocking the reverb or changing the tempo
    // keeps the layer shown.
    const std::vector<Step> steps {
        { "target in the delay", [this]
          { press ("DelayTimeL"); },
          false },
        { "delay locked", [this]
          { state().setProperty (SN::DelayLock, true, nullptr); },
          true },
        { "reverb locked and unlocked", [this]
          { state().setProperty (SN::ReverbLock, true, nullptr); state().setProperty (SN::ReverbLock, false, nullptr); },
          true },
        { "tempo", [this]
          { state().setProperty (SN::GlobalTempo, 133.0, nullptr); },
          true },
        { "other target", [this]
          { press ("VCFResonance"); },
          false },
        { "back to the locked section", [this]
          { press ("DelayTimeL"); },
          true },
        { "delay unlocked", [this]
          { state().setProperty (SN::DelayLock, false, nullptr); },
          false },
    };

    for (const auto& step : steps)
    {
        step.action();
        EXPECT_EQ (xmod().lockOverlay.isVisible(), step.shown) << step.what;
    }
}

/** Types into a readout's value as a user does: a click opens the editor, Return commits. */
void typeInto (Vellix_XMod_Parameter_Display& display, const juce::String& text, bool commit = true)
{
    // setText without notification only fills the editor; with commit false it stays open, as
    // while a user is still typing.
    display.valueLabel.showEditor();
    ASSERT_NE (display.valueLabel.getCurrentTextEditor(), nullptr);
    display.valueLabel.getCurrentTextEditor()->setText (text, false);

    if (commit)
        display.valueLabel.hideEditor (false);
}

TEST_F (XModPanel, AReadoutBeingTypedIntoWaitsAndTimesOutOnceClosed)
{
    auto& panel = xmod().xlfoPanel;
    auto& display = *panel.display;
    // A short display time keeps the waits below, which are multiples of it, brief.
    display.displayTimeMs = 200;
    auto& depth = sub (ParameterIDs::VCFFreq, ParameterIDs::LfoDepth);
    auto& elsewhere = sub (ParameterIDs::VCFResonance, ParameterIDs::LfoRate);

    display.sliderClicked (&panel.lfoDepthFader.slider);
    ASSERT_TRUE (display.isBright());
    ASSERT_EQ (display.nameLabel.getText(), "LFO Amount: ");
    typeInto (display, "37", false);

    // Neither the time, nor another sub-parameter's automation, nor the pointer entering the
    // sub-panel (which brightens it for another while) ends the typing.
    std::thread host ([&]
                      { elsewhere.setValueNotifyingHost (0.8f); });
    // The write comes from another thread, as host automation does; the join makes it finish
    // before the messages are delivered.
    host.join();
    deliverToMessageThread (*processor);
    panel.mouseEnter (mouseAt (panel, { 5.0f, 5.0f }));
    // 800 ms, four display times, is well past the point where an idle readout would have timed
    // out.
    pumpFor (4 * display.displayTimeMs);

    EXPECT_TRUE (display.valueLabel.isBeingEdited());
    EXPECT_TRUE (display.valueLabel.isVisible());
    EXPECT_TRUE (display.isBright());
    EXPECT_EQ (display.nameLabel.getText(), "LFO Amount: ");

    // Return applies the text to the parameter being typed into, and only to it.
    const auto expected = depth.getValueForText ("37");
    // The typed value must differ from the current one, or the equality after Return would prove
    // nothing.
    ASSERT_NE (depth.getValue(), expected);
    display.valueLabel.hideEditor (false);
    EXPECT_EQ (depth.getValue(), expected);
    EXPECT_EQ (elsewhere.getValue(), 0.8f);
    // The label shows the stored value as the parameter's text, at most six characters long.
    EXPECT_EQ (display.valueLabel.getText(), depth.getText (expected, 6));

    // Closing the editor unchanged starts the time again; then the readout rests on the
    // target's name, dimmed.
    for (const auto changed : { true, false })
    {
        display.sliderClicked (&panel.lfoDepthFader.slider);
        typeInto (display, changed ? "52" : display.valueLabel.getText(), false);
        // Two display times while the editor is open must still leave the readout bright.
        pumpFor (2 * display.displayTimeMs);
        ASSERT_TRUE (display.isBright()) << changed;
        display.valueLabel.hideEditor (false);
        // Up to 20 s, so a slow machine cannot fail a readout that dims late.
        EXPECT_TRUE (pumpUntil ([&]
                                { return ! display.isBright(); },
                                20000))
            << changed;
        EXPECT_EQ (display.nameLabel.getText(), tree().getParameter (ParameterIDs::VCFFreq)->getName (50)) << changed;
        EXPECT_FALSE (display.valueLabel.isVisible()) << changed;
    }
}

TEST_F (XModPanel, ATimeTypedIntoAReadoutWhileSyncedTakesItsNotch)
{
    using Notches = zandrel::TimebaseProcessorParameterFloat;
    auto& x = xmod();
    const struct
    {
        ZD_XModComponentWrapper& fader;
        Vellix_XMod_Parameter_Display& display;
        const std::vector<float>& notches;
    } cases[] = {
        { x.xlfoPanel.lfoRateFader, *x.xlfoPanel.display, Notches::XLfoPeriodNotchList },
        { x.xlfoPanel.lfoFadeInFader, *x.xlfoPanel.display, Notches::XLfoDelayNotchList },
        { x.xadsrPanel.envAttackFader, *x.xadsrPanel.display, Notches::XAdsrEnvNotchList },
        { x.xadsrPanel.envDecayFader, *x.xadsrPanel.display, Notches::XAdsrEnvNotchList },
        { x.xadsrPanel.envSusTimeFader, *x.xadsrPanel.display, Notches::XAdsrEnvNotchList },
        { x.xadsrPanel.envReleaseFader, *x.xadsrPanel.display, Notches::XAdsrEnvNotchList },
    };
    auto& sync = *tree().getParameter (ParameterIDs::XModSync);

    for (const auto synced : { true, false })
    {
        sync.setValueNotifyingHost (synced ? 1.0f : 0.0f);
        deliverToMessageThread (*processor);

        for (const auto& c : cases)
        {
            auto& parameter = *tree().getParameter (c.fader.slider.getName());
            SCOPED_TRACE (parameter.getParameterID() + (synced ? " synced" : " free"));
            // Starts far from the typed value; the check below makes sure the expected result
            // differs from this start.
            parameter.setValueNotifyingHost (0.9f);
            c.display.sliderClicked (&c.fader.slider);

            // asTyped is the plain value that the parameter's own reader finds in "0.3".
            const auto asTyped = parameter.convertFrom0to1 (parameter.getValueForText ("0.3"));
            // While synced, the stored value must be the notch nearest to what was read; while
            // free, it is the read value itself.
            const auto expected = synced ? VOReze_Slider::nearestNotch (c.notches, asTyped) : asTyped;

            if (synced)
            {
                // If 0.3 already read as a notch, snapping could not be seen, so the case would
                // prove nothing.
                ASSERT_GT (std::abs (expected - asTyped), 1.0e-4f) << "0.3 reads " << asTyped << ", a notch";
            }

            ASSERT_GT (std::abs (expected - parameter.convertFrom0to1 (0.9f)), 1.0e-3f);

            typeInto (c.display, "0.3");
            const auto stored = parameter.convertFrom0to1 (parameter.getValue());
            // A relative tolerance: an expected 2.0 allows 3e-4.
            EXPECT_NEAR (stored, expected, 1.0e-4f * (1.0f + expected)) << "typed 0.3 reads " << asTyped;
        }
    }
}

// A text typed into a readout is read by its parameter's own reader, as a host reads it;
// only a text the reader finds no value in is cut down to its plain number.
TEST_F (XModPanel, AReadoutReadsATypedTextAsItsParameterDoes)
{
    // PeerMouse sends clicks through the view's peer, so they take the same path as a user's.
    PeerMouse mouse (view);
    auto& x = xmod();

    struct Row
    {
        Vellix_XMod_Parameter_Display& display;
        const char* suffix;
        bool synced;
        const char* typed;
        std::optional<float> plain; // none: the value stays as it was
    };

    // Times are in beats, at 120 BPM.
    const Row rows[] = {
        { *x.xlfoPanel.display, "LfoRate", true, "1/4 t", 2.0f / 3.0f }, // a quarter triplet
        { *x.xlfoPanel.display, "LfoRate", false, "0,25 s", 0.5f },
        { *x.xlfoPanel.display, "LfoRate", false, "2 Hz", 1.0f }, // a frequency names its period
        { *x.xlfoPanel.display, "LfoFadeIn", false, "250ms", 0.5f },
        { *x.xadsrPanel.display, "EnvAttack", false, "1/8.", 0.75f }, // a dotted eighth
        { *x.xadsrPanel.display, "EnvAttack", true, "1/8.", 0.75f },
        { *x.xadsrPanel.display, "EnvRelease", false, "1/2", 2.0f }, // a half note, 1 s
        { *x.xadsrPanel.display, "EnvRelease", true, "1/2", 0.5f }, // half a beat, as shown
        { *x.xlfoPanel.display, "LfoResync", false, "Off", 1.0f },
        { *x.xlfoPanel.display, "LfoShape", false, "Ramp Down", 3.0f },
        { *x.xadsrPanel.display, "EnvAttack", true, "8th", 0.5f }, // half a beat
        { *x.xlfoPanel.display, "LfoRate", false, "8th", 0.5f }, // a quarter of a second
        { *x.xlfoPanel.display, "LfoFadeIn", false, "1,000 ms", 2.0f },
        { *x.xadsrPanel.display, "EnvAmp", false, "4x4", 0.44f }, // no value as typed: its letters go
        { *x.xadsrPanel.display, "EnvAmp", false, "8th", std::nullopt }, // a note length, not 8 %
        { *x.xadsrPanel.display, "EnvAmp", false, "Sine", std::nullopt },
    };

    for (const auto& row : rows)
    {
        const auto id = juce::String (ParameterIDs::VCFFreq) + row.suffix;
        SCOPED_TRACE (id + " typed \"" + row.typed + "\"" + (row.synced ? " synced" : ""));
        // Set per row, since rows differ in sync and a row's reading depends on it.
        setPlain (ParameterIDs::XModSync, row.synced ? 1.0f : 0.0f);
        auto* parameter = tree().getParameter (id);
        parameter->setValueNotifyingHost (0.37f); // the readout now shows it
        deliverToMessageThread (*processor);
        const auto before = plain (id);
        auto& label = row.display.valueLabel;
        ASSERT_TRUE (label.isShowing());

        // A quick click opens the label's editor; select all makes the typed characters replace
        // the old text.
        mouse.quickClick (label, label.getLocalBounds().getCentre().toFloat());
        ASSERT_NE (label.getCurrentTextEditor(), nullptr);
        label.getCurrentTextEditor()->selectAll();

        // Each character goes to the peer as a key press, the way a keyboard delivers it.
        for (const auto c : juce::String (row.typed))
            view.getPeer()->handleKeyPress (juce::KeyPress (c, {}, c));

        view.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        deliverToMessageThread (*processor);

        // A row without a value expects the plain value from before typing to stay.
        const auto expected = row.plain.value_or (before);
        // The tolerance is relative above 1: an expected 2.0 allows 2e-4.
        EXPECT_NEAR (plain (id), expected, 1.0e-4f * juce::jmax (1.0f, expected));
        EXPECT_FALSE (label.isBeingEdited());
        // After Return the label shows the parameter's own text for the value now stored, not the
        // text as typed.
        EXPECT_EQ (label.getText(), parameter->getText (parameter->getValue(), 6)); // the value as stored
    }
}

TEST_F (XModPanel, TheResyncSwitchShowsOnFromHalfWay)
{
    press ("VCFResonance");
    auto& resync = xmod().xlfoPanel.resyncSwitch.imageSwitch;

    // Written as host automation writes, from another thread; each case flips the switch.
    const std::pair<float, bool> cases[] { { 0.5f, true }, { 0.49f, false }, { 1.0f, true }, { 0.3f, false }, { 0.5f, true }, { 0.0f, false } };

    // 0.5 lights the switch and 0.49 does not, so the switch turns on at half-way. The values
    // alternate so that every case changes the switch's state.
    for (const auto& [value, on] : cases)
    {
        // A temporary thread, joined at once, writes as automation would.
        std::thread ([&]
                     { setPlain ("VCFResonanceLfoResync", value); })
            .join();
        deliverToMessageThread (*processor);
        settle();
        EXPECT_EQ (resync.getToggleState(), on) << value;
    }
}

TEST_F (XModPanel, ClicksOnTheWaveButtonsAndTheResyncSwitchWriteTheTargetsSubParameters)
{
    PeerMouse mouse (view);
    auto& lfo = xmod().xlfoPanel;
    const auto shapeOf = [this] (const juce::String& base)
    { return juce::roundToInt (plain (base + ParameterIDs::LfoShape)); };

    for (const juce::String target : { "VCFResonance", "DelayTimeL" })
    {
        SCOPED_TRACE (target.toStdString());
        press (target);
        // Starting from shape 0 and resync off makes the first wave click and the first resync
        // click real changes.
        setPlain (target + ParameterIDs::LfoResync, 0.0f);
        setPlain (target + ParameterIDs::LfoShape, 0.0f);
        settle();
        // VCFFreq's values are taken before the clicks to show they write only the bound target.
        const auto othersShape = shapeOf ("VCFFreq");
        const auto othersResync = plain ("VCFFreqLfoResync");

        // Each wave button in turn, then the lit one again, which keeps its shape.
        for (const auto button : { 3, 5, 1, 4, 2, 0, 0 })
        {
            mouse.click (lfo.waveSwitches[(size_t) button].imageSwitch);
            deliverToMessageThread (*processor);
            settle();
            EXPECT_EQ (shapeOf (target), button);

            for (int i = 0; i < 6; ++i)
                EXPECT_EQ (lfo.waveSwitches[(size_t) i].imageSwitch.getToggleState(), i == button) << "button " << i << " after a click on " << button;
        }

        // From the off state set above, three clicks must give on, off and on.
        for (const auto on : { true, false, true })
        {
            mouse.click (lfo.resyncSwitch.imageSwitch);
            deliverToMessageThread (*processor);
            settle();
            EXPECT_EQ (plain (target + ParameterIDs::LfoResync), on ? 1.0f : 0.0f);
            EXPECT_EQ (lfo.resyncSwitch.imageSwitch.getToggleState(), on);
        }

        EXPECT_EQ (shapeOf ("VCFFreq"), othersShape) << "another parameter's shape";
        EXPECT_EQ (plain ("VCFFreqLfoResync"), othersResync) << "another parameter's resync";
    }
}

TEST (XModDisplayEntry, OnlyPlainNumbersAreTaken)
{
    // A number with or without a unit and spaces is taken. Fractions, note names and percentages
    // are refused even when they begin with a digit, as are empty text and words.
    const std::pair<const char*, bool> cases[] {
        { "2.5s", true },
        { "-12", true },
        { " 3 ms ", true },
        { "1/4", false },
        { "8th", false },
        { "50 %", false },
        { "", false },
        { "Sine", false },
    };

    for (const auto& [text, accepted] : cases)
        EXPECT_EQ (Vellix_XMod_Parameter_Display::isAcceptableEntry (text), accepted) << text;
}
} // namespace
} // namespace vellix::test
