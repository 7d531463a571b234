/*
 * Checks, in a real desktop window, that MIDI learn mode sends clicks to an overlay that picks the
 * learn target instead of moving the knob, and that a double-click on a mapped control removes its
 * mapping; it also checks that dismissing a PopupDisplay menu answers 0 and leaves its items in
 * place. Mouse events enter through the window's peer, and pumpUntil spins the message loop until
 * the expected state shows. Learn mode is the "learn" property of the MIDI CC manager's state: it
 * is set before the clicks and cleared before the window leaves the desktop.
 */
#include "gui/PopupDisplay.h"
#include "gui/SliderAttachment.h"
#include "gui/Vellix_Filmstrip_LookAndFeel.h"
#include "gui/ZD_ModdedKnobWrapper.h"
#include "parameters/ParameterIDs.h"
#include "plugin/VellixAudioProcessor.h"
#include "plugin/processor/ProcessorTestSupport.h"
#include "support/CodedImages.h"
#include "support/TolerantXErrors.h"

#include <gtest/gtest.h>

namespace vellix::test
{
namespace
{
/** Two learnable knobs in a real window. */
struct LearnWindow : juce::Component
{
    explicit LearnWindow (VellixAudioProcessor& processor)
    {
        auto& tree = processor.getParameterTree();

        // Each knob is 200 by 200, and the knobs sit side by side at x 0 and x 200. A click at x
        // 100 lands on ReverbMix and a click at x 300 lands on ReverbDecay.
        for (const auto& [knob, id, x] : { std::tuple { &first, &ParameterIDs::ReverbMix, 0 }, std::tuple { &second, &ParameterIDs::ReverbDecay, 200 } })
        {
            knob->slider.setLookAndFeel (&look);
            // With the fourth argument false the slider starts from the parameter's current value
            // instead of its default. With the fifth argument true it keeps syncing with the
            // parameter.
            knob->attachment = std::make_unique<zandrel::gui::SliderAttachment> (tree.getParameter (*id), knob->slider, tree.undoManager, false, true);
            // Every slider shares the processor's manager, so the learn flag and the chosen
            // "param" are one state for both knobs.
            knob->slider.setMidiCCManager (processor.getMidiCCManager());
            addAndMakeVisible (knob->slider);
            knob->slider.setBounds (x, 0, 200, 200);
        }

        setSize (400, 200);
    }

    // Declared before the knobs, so it is destroyed after them and outlives the sliders that point
    // at it.
    Vellix_Filmstrip_LookAndFeel look;
    ZD_ModdedKnobWrapper first, second;
};

/** A press and release at a point of the window, through its peer as the system delivers it. */
void click (juce::Component& window, juce::Point<float> at)
{
    auto* peer = window.getPeer();
    // An ASSERT inside a void helper returns only from click, not from the calling test.
    ASSERT_NE (peer, nullptr);
    const auto now = juce::Time::getMillisecondCounter();
    // Press with the left button and release 20 ms later at the same point, so the pair is a click
    // and not a drag.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                            juce::MouseInputSource::defaultPressure, 0.0f, now);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                            0.0f, now + 20);
}
} // namespace

TEST (LearnInAWindow, ClicksReachTheOverlayAndPickTheTarget)
{
    installTolerantXErrorHandler();
    TemporaryConfigHome configHome;
    ScopedCodedImages images;
    VellixAudioProcessor processor;
    auto& manager = processor.getMidiCCManager();

    LearnWindow window (processor);
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);
    window.toFront (true);
    // Events can only be routed once the window shows and has a peer.
    ASSERT_TRUE (pumpUntil ([&]
                            { return window.isShowing() && window.getPeer() != nullptr; }));
    deliverToMessageThread (processor);

    manager.getState().setProperty ("learn", true, nullptr);
    // Read before clicking, so a knob that moved would show the click reached the slider instead
    // of the overlay.
    const auto valueBefore = window.first.slider.getValue();

    click (window, { 100.0f, 100.0f });
    EXPECT_TRUE (pumpUntil ([&]
                            { return manager.getState()["param"].toString() == ParameterIDs::ReverbMix && window.first.slider.isLearnTarget; }));
    EXPECT_EQ (manager.getState()["param"].toString(), ParameterIDs::ReverbMix);
    EXPECT_TRUE (window.first.slider.isLearnTarget);
    EXPECT_EQ (window.first.slider.getValue(), valueBefore) << "the overlay took the click";

    click (window, { 300.0f, 100.0f });
    EXPECT_TRUE (pumpUntil ([&]
                            { return manager.getState()["param"].toString() == ParameterIDs::ReverbDecay && window.second.slider.isLearnTarget; }));
    EXPECT_EQ (manager.getState()["param"].toString(), ParameterIDs::ReverbDecay);
    // Picking a second target clears the first one's flag, so only one slider is the learn target
    // at a time.
    EXPECT_FALSE (window.first.slider.isLearnTarget);
    EXPECT_TRUE (window.second.slider.isLearnTarget);

    // A double-click on a mapped control removes its mapping.
    manager.createMapping (21);
    // The mapping goes to the current learn target, ReverbDecay, so its slider now reports CC 21.
    ASSERT_EQ (window.second.slider.ccNumber, 21);
    // Two clicks in quick succession at the same point make up the double-click.
    click (window, { 300.0f, 100.0f });
    click (window, { 300.0f, 100.0f });
    EXPECT_TRUE (pumpUntil ([&]
                            { return window.second.slider.ccNumber == -1; }));
    EXPECT_EQ (window.second.slider.ccNumber, -1);

    // Learn mode is switched off before the window is removed.
    manager.getState().setProperty ("learn", false, nullptr);
    window.removeFromDesktop();
}
} // namespace vellix::test

namespace vellix::test
{
TEST (PopupDisplayMenu, DismissingAnswersZeroAndItemsStay)
{
    installTolerantXErrorHandler();
    zandrel::gui::PopupDisplay display;
    display.menu.addItem (3, "Three");
    display.menu.addItem (4, "Four");
    display.setSize (100, 30);
    display.addToDesktop (0);
    display.setVisible (true);

    // Opening twice shows that a dismissed menu can be shown again with the same items.
    for (int opening = 0; opening < 2; ++opening)
    {
        int answer = -1;
        display.showPopupMenu ([&answer] (int result)
                               { answer = result; });
        // The menu has to be modal before it can be dismissed.
        ASSERT_TRUE (pumpUntil ([]
                                { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }));
        // Returns true only because a menu was actually open.
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
        EXPECT_TRUE (pumpUntil ([&]
                                { return answer != -1; }));
        // Dismissing without choosing answers 0, not the -1 the test started with.
        EXPECT_EQ (answer, 0) << opening;
        EXPECT_EQ (display.menu.getNumItems(), 2);
    }

    display.removeFromDesktop();
}
} // namespace vellix::test
