/*
 * Unit tests for the GUI toolkit: slider and button attachments to host parameters, Display
 * arithmetic and mouse handling, the stop-by-result Timer, ZD_CustomComponent notifications,
 * Parameter_Display threading, shadows, alert and header looks, icon and image buttons, wrapper
 * widgets and the value tooltip. Most tests build on LayoutHost, which supplies the parameters, an
 * undo manager, and setPlain/getPlain in plain units. Images from Coded::strip are read back with
 * Coded::decode, which reports which slice of the strip a pixel came from. That shows which half
 * or frame a widget cut out.
 */
#include "gui/ButtonAttachment.h"
#include "gui/Display.h"
#include "gui/DrawableButton.h"
#include "gui/HeaderComponent_LookAndFeel.h"
#include "gui/ImageButton.h"
#include "gui/Parameter_Display.h"
#include "gui/ShadowImageComponent.h"
#include "gui/SliderAttachment.h"
#include "gui/Timer.h"
#include "gui/TooltipHandler.h"
#include "gui/VOReze_ImageButton.h"
#include "gui/VOReze_Slider.h"
#include "gui/ZD_Alert_LF.h"
#include "gui/ZD_ButtonWrapper.h"
#include "gui/ZD_CustomComponent.h"
#include "gui/ZD_ModdedComponentWrapper.h"
#include "gui/ZD_SwitchWrapper.h"
#include "parameters/ParameterIDs.h"
#include "support/CodedImages.h"
#include "support/LayoutHost.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using vellix::test::Coded;
namespace ids = ParameterIDs;

// Counts value writes and gesture starts only. Gesture ends are ignored, so gestures equals the
// number of gestures begun.
struct WriteCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++writes; }
    void parameterGestureChanged (int, bool starting) override { gestures += starting ? 1 : 0; }
    int writes = 0, gestures = 0;
};
} // namespace

