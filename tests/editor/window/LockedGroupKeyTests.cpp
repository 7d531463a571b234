// A locked effect group keeps out the keyboard as its overlay keeps out the mouse: Tab still
// reaches its knobs and switches, but arrow keys and the space bar change nothing, and
// control, parameter and host keep agreeing.

#include "EditorTestSupport.h"

#include "editor/Vellix_Delay_Amp_Panel.h"

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;

// Counts the parameter-change notifications the processor sends its listeners. Other processor
// changes are ignored.
struct HostChanges : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { }
    int changes = 0;
};

class LockedGroupKeys : public EditorFixture
{
protected:
    // A button reads as 1 or 0 from its toggle state. Anything else is cast to a Slider reference,
    // which throws std::bad_cast if it is not one.
    static double shownValue (juce::Component& c)
    {
        if (auto* button = dynamic_cast<juce::Button*> (&c))
            return button->getToggleState() ? 1.0 : 0.0;

        return dynamic_cast<juce::Slider&> (c).getValue();
    }
};

TEST_F (LockedGroupKeys, TabReachesTheControlsButKeysChangeNothing)
{
    installBuiltPictures();
    createProcessor();
    processorData().setProperty (SN::ExtendMode, true, nullptr);
    open().setSize (1185, 10);
    settle();

    auto panels = showingComponentsOf<Vellix_Delay_Amp_Panel> (*editor);
    ASSERT_EQ (panels.size(), 1u);
    auto& delay = *panels.front();
    // The lock is set only after the delay panel is found, and delivered before any key is
    // pressed.
    processorData().setProperty (SN::DelayLock, true, nullptr);
    deliverToMessageThread (*processor);

    auto& tree = processor->getParameterTree();
    HostChanges host;
    // The listener is added after the lock has been delivered, so only changes caused by the key
    // presses are counted.
    processor->addListener (&host);

    struct Control
    {
        juce::Component* component;
        juce::String parameterID;
        juce::KeyPress key;
    };

    auto& onOff = delay.onOffSwitch.imageSwitch;
    // The on/off switch is tried with the space bar and the amount knob with the up arrow. Each
    // control's name is also its parameter ID.
    const Control controls[] { { &onOff, onOff.getName(), juce::KeyPress (juce::KeyPress::spaceKey) },
                               { &delay.amountKnob.slider, delay.amountKnob.slider.getName(), juce::KeyPress (juce::KeyPress::upKey) } };

    for (const auto& c : controls)
    {
        SCOPED_TRACE (c.parameterID.toStdString());
        auto* parameter = tree.getParameter (c.parameterID);
        ASSERT_NE (parameter, nullptr);
        const auto before = parameter->getValue();
        const auto shownBefore = shownValue (*c.component);

        // Tab from the panel's lock switch onto the control, then the key.
        delay.lockSwitch.imageSwitch.grabKeyboardFocus();

        // Focus starts at the lock switch each time, and Tab is pressed until the control holds
        // focus. The cap of 400 presses bounds the loop if the control is never reached.
        for (int presses = 0; presses < 400 && ! c.component->hasKeyboardFocus (false); ++presses)
            editor->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));

        ASSERT_TRUE (c.component->hasKeyboardFocus (false)) << "Tab never reached the control";
        editor->getPeer()->handleKeyPress (c.key);
        deliverToMessageThread (*processor);

        // The parameter and the control's shown value must both stay as they were before the key.
        EXPECT_EQ (parameter->getValue(), before);
        EXPECT_EQ (shownValue (*c.component), shownBefore);
    }

    // Checked after both controls. A single change notification from either key press fails the
    // test.
    EXPECT_EQ (host.changes, 0) << "the host heard of a change the lock refused";
    processor->removeListener (&host);
}
} // namespace
} // namespace vellix::test
