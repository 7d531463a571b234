/*
 * Google Test cases drive the delay, reverb and distortion panels of an editor view built on a
 * processor. They use the fixture's helpers for control lookup, clicks, drags, pumping the message
 * loop and counting undo steps. EffectPanels adds a lock-switch lookup and a fixed-point knob
 * drag. ReverbPresetDisplay builds on it with helpers that compare the processor's reverb
 * parameters with a preset tree, put five reverb parameters at values of their own, and rebuild
 * the processor and view. After a parameter or state change, tests call deliverToMessageThread or
 * pumpUntil before they read what a control shows.
 */
#include "PanelTestSupport.h"

#include "engine/ReverbPresets.h"
#include "parameters/ProcessorParameterBase.h"
#include "support/PatchTrees.h"

#include <functional>
#include <map>

namespace vellix::test
{
namespace
{
namespace ids = ParameterIDs;

class EffectPanels : public PanelFixture
{
protected:
    // The lock switch is found under the lock property's own name, so the property identifier and
    // the control name must stay the same string.
    juce::Button& lockOf (const juce::Identifier& lock) { return control<juce::Button> (lock.toString()); }

    // Presses at (80, 80) in the control's coordinates and drags straight up by `pixels`; a
    // negative count drags down, as the link test does with -25.
    void knobUp (const juce::String& id, int pixels)
    {
        auto& knob = control<juce::Component> (id);
        const juce::Point<float> from (80.0f, 80.0f);
        drag (knob, from, from.translated (0.0f, (float) -pixels));
    }
};

// For each lock, a click sets the processor property and shows the overlay in one undo step. It
// also marks every existing group parameter as locked and leaves the listed outside parameters
// unlocked. A locked control then ignores outside changes. A second click clears all of this in a
// second step, and undo and redo restore both states.
TEST_F (EffectPanels, LocksAreOneUndoStepEachAndTheProcessorFreezesTheirGroups)
{
    const struct
    {
        juce::Identifier lock;
        // The panel whose overlay and groupIDs belong to this lock.
        Vellix_Effect_Panel_Base& panel;
        juce::StringArray outside; // parameters of the panel the lock leaves alone
    } cases[] = {
        { SN::DelayLock, view->fxSection.delayPanel, { ids::DelaySync, ids::DelayPPMode, ids::DelayTimeLink } },
        { SN::ReverbLock, view->fxSection.reverbPanel, { ids::ReverbPreDelay } },
        { SN::DistortionLock, view->fxSection.distortionPanel, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lock.toString());
        auto& lock = lockOf (c.lock);
        EXPECT_FALSE (lock.getToggleState());
        EXPECT_FALSE (c.panel.overlay.isVisible());

        // Clearing the history makes the counts absolute: 1 after the lock click, 2 after the
        // unlock click.
        undo().clearUndoHistory();
        lock.triggerClick();
        // The property is polled with pumpUntil instead of being read right after the click;
        // ASSERT ends this case if it never turns true.
        ASSERT_TRUE (pumpUntil ([&]
                                { return (bool) processorData()[c.lock]; }));
        EXPECT_TRUE (c.panel.overlay.isVisible());
        EXPECT_EQ (undoSteps(), 1);

        // The groups name settings that are no host parameters here (the reverb's modulation,
        // the distortion's type); those have nothing to lock.
        for (const auto& id : c.panel.groupIDs)
            if (tree().getParameter (id) != nullptr)
                EXPECT_TRUE (zandrel::ProcessorParameterBase::isLocked (tree().getParameter (id))) << id;

        for (const auto& id : c.outside)
            EXPECT_FALSE (zandrel::ProcessorParameterBase::isLocked (tree().getParameter (id))) << id;

        // A locked parameter changed from outside is not followed by its control.
        const auto& first = c.panel.groupIDs[0];
        auto* firstControl = find (first);
        ASSERT_NE (firstControl, nullptr);
        // The first group control may be a slider or a button, so its shown value is the slider
        // value or the toggle state as 0 or 1.
        const auto shownBefore = dynamic_cast<juce::Slider*> (firstControl) != nullptr
            ? dynamic_cast<juce::Slider*> (firstControl)->getValue()
            : (double) dynamic_cast<juce::Button*> (firstControl)->getToggleState();
        // Moves the parameter across the middle: a value below 0.5 goes to 0.9, anything else to
        // 0.1, so an unlocked control would visibly move.
        parameter (first).setValueNotifyingHost (parameter (first).getValue() < 0.5f ? 0.9f : 0.1f);
        // Delivers the change first, so a control that did follow it would already show the new
        // value when shownAfter is read.
        deliverToMessageThread (*processor);
        const auto shownAfter = dynamic_cast<juce::Slider*> (firstControl) != nullptr
            ? dynamic_cast<juce::Slider*> (firstControl)->getValue()
            : (double) dynamic_cast<juce::Button*> (firstControl)->getToggleState();
        EXPECT_EQ (shownAfter, shownBefore) << first;

        lock.triggerClick();
        ASSERT_TRUE (pumpUntil ([&]
                                { return ! (bool) processorData()[c.lock]; }));
        EXPECT_FALSE (c.panel.overlay.isVisible());
        EXPECT_EQ (undoSteps(), 2);

        // Undo brings the lock back with its overlay, redo takes it away again.
        undo().undo();
        EXPECT_TRUE ((bool) processorData()[c.lock]);
        EXPECT_TRUE (lock.getToggleState());
        EXPECT_TRUE (c.panel.overlay.isVisible());
        undo().redo();
        EXPECT_FALSE (lock.getToggleState());
        EXPECT_FALSE (c.panel.overlay.isVisible());

        // Other properties leave switch and overlay alone.
        processorData().setProperty (SN::BendRangeLock, true, nullptr);
        EXPECT_FALSE (c.panel.overlay.isVisible());
        processorData().setProperty (SN::BendRangeLock, false, nullptr);
    }
}

// The lock is set in the processor's data before a new view is built, so the view must read it on
// construction. The delay overlay staying hidden shows that only the named lock's panel is
// covered.
TEST_F (EffectPanels, AnEditorOpenedWhileLockedShowsTheLockAtOnce)
{
    processorData().setProperty (SN::ReverbLock, true, nullptr);
    view.reset();
    view = std::make_unique<PanelView> (*processor);

    EXPECT_TRUE (lockOf (SN::ReverbLock).getToggleState());
    EXPECT_TRUE (view->fxSection.reverbPanel.overlay.isVisible());
    EXPECT_FALSE (view->fxSection.delayPanel.overlay.isVisible());
}

// The times start at 0.2 and 0.6, so a link that copied one time onto the other when turned on
// would be seen.
TEST_F (EffectPanels, TheDelayTimeLink)
{
    setPlain (ids::DelayTimeL, 0.2f);
    setPlain (ids::DelayTimeR, 0.6f);
    deliverToMessageThread (*processor);
    auto& left = control<juce::Slider> (ids::DelayTimeL);
    auto& right = control<juce::Slider> (ids::DelayTimeR);

    // Link off: the left knob moves only the left time.
    knobUp (ids::DelayTimeL, 20);
    EXPECT_GT (plain (ids::DelayTimeL), 0.2f);
    EXPECT_FLOAT_EQ (plain (ids::DelayTimeR), 0.6f);

    // Turning the link on changes neither time and moves neither knob.
    const auto leftBefore = plain (ids::DelayTimeL);
    control<juce::Button> (ids::DelayTimeLink).triggerClick();
    ASSERT_TRUE (pumpUntil ([&]
                            { return parameter (ids::DelayTimeLink).getValue() >= 0.5f; }));
    deliverToMessageThread (*processor);
    EXPECT_FLOAT_EQ (plain (ids::DelayTimeL), leftBefore);
    EXPECT_FLOAT_EQ (plain (ids::DelayTimeR), 0.6f);
    EXPECT_NEAR (left.getValue(), leftBefore, 1.0e-5);
    EXPECT_NEAR (right.getValue(), 0.6, 1.0e-5);
    // The sliders keep their parameter IDs as names after linking, so lookups by ID still reach
    // them.
    EXPECT_EQ (left.getName(), ids::DelayTimeL);
    EXPECT_EQ (right.getName(), ids::DelayTimeR);

    // Link on: either knob sets both times; the other knob follows.
    for (const auto* id : { &ids::DelayTimeL, &ids::DelayTimeR })
    {
        SCOPED_TRACE (*id);
        // Each knob in turn is dragged 30 px up. Both times must end equal, and both knobs must
        // show that shared time.
        knobUp (*id, 30);
        deliverToMessageThread (*processor);
        EXPECT_FLOAT_EQ (plain (ids::DelayTimeL), plain (ids::DelayTimeR));
        EXPECT_NEAR (left.getValue(), right.getValue(), 1.0e-5);
        EXPECT_NEAR (left.getValue(), plain (ids::DelayTimeL), 1.0e-5);
    }

    // An editor opened with the link on is linked from the start.
    setPlain (ids::DelayTimeR, 0.9f);
    view.reset();
    view = std::make_unique<PanelView> (*processor);
    deliverToMessageThread (*processor);
    knobUp (ids::DelayTimeR, -25);
    deliverToMessageThread (*processor);
    EXPECT_LT (plain (ids::DelayTimeR), 0.9f);
    EXPECT_FLOAT_EQ (plain (ids::DelayTimeL), plain (ids::DelayTimeR));

    // Link off again: each knob on its own.
    setPlain (ids::DelayTimeLink, 0.0f);
    deliverToMessageThread (*processor);
    const auto rightBefore = plain (ids::DelayTimeR);
    knobUp (ids::DelayTimeL, 15);
    EXPECT_FLOAT_EQ (plain (ids::DelayTimeR), rightBefore);
}

TEST_F (EffectPanels, TheCrossFeedbackAndLinkIconsShowTheirLowerHalfWhenOn)
{
    auto& panel = view->fxSection.delayPanel;

    // Both looks are cast to the shared IconLook base so that one loop checks them.
    for (auto* look : { static_cast<Vellix_Delay_Amp_Panel::IconLook*> (&panel.crossFeedbackLook),
                        static_cast<Vellix_Delay_Amp_Panel::IconLook*> (&panel.timeLinkLook) })
    {
        // Pixel (5, 5) must be brighter in the on image than in the off image, and the on image
        // must be 40 px high.
        ASSERT_TRUE (look->onImage.isValid());
        // The coded icon is two frames, the lower one brighter.
        EXPECT_GT (look->onImage.getPixelAt (5, 5).getBrightness(), look->offImage.getPixelAt (5, 5).getBrightness());
        EXPECT_EQ (look->onImage.getHeight(), 40);
    }
}

// Fixture for the reverb preset display, adding helpers that compare the reverb parameters with
// preset trees and reset them to values of their own.
class ReverbPresetDisplay : public EffectPanels
{
protected:
    Vellix_NonScrollableDisplay& display() { return view->fxSection.reverbPanel.presetDisplay; }
    juce::var storedPreset() { return processorData()[SN::CurrentReverbPreset]; }