TEST (SliderBinding, NamesRangesSnapsAndWritesOnlyRealChanges)
{
    vellix::test::LayoutHost host (true);
    auto& bend = host.parameter (ids::BendRange);
    host.setPlain (ids::BendRange, 5.0f);

    juce::Slider slider;
    zandrel::gui::SliderAttachment attachment (&bend, slider, host.undoManager.get(), false, true);
    EXPECT_EQ (slider.getName(), ids::BendRange);
    EXPECT_EQ (slider.getValue(), 5.0);
    // The slider takes its range from the parameter, 1 to 24 in plain units.
    EXPECT_EQ (slider.getMinimum(), 1.0);
    EXPECT_EQ (slider.getMaximum(), 24.0);

    // Whole steps, a half step rounding up, the ends clamping.
    const std::pair<double, float> values[] = { { 7.4, 7.0f }, { 7.5, 8.0f }, { -3.0, 1.0f }, { 40.0, 24.0f } };

    // Traced: 7.4 rounds down to 7 and 7.5 rounds up to 8. -3 clamps to the minimum 1 and 40
    // clamps to the maximum 24.
    for (const auto& [typed, stored] : values)
    {
        slider.setValue (typed, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (host.getPlain (ids::BendRange), stored) << typed;
    }

    // Setting the value the parameter already holds writes nothing.
    WriteCounter counter;
    bend.addListener (&counter);
    // Moves the value from the last stored 24 to 8, so the baseline below is taken after a real
    // write.
    slider.setValue (8.0, juce::sendNotificationSync);
    const auto writesBefore = counter.writes;
    // A change of 1e-9 still maps to the stored 8, so neither this line nor the next should write.
    slider.setValue (8.0 + 1.0e-9, juce::sendNotificationSync);
    slider.setValue (slider.getValue(), juce::sendNotificationSync);
    EXPECT_EQ (counter.writes, writesBefore);
    bend.removeListener (&counter);

    // Only a double-click resets: a modifier click does not.
    EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
    // A double-click returns the slider to 2.0.
    EXPECT_EQ (slider.getDoubleClickReturnValue(), 2.0);
}

TEST (SliderBinding, WithoutUndoManagerOrSyncing)
{
    vellix::test::LayoutHost host (true);
    auto& mix = host.parameter (ids::ReverbMix);
    host.setPlain (ids::ReverbMix, 0.3f);

    // No undo manager: a drag begins no transaction of its own.
    {
        juce::Slider slider;
        zandrel::gui::SliderAttachment attachment (&mix, slider, nullptr, false, true);
        // Cleared so that any transaction begun by the drag below would show up.
        host.undoManager->clearUndoHistory();
        attachment.sliderDragStarted (&slider);
        attachment.sliderDragEnded (&slider);
        EXPECT_EQ (host.undoManager->getNumActionsInCurrentTransaction(), 0);
        EXPECT_FALSE (host.undoManager->canUndo());
    }

    // Not syncing: the slider keeps its value and writes nothing, either way.
    juce::Slider slider;
    slider.setRange (0.0, 1.0);
    slider.setValue (0.9, juce::dontSendNotification);
    // With the fifth argument false the attachment neither pulls the parameter's 0.3 into the
    // slider nor pushes slider changes out.
    zandrel::gui::SliderAttachment idle (&mix, slider, nullptr, false, false);
    EXPECT_NEAR (slider.getValue(), 0.9, 1.0e-6);
    slider.setValue (0.1, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (host.getPlain (ids::ReverbMix), 0.3f);
    // A host write does not reach the slider either, so it stays at the 0.1 set by hand.
    host.setPlain (ids::ReverbMix, 0.6f);
    EXPECT_NEAR (slider.getValue(), 0.1, 1.0e-6);

    // Starting at the default.
    juce::Slider fresh;
    // With the fourth argument true the slider starts at the parameter's default, converted from
    // normalised to plain units.
    zandrel::gui::SliderAttachment atDefault (&mix, fresh, nullptr, true, true);
    EXPECT_DOUBLE_EQ (fresh.getValue(), mix.convertFrom0to1 (mix.getDefaultValue()));
}

TEST (ButtonBinding, StateFollowsThePlainValueAndClicksAreOneStep)
{
    vellix::test::LayoutHost host (true);
    juce::ToggleButton button;
    host.setPlain (ids::DelayState, 0.0f);
    host.undoManager->clearUndoHistory();

    zandrel::gui::ButtonAttachment attachment (&host.parameter (ids::DelayState), button, host.undoManager.get(), true);
    EXPECT_EQ (button.getName(), ids::DelayState);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_FALSE (host.undoManager->canUndo()) << "construction writes nothing";

    // The plain value is compared against 0.5: 0.5 and anything above, including 3, is on, while
    // 0.49 and 0 are off.
    const std::pair<float, bool> plainValues[] = { { 0.5f, true }, { 0.49f, false }, { 1.0f, true }, { 3.0f, true }, { 0.0f, false } };

    for (const auto& [value, on] : plainValues)
    {
        attachment.setValue (value);
        EXPECT_EQ (button.getToggleState(), on) << value;
    }

    WriteCounter counter;
    host.parameter (ids::DelayState).addListener (&counter);
    // The click is a single gesture that writes 1.0 once. The host delivery flushes the write
    // before it is counted.
    button.triggerClick();
    host.deliverToMessageThread();
    EXPECT_FLOAT_EQ (host.getPlain (ids::DelayState), 1.0f);
    EXPECT_EQ (counter.writes, 1);
    EXPECT_EQ (counter.gestures, 1);

    // The host writing the state already shown: its own write only, nothing written back.
    host.setPlain (ids::DelayState, 1.0f);
    host.deliverToMessageThread();
    EXPECT_EQ (counter.writes, 2);
    EXPECT_EQ (counter.gestures, 1);
    host.parameter (ids::DelayState).removeListener (&counter);

    // A multi-step parameter: construction reads the normalised value (1 of 0..3 is off),
    // changes the plain value (on from 0.5 up).
    juce::ToggleButton modeButton;
    // Plain 1 of a 0..3 range is normalised about 0.33, below 0.5, so the button starts off.
    host.setPlain (ids::KeyboardMode, 1.0f);
    zandrel::gui::ButtonAttachment mode (&host.parameter (ids::KeyboardMode), modeButton, nullptr, true);
    EXPECT_FALSE (modeButton.getToggleState());
    // A later change compares the plain value, 1.0, against 0.5, so the same setting now turns the
    // button on.
    host.setPlain (ids::KeyboardMode, 1.0f);
    EXPECT_TRUE (modeButton.getToggleState());
}

TEST (ValueDisplay, DragAndClickArithmetic)
{
    using zandrel::gui::Display;
    // Traced: 25 pixels upward adds 2.5, cut to 2, so 3 becomes 5. 100 pixels down would give -7,
    // which clamps to 0. 27 down from 0 is -2.7, cut toward zero to -2.
    EXPECT_EQ (Display::dragValue (3.0, -25.0f, 0.0, 10.0), 5.0);
    EXPECT_EQ (Display::dragValue (3.0, 100.0f, 0.0, 10.0), 0.0);
    EXPECT_EQ (Display::dragValue (0.0, 27.0f, -10.0, 10.0), -2.0); // -2.7 cut toward zero
    // With the second flag true, 16 would step past the maximum and stays at 16. With both flags
    // false it steps down by one to 15. With only the third flag true it stays at 16.
    EXPECT_EQ (Display::clickValue (16.0, true, false, 1.0, 16.0), 16.0);
    EXPECT_EQ (Display::clickValue (16.0, false, false, 1.0, 16.0), 15.0);
    EXPECT_EQ (Display::clickValue (16.0, false, true, 1.0, 16.0), 16.0);
}

TEST (ValueDisplay, DragIsOneGestureAndClicksStepByHalf)
{
    struct Drags : juce::Slider::Listener
    {
        void sliderValueChanged (juce::Slider*) override { }
        void sliderDragStarted (juce::Slider*) override { ++started; }
        void sliderDragEnded (juce::Slider*) override { ++ended; }
        int started = 0, ended = 0;
    } drags;

    zandrel::gui::Display display;
    display.setRange (0.0, 10.0, 1.0);
    display.setValue (3.0);
    display.setSize (40, 31);
    display.addListener (&drags);

    auto event = [&] (float y, juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 20.0f, y }, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &display, &display, now, { 20.0f, 20.0f }, now, 1, false);
    };

    const juce::ModifierKeys down (juce::ModifierKeys::leftButtonModifier);
    // The pointer moves from y 20 to y -5, 25 pixels up, which adds 2 to 3. This matches the
    // dragValue case above, and the whole move counts as one drag gesture.
    display.mouseDown (event (20.0f, down));
    display.mouseDrag (event (10.0f, down));
    display.mouseDrag (event (-5.0f, down));
    display.mouseUp (event (-5.0f, {}));
    EXPECT_EQ (display.getValue(), 5.0);
    EXPECT_EQ (drags.started, 1);
    EXPECT_EQ (drags.ended, 1);

    // Click mode: y below 15 of 31 rows is the upper half.
    display.dragToChange = false;
    // On a 31-pixel display, y 14 falls in the upper half and steps 5 up to 6. y 15 falls in the
    // lower half and steps 6 back down to 5.
    for (const auto& [y, expected] : { std::pair { 14.0f, 6.0 }, std::pair { 15.0f, 5.0 } })
    {
        display.mouseDown (event (y, down));
        display.mouseUp (event (y, {}));
        EXPECT_EQ (display.getValue(), expected) << y;
    }

    // A double-click in click mode leaves the value at 5.
    display.mouseDoubleClick (event (10.0f, down));
    EXPECT_EQ (display.getValue(), 5.0);
    display.removeListener (&drags);
}

TEST (StopByResultTimer, StopsWhenTheCallbackSaysSo)
{
    zandrel::Timer timer;
    int ticks = 0;
    // The timer stops itself once the callback returns true, here on the fourth tick.
    timer.callback = [&]
    { return ++ticks == 4; };
    timer.startTimer (1);
    EXPECT_TRUE (vellix::test::pumpUntil ([&]
                                          { return ! timer.isTimerRunning(); }));
    EXPECT_EQ (ticks, 4);
    EXPECT_FALSE (timer.isTimerRunning());

    // With no callback set, a started timer still stops by itself.
    zandrel::Timer empty;
    empty.startTimer (1);
    EXPECT_TRUE (vellix::test::pumpUntil ([&]
                                          { return ! empty.isTimerRunning(); }));
}

TEST (CustomComponent, DirectAndCollapsedNotificationsAndDeletionByAListener)
{
    struct Count : ZD_CustomComponent::Listener
    {
        void componentValueChanged (ZD_CustomComponent*) override { ++calls; }
        int calls = 0;
    };

    ZD_CustomComponent component;
    Count count;
    component.addListener (&count);
    // Direct calls notify once each, so two calls give two.
    component.handleAsyncUpdate();
    component.handleAsyncUpdate();
    EXPECT_EQ (count.calls, 2);
    // Two triggers before the loop runs collapse into one asynchronous notification, so the count
    // only reaches 3.
    component.triggerAsyncUpdate();
    component.triggerAsyncUpdate();
    vellix::test::settle();
    EXPECT_EQ (count.calls, 3);
    component.removeListener (&count);

    struct Deleter : ZD_CustomComponent::Listener
    {
        void componentValueChanged (ZD_CustomComponent*) override { owned.reset(); }
        std::unique_ptr<ZD_CustomComponent> owned;
    };

    Deleter deleter;
    Count after;
    deleter.owned = std::make_unique<ZD_CustomComponent>();
    auto* doomed = deleter.owned.get();
    doomed->addListener (&after);
    // The deleter is added last but is called first here. It destroys the component
    // mid-notification, and the remaining listener is then not called.
    doomed->addListener (&deleter);
    doomed->handleAsyncUpdate();
    EXPECT_EQ (deleter.owned, nullptr);
    EXPECT_EQ (after.calls, 0) << "listeners after the deletion are not called";
}