    // Clicks at x 40, y 55 for the lower half or y 5 for the upper half. As the clicks test shows,
    // a lower click steps the preset up and an upper click steps it down, wrapping within 0 to 4.
    void clickHalf (bool lower) { click (display(), { 40.0f, lower ? 55.0f : 5.0f }); }

    /** The processor's reverb settings match preset `index`, but for the locked ones. */
    void expectPresetApplied (int index, const juce::StringArray& except = {})
    {
        // Counts every entry of the preset tree, including skipped ones, so the tree must hold
        // exactly seven entries whatever is excepted. Excepted IDs and IDs with no host parameter
        // are skipped; the rest must match within 1e-3.
        const auto preset = ReverbPresets::createPresetTree (index);
        ASSERT_TRUE (preset.isValid());
        int settings = 0;

        for (const auto& entry : preset)
        {
            const auto id = entry["id"].toString();
            ++settings;

            if (except.contains (id) || tree().getParameter (id) == nullptr)
                continue;

            EXPECT_NEAR (plain (id), (float) entry["value"], 1.0e-3) << id << " of preset " << index;
        }

        EXPECT_EQ (settings, 7);
    }

    /** Whether the five settings hold preset `index`. */
    bool atPreset (int index)
    {
        // Compares only the entries whose IDs are keys of ownSettings. A tree with none of them
        // counts as matching, so the caller's ASSERT_FALSE also checks that the preset touches
        // these settings.
        for (const auto& entry : ReverbPresets::createPresetTree (index))
            if (const auto id = entry["id"].toString(); ownSettings.count (id) > 0)
                if (std::abs (plain (id) - (float) entry["value"]) > 1.0e-3f)
                    return false;

        return true;
    }

    /** The five reverb settings, away from every preset (as a patch or the user leaves them). */
    const std::map<juce::String, float> ownSettings { { ids::ReverbPreDelay, 0.5f }, { ids::ReverbSize, 1.5f }, { ids::ReverbDecay, 0.2f }, { ids::ReverbDamping, 0.7f }, { ids::ReverbMix, 0.9f } };

    // Snapshot of the current plain values, keyed like ownSettings, so two snapshots can be
    // compared with == and != as in ASSERT_NE.
    std::map<juce::String, float> reverbSettings()
    {
        std::map<juce::String, float> values;

        for (const auto& [id, value] : ownSettings)
            values[id] = plain (id);

        return values;
    }

    void expectSettings (const std::map<juce::String, float>& expected)
    {
        for (const auto& [id, value] : expected)
            EXPECT_NEAR (plain (id), value, 1.0e-4) << id;
    }

    /** The knobs at their own settings, recorded, with no undo history. */
    void startFromOwnSettings()
    {
        // Writes each own value, then discards the state copy. Only the call is wanted, before the
        // history is cleared, so the writes leave no undo steps.
        for (const auto& [id, value] : ownSettings)
            setPlain (id, value);

        [[maybe_unused]] const auto flushed = tree().copyState();
        undo().clearUndoHistory();
    }