namespace
{
// Listens to ReverbMix and BendRange from construction until destruction. The empty initLabelText
// leaves the labels to the change handling under test.
struct TestDisplay : zandrel::gui::Parameter_Display
{
    explicit TestDisplay (juce::AudioProcessorValueTreeState& tree)
        : Parameter_Display (tree)
    {
        addListeners();
    }
    ~TestDisplay() override { removeListeners(); }
    void addListeners() override
    {
        parameterTree.addParameterListener (ids::ReverbMix, this);
        parameterTree.addParameterListener (ids::BendRange, this);
    }
    void removeListeners() override
    {
        parameterTree.removeParameterListener (ids::ReverbMix, this);
        parameterTree.removeParameterListener (ids::BendRange, this);
    }
    void initLabelText() override { }
};
} // namespace

TEST (ParameterDisplay, LayoutAndWhichThreadShowsWhen)
{
    vellix::test::LayoutHost host;
    TestDisplay display (host.state());

    display.setSize (300, 40);
    // At 300 wide the split is 210 for the name and 90 for the value. The name font is 20, half
    // the 40-pixel height.
    EXPECT_EQ (display.nameLabel.getBounds(), juce::Rectangle<int> (0, 0, 210, 40));
    EXPECT_EQ (display.valueLabel.getBounds(), juce::Rectangle<int> (210, 0, 90, 40));
    EXPECT_FLOAT_EQ (display.nameLabel.getFont().getHeight(), 20.0f);
    // At 1 pixel wide the name gets nothing and the value keeps the single pixel.
    display.setSize (1, 40);
    EXPECT_EQ (display.nameLabel.getWidth(), 0);
    EXPECT_EQ (display.valueLabel.getWidth(), 1);

    // On the message thread the labels change before the change returns.
    host.setPlain (ids::BendRange, 7.0f);
    EXPECT_EQ (display.nameLabel.getText(), "Bend Range: ");
    EXPECT_TRUE (display.valueLabel.isVisible());
    EXPECT_EQ (display.valueLabel.getText(), host.parameter (ids::BendRange).getText (host.parameter (ids::BendRange).getValue(), 5));

    // From another thread: later, showing the newest change, its value paired with its parameter.
    std::thread automation ([&]
                            {
                                host.parameter (ids::ReverbMix).setValueNotifyingHost (0.25f);
                                host.parameter (ids::BendRange).setValueNotifyingHost (host.parameter (ids::BendRange).convertTo0to1 (12.0f)); });
    automation.join();
    EXPECT_EQ (display.nameLabel.getText(), "Bend Range: ");
    EXPECT_TRUE (vellix::test::pumpUntil ([&]
                                          { return display.currentParameter.load() == &host.parameter (ids::BendRange)
                                                   && display.currentValue.load() == 12.0; }));
    EXPECT_DOUBLE_EQ (display.currentValue.load(), 12.0);

    // Free text takes over the name label and hides the value label.
    display.setText ("Welcome");
    EXPECT_EQ (display.nameLabel.getText(), "Welcome");
    EXPECT_FALSE (display.valueLabel.isVisible());

    // pack and unpack round-trip an index with a float, including zero, a negative value and 1e30.
    for (const auto& [index, value] : { std::pair { 0, 0.0f }, std::pair { 627, -3.5f }, std::pair { 14, 1.0e30f } })
    {
        int i = -1;
        float v = 0.0f;
        zandrel::gui::Parameter_Display::unpack (zandrel::gui::Parameter_Display::pack (index, value), i, v);
        EXPECT_EQ (i, index);
        EXPECT_EQ (v, value);
    }
}

TEST (Shadow, FollowsItsTargetsBoundsAndVisibility)
{
    juce::Component parent, target;
    parent.setSize (1200, 800);
    parent.addAndMakeVisible (target);
    zandrel::gui::ShadowImageComponent shadow (target);
    EXPECT_FALSE (shadow.shadowImage.isValid());

    target.setBounds (100, 50, 400, 300);
    // The shadow area is the target widened by 10 on each side, so x 100 and width 400 become 90
    // and 420, with the same vertical extent.
    EXPECT_EQ (zandrel::gui::ShadowImageComponent::shadowAreaFor (target.getBounds()), juce::Rectangle<int> (90, 50, 420, 300));
    ASSERT_TRUE (shadow.shadowImage.isValid());
    // The shadow image spans the whole parent, 1200 by 800, not just the target.
    EXPECT_EQ (shadow.shadowImage.getBounds(), juce::Rectangle<int> (0, 0, 1200, 800));
    // y 360 lies below the target's bottom edge at 350, yet it is still shaded.
    EXPECT_GT (shadow.shadowImage.getPixelAt (300, 360).getAlpha(), 0) << "below the target, pushed down";
    EXPECT_EQ (shadow.shadowImage.getPixelAt (1100, 700).getAlpha(), 0);

    shadow.setVisible (true);
    // The shadow hides and shows with its target even after it was made visible itself.
    target.setVisible (false);
    EXPECT_FALSE (shadow.isVisible());
    target.setVisible (true);
    EXPECT_TRUE (shadow.isVisible());
}

TEST (EditorAlertLook, BoxGrowsWithTheFontScale)
{
    // At scale 1 the box is half the area's width and height, centred: 500 by 300 at 250,150. At
    // 1.5 it grows to 750 by 450 at 125,75.
    const auto at1 = ZD_Alert_LF::layoutFor ({ 0, 0, 1000, 600 }, 1.0f);
    EXPECT_EQ (at1.box, juce::Rectangle<int> (250, 150, 500, 300));
    EXPECT_EQ (at1.logo, juce::Rectangle<int> (262, 157, 112, 60));
    EXPECT_EQ (at1.title, juce::Rectangle<int> (375, 165, 250, 45));
    EXPECT_EQ (at1.message, juce::Rectangle<int> (350, 240, 300, 105));
    EXPECT_EQ (ZD_Alert_LF::layoutFor ({ 0, 0, 1000, 600 }, 1.5f).box, juce::Rectangle<int> (125, 75, 750, 450));

    ZD_Alert_LF look;
    juce::Image image (juce::Image::ARGB, 1000, 600, true);
    {
        juce::Graphics g (image);
        look.drawZD_Alert (g, image.getBounds(), "WARNING", "text");
    }
    EXPECT_EQ (image.getPixelAt (250, 400), juce::Colour (0xfffe5000));
    EXPECT_EQ (image.getPixelAt (260, 420), juce::Colour (0xff2b2b2b));
    // x 240 lies left of the box edge at 250, so it is left transparent.
    EXPECT_EQ (image.getPixelAt (240, 400).getAlpha(), 0);
}