    // The view goes before the processor it was built on. A new processor and view follow, so the
    // stored preset is back to 0 before the own settings are written.
    void freshInstance()
    {
        view.reset();
        processor.reset();
        processor = std::make_unique<VellixAudioProcessor>();
        view = std::make_unique<PanelView> (*processor);
        startFromOwnSettings();
    }

    // Restores a patch named "Own Reverb" through the patch manager, with the five own values as
    // strings. It changes the settings without touching the display.
    void loadPatchWithOwnSettings()
    {
        std::map<juce::String, juce::String> values;

        for (const auto& [id, value] : ownSettings)
            values[id] = juce::String (value);

        auto patch = makePatchTree ("Own Reverb", "User", values);
        processor->getPatchManager().restoreState (patch);
    }
};

// The display starts at 0. A mix drag comes first so that the preset steps can be shown to be
// separate from its transaction.
TEST_F (ReverbPresetDisplay, ClicksStepAndWrapAndEachWritesThePresetInItsOwnUndoStep)
{
    EXPECT_EQ (display().getValue(), 0.0);

    // A knob drag first: the preset must not join its transaction.
    const auto mixBefore = plain (ids::ReverbMix);
    knobUp (ids::ReverbMix, 20);
    ASSERT_TRUE (recorded (ids::ReverbMix));
    const auto steps = undoSteps();

    const struct
    {
        bool lower;
        int expected;
    } clicks[] = { { false, 4 }, { true, 0 }, { true, 1 }, { false, 0 }, { true, 1 } };

    for (const auto& c : clicks)
    {
        clickHalf (c.lower);
        EXPECT_EQ (display().getValue(), (double) c.expected);
        EXPECT_EQ ((int) storedPreset(), c.expected);
        expectPresetApplied (c.expected);
    }

    EXPECT_EQ (undoSteps(), steps + (int) std::size (clicks));
    deliverToMessageThread (*processor);

    // Undoing every preset step leaves the drag as a step of its own.
    for (size_t i = 0; i < std::size (clicks); ++i)
        undo().undo();

    EXPECT_EQ ((int) storedPreset(), 0);
    ASSERT_TRUE (undo().canUndo());
    undo().undo();
    EXPECT_NEAR (plain (ids::ReverbMix), mixBefore, 1.0e-4);
}

// Menu item IDs are one above the preset index: item 3 picks preset 2, and item 0 changes nothing.
// The drag from y 50 to y 0 counts as one lower-half click at y 50, stepping 2 to 3.
TEST_F (ReverbPresetDisplay, TheMenuChoosesAPresetAndDraggingDoesNothing)
{
    display().menuItemChosen (3);
    EXPECT_EQ (display().getValue(), 2.0);
    EXPECT_EQ ((int) storedPreset(), 2);
    expectPresetApplied (2);

    display().menuItemChosen (0);
    EXPECT_EQ (display().getValue(), 2.0);

    EXPECT_EQ (display().menu.getNumItems(), 5);

    drag (display(), { 40.0f, 50.0f }, { 40.0f, 0.0f });
    // A drag scrolls nothing: its release is one click where the press began.
    EXPECT_EQ (display().getValue(), 3.0);
}

// With the lock on, item 4 still stores preset 3, but every reverb parameter listed by
// getReverbParamIDs keeps its value, as shown for the size.
TEST_F (ReverbPresetDisplay, ALockedReverbKeepsItsSettingsButThePreDelay)
{
    processorData().setProperty (SN::ReverbLock, true, nullptr);
    const auto size = plain (ids::ReverbSize);
    display().menuItemChosen (4);
    EXPECT_EQ ((int) storedPreset(), 3);
    EXPECT_FLOAT_EQ (plain (ids::ReverbSize), size);
    expectPresetApplied (3, ParameterIDs::getReverbParamIDs());
}

TEST_F (ReverbPresetDisplay, AChosenPresetIsAppliedWhateverTheDisplayAndTheStoredChoiceShowed)
{
    // Builds a closure that chooses menu item `item`, which applies preset item - 1.
    auto choose = [this] (int item)
    { return [this, item]
      { display().menuItemChosen (item); }; };

    const struct
    {
        const char* sequence;
        std::function<void()> before;
        std::function<void()> choice;
        // The preset the choice must apply. The ASSERT_FALSE on atPreset makes sure the settings
        // differ from it before the choice.
        int preset;
    } cases[] = {
        // A new instance stores 0 and its display shows 0.
        { "a new instance, then 1 (Slapback)", [] {}, choose (1), 0 },
        { "3 (Medium), Size turned, 3 (Medium) again", [&]
          {
              choose (3)();
              knobUp (ids::ReverbSize, 40);
          },
          choose (3), 2 },
        { "4 (Large), a patch load, 4 (Large) again", [&]
          {
              choose (4)();
              loadPatchWithOwnSettings();
          },
          choose (4), 3 },
        // A new editor's display starts at 0 whatever is stored.
        { "2 (Small), the editor reopened, a click onto 2 (Small)", [&]
          {
              choose (2)();
              startFromOwnSettings();
              view.reset();
              view = std::make_unique<PanelView> (*processor); },
          [&]
          { clickHalf (true); },
          1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sequence);
        // Each case starts from a new processor at the own settings, with stored preset 0 and an
        // empty history.
        freshInstance();
        ASSERT_EQ ((int) storedPreset(), 0);
        ASSERT_EQ (display().getValue(), 0.0);

        c.before();
        deliverToMessageThread (*processor);
        ASSERT_FALSE (atPreset (c.preset));

        c.choice();
        EXPECT_EQ (display().getValue(), (double) c.preset);
        EXPECT_EQ ((int) storedPreset(), c.preset);
        expectPresetApplied (c.preset);
    }
}

// Own settings, then preset 2, then a size turn, then preset 2 again. Each is one step, and the
// repeated choice reapplies the preset even though 2 is already stored.
TEST_F (ReverbPresetDisplay, EachChoiceIsOneUndoStepThatPutsTheKnobsBack)
{
    startFromOwnSettings();
    const auto own = reverbSettings();

    display().menuItemChosen (3);
    EXPECT_EQ (undoSteps(), 1);
    expectPresetApplied (2);
    const auto medium = reverbSettings();

    knobUp (ids::ReverbSize, 40);
    ASSERT_TRUE (recorded (ids::ReverbSize));
    EXPECT_EQ (undoSteps(), 2);
    const auto turned = reverbSettings();
    ASSERT_NE (turned, medium);

    display().menuItemChosen (3);
    EXPECT_EQ (undoSteps(), 3);
    expectPresetApplied (2);

    const struct
    {
        const char* step;
        const std::map<juce::String, float>& settings;
        int stored;
    } undone[] = { { "the repeated choice", turned, 2 }, { "the turn", medium, 2 }, { "the first choice", own, 0 } };

    for (const auto& u : undone)
    {
        SCOPED_TRACE (juce::String ("undo of ") + u.step);
        ASSERT_TRUE (undo().undo());
        expectSettings (u.settings);
        EXPECT_EQ ((int) storedPreset(), u.stored);
        EXPECT_EQ (display().getValue(), (double) u.stored);
        // After delivery the size knob must show the undone value too, not just the parameter.
        deliverToMessageThread (*processor);
        EXPECT_NEAR (control<juce::Slider> (ids::ReverbSize).getValue(), u.settings.at (ids::ReverbSize), 1.0e-4);
    }

    EXPECT_FALSE (undo().canUndo());

    // Redo replays the three steps in order: preset 2, the turn, then preset 2 again.
    for (const auto* settings : { &medium, &turned, &medium })
    {
        ASSERT_TRUE (undo().redo());
        expectSettings (*settings);
        EXPECT_EQ ((int) storedPreset(), 2);
    }
}

// Preset 0 is already stored, yet choosing item 1 still writes one step. Locked settings keep
// their own values, and undo returns everything, with stored 0.
TEST_F (ReverbPresetDisplay, ALockedReverbKeepsItsSettingsThroughARepeatedChoiceAndItsUndo)
{
    startFromOwnSettings();
    processorData().setProperty (SN::ReverbLock, true, nullptr);
    const auto locked = ParameterIDs::getReverbParamIDs();

    // "1 (Slapback)" is what a new instance shows and stores already.
    display().menuItemChosen (1);
    expectPresetApplied (0, locked);
    EXPECT_EQ (undoSteps(), 1);

    for (const auto& [id, value] : ownSettings)
    {
        if (locked.contains (id))
        {
            EXPECT_FLOAT_EQ (plain (id), value) << id;
        }
    }

    undo().undo();
    expectSettings (ownSettings);
    EXPECT_EQ ((int) storedPreset(), 0);
}

TEST_F (ReverbPresetDisplay, ValueHelpers)
{
    const struct
    {
        double value;
        bool lower;
        double expected;
    } steps[] = { { 4, true, 0 }, { 0, false, 4 }, { 2, true, 3 }, { 2, false, 1 } };

    // Trace: a lower step from 4 wraps to 0, an upper step from 0 wraps to 4, and from 2 lower
    // gives 3 while upper gives 1.
    for (const auto& s : steps)
        EXPECT_EQ (Vellix_NonScrollableDisplay::steppedValue (s.value, s.lower, 0.0, 4.0), s.expected);

    // Height 62: the middle row 31 still counts as the upper half.
    EXPECT_FALSE (Vellix_NonScrollableDisplay::isLowerHalf (31, 62));
    EXPECT_TRUE (Vellix_NonScrollableDisplay::isLowerHalf (32, 62));
}
} // namespace
} // namespace vellix::test