TEST (HeaderLook, OutlinedButtonsOnlyWhenActive)
{
    zandrel::gui::HeaderComponent_LookAndFeel look;
    EXPECT_EQ (look.getStyleSheet().getMainAccentColour(), juce::Colour (0xfffaebd7));
    EXPECT_EQ (look.findColour (juce::Slider::thumbColourId), juce::Colour (0xffe8e2d8));
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId), juce::Colour (0xff858585));

    juce::TextButton button;
    button.setSize (40, 20);

    // A white outline at row 3 appears when the button is toggled or highlighted. The interior at
    // row 10 stays transparent in every case.
    for (const auto& [toggled, highlighted, outlined] : { std::tuple { false, false, false }, std::tuple { true, false, true }, std::tuple { false, true, true } })
    {
        button.setToggleState (toggled, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, 40, 20, true);
        {
            juce::Graphics g (image);
            look.drawButtonBackground (g, button, juce::Colours::red, highlighted, false);
        }
        EXPECT_EQ (image.getPixelAt (10, 3) == juce::Colours::white, outlined) << toggled << highlighted;
        EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
    }
}

TEST (IconButtons, SvgRecolouredPerStateAndTwoStatePictures)
{
    const char svg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="#000000"/></svg>)";
    const auto size = (int) sizeof (svg) - 1;

    // One SVG yields the normal, over and down images.
    zandrel::gui::DrawableButton oneIcon (svg, size, juce::Colours::white, juce::Colours::grey, juce::Colours::orange);
    ASSERT_NE (oneIcon.normalDrawable, nullptr);
    EXPECT_NE (oneIcon.getNormalImage(), nullptr);
    EXPECT_NE (oneIcon.getOverImage(), nullptr);
    EXPECT_NE (oneIcon.getDownImage(), nullptr);

    zandrel::gui::DrawableButton twoStates (svg, size, juce::Colours::white, svg, size, juce::Colours::orange);
    // The two-picture constructor leaves hoverDrawable null.
    EXPECT_EQ (twoStates.hoverDrawable, nullptr);

    juce::Image rendered (juce::Image::ARGB, 10, 10, true);
    {
        juce::Graphics g (rendered);
        oneIcon.normalDrawable->draw (g, 1.0f);
    }
    // The normal drawable renders the black rectangle in orange, the third colour passed.
    EXPECT_EQ (rendered.getPixelAt (5, 5), juce::Colours::orange);

    // The button cuts the strip into halves. decode gives slice 0 for the upper half and slice 1
    // for the lower half.
    zandrel::gui::ImageButton halves (Coded::strip (7, 2, 15));
    EXPECT_EQ (Coded::decode (halves.upperHalfImage.getPixelAt (3, 3)), std::make_pair (7, 0));
    EXPECT_EQ (Coded::decode (halves.lowerHalfImage.getPixelAt (3, 3)), std::make_pair (7, 1));
    // An empty image leaves the halves invalid without failing construction.
    zandrel::gui::ImageButton none ({});
    EXPECT_FALSE (none.upperHalfImage.isValid());
}

TEST (ImageButtonDrag, AnnouncesDragsOnlyAsADragSource)
{
    struct Messages : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& m) override { received.add (m); }
        juce::StringArray received;
    } messages;

    VOReze_ImageButton button;
    button.addActionListener (&messages);
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent dragEvent (juce::Desktop::getInstance().getMainMouseSource(), { 5, 5 }, juce::ModifierKeys::leftButtonModifier,
                                      1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &button, &button, now, { 1, 1 }, now, 1, true);

    // A drag from a button that is not a drag source announces nothing, even after the loop
    // settles.
    button.mouseDrag (dragEvent);
    vellix::test::settle();
    EXPECT_TRUE (messages.received.isEmpty());

    button.isDragSource = true;
    // As a drag source, every drag sends one "midi drag" action message, delivered asynchronously.
    button.mouseDrag (dragEvent);
    button.mouseDrag (dragEvent);
    EXPECT_TRUE (vellix::test::pumpUntil ([&]
                                          { return messages.received.size() >= 2; }));
    EXPECT_EQ (messages.received, juce::StringArray ({ "midi drag", "midi drag" }));
    button.removeActionListener (&messages);
}

TEST (ChildSearch, ReachesNestedSlidersParentFirst)
{
    juce::Component root, group;
    VOReze_Slider outer ({}, 1), inner ({}, 1), sibling ({}, 1);
    outer.setName ("outer");
    inner.setName ("inner");
    sibling.setName ("sibling");
    root.addAndMakeVisible (group);
    group.addAndMakeVisible (outer);
    outer.addAndMakeVisible (inner);
    root.addAndMakeVisible (sibling);

    juce::StringArray order;
    // The search is depth first and visits a parent before its children: outer, then inner nested
    // inside it, then sibling.
    callOnAllChildren<VOReze_Slider> (&root, [&] (VOReze_Slider* s)
                                      { order.add (s->getName()); });
    EXPECT_EQ (order, juce::StringArray ({ "outer", "inner", "sibling" }));
}

TEST (Wrappers, SwitchHalvesInversionAndButtonRows)
{
    // The on image comes from the first slice of the strip and the off image from the second.
    ZD_SwitchWrapper fromPicture (Coded::strip (9, 2, 30, 40));
    EXPECT_EQ (fromPicture.imageSwitch.onImage.getBounds(), juce::Rectangle<int> (0, 0, 40, 30));
    EXPECT_EQ (Coded::decode (fromPicture.imageSwitch.onImage.getPixelAt (1, 1)), std::make_pair (9, 0));
    EXPECT_EQ (Coded::decode (fromPicture.imageSwitch.offImage.getPixelAt (1, 1)), std::make_pair (9, 1));

    // invert swaps the two images, and a second call restores them.
    fromPicture.invert();
    EXPECT_EQ (Coded::decode (fromPicture.imageSwitch.onImage.getPixelAt (1, 1)), std::make_pair (9, 1));
    fromPicture.invert();
    EXPECT_EQ (Coded::decode (fromPicture.imageSwitch.onImage.getPixelAt (1, 1)), std::make_pair (9, 0));

    // Normal and pressed images come from the first two slices. Row 59 checks that each slice
    // keeps its full height.
    ZD_ButtonWrapper button (Coded::strip (11, 4, 60, 60));
    EXPECT_EQ (Coded::decode (button.normalImage.getPixelAt (1, 59)), std::make_pair (11, 0));
    EXPECT_EQ (Coded::decode (button.pressedImage.getPixelAt (1, 59)), std::make_pair (11, 1));
}

TEST (Wrappers, DecibelFaderOnABoundLevel)
{
    vellix::test::LayoutHost host;
    ZD_ModdedComponentWrapper fader;
    fader.slider.setSliderStyle (juce::Slider::LinearVertical);
    fader.attachment = std::make_unique<zandrel::gui::SliderAttachment> (&host.parameter (ids::ReverbMix), fader.slider, nullptr, false, true);
    fader.setIsDecibelSlider (true);

    // Half the travel maps to 0.2 on the linear range rather than 0.5.
    EXPECT_NEAR (fader.slider.proportionOfLengthToValue (0.5), 0.2, 1.0e-6);
    // The text is 20·log10 of the linear value, so 0.001 shows as -60 dB.
    EXPECT_EQ (fader.slider.getTextFromValue (0.001), "-60.00 dB");
    // Parsing inverts the same formula: -20 dB gives 0.1.
    EXPECT_NEAR (fader.slider.getValueFromText ("-20 dB"), 0.1, 1.0e-9);

    // Dragging half the travel reaches 0.2 of the parameter's linear range.
    fader.slider.setValue (fader.slider.proportionOfLengthToValue (0.5), juce::sendNotificationSync);
    EXPECT_NEAR (host.getPlain (ids::ReverbMix), 0.2f, 1.0e-5);
}

TEST (ValuePopUp, PutsTheUnitAfterItsNumber)
{
    vellix::test::LayoutHost host;
    juce::Component owner;
    zandrel::gui::TooltipClient client (owner);

    // The unit follows its number after a space. The percentage comes from text that already
    // carries its unit, and BendRange shows a bare number.
    const struct
    {
        const juce::String& id;
        float value;
        const char* shown;
    } rows[] = {
        { ids::VCFFreq, 16000.0f, "16000 Hz" },
        { ids::ADSRAttack, 0.25f, "0.25 S" },
        { ids::DelayFeedback, 0.38f, "38 %" }, // the text carries its unit
        { ids::BendRange, 7.0f, "7" }, // none
    };

    for (const auto& row : rows)
    {
        client.parameter = &host.parameter (row.id);
        host.setPlain (row.id, row.value);
        EXPECT_EQ (client.getTipContents(), row.shown) << row.id;
    }
}
