#include "gui/KeyFocusMark.h"

#include "gui/VOReze_ImageSwitch.h"
#include "gui/VOReze_Image_Keyboard.h"
#include "gui/VOReze_Slider.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace zandrel::gui
{
namespace
{
/** The part of a control the frame goes round: the part that takes its clicks, so that a
    knob's frame stays off its neighbours. */
juce::Rectangle<int> markedPartOf (juce::Component& c)
{
    if (auto* slider = dynamic_cast<VOReze_Slider*> (&c))
        return VOReze_Slider::hitArea (slider->getSliderStyle(), c.getWidth(), c.getHeight());

    if (dynamic_cast<VOReze_ImageSwitch*> (&c) != nullptr)
        return VOReze_ImageSwitch::hitArea (c.getWidth(), c.getHeight());

    return c.getLocalBounds();
}

bool isTextBox (const juce::Component& c)
{
    return dynamic_cast<const juce::TextEditor*> (&c) != nullptr;
}

/** The on-screen keyboard plays while its keys are held: it keeps them while the other hand
    turns the instrument, and so does its stand-in while the keyboard is hidden. */
bool playsFromTheKeys (const juce::Component& c)
{
    return dynamic_cast<const juce::MidiKeyboardComponent*> (&c) != nullptr
        || dynamic_cast<const VOReze_Image_Keyboard::KeysWhileHidden*> (&c) != nullptr;
}

/** A text box shows its caret; a label holds the keys only on the way into or out of its
    text box, and does nothing with them. */
bool marksItself (const juce::Component& c)
{
    return isTextBox (c) || dynamic_cast<const juce::Label*> (&c) != nullptr;
}
} // namespace

KeyFocusMark::KeyFocusMark (juce::Component& w)
    : window (w)
{
    setInterceptsMouseClicks (false, false);
    setAccessible (false);

    // Holding the keys for "no control". Always on top, it is also the first of the window's
    // Tab order, and so what the framework picks when the window gets the keys back with no
    // control chosen (a hidden control or a closed entry hands them to the window).
    setWantsKeyboardFocus (true);
    setAlwaysOnTop (true);
    window.addAndMakeVisible (this);
    setBounds (window.getLocalBounds());
    window.addMouseListener (&watcher, true);
    juce::Desktop::getInstance().addFocusChangeListener (&watcher);
}

KeyFocusMark::~KeyFocusMark()
{
    frameControl (nullptr);
    juce::Desktop::getInstance().removeFocusChangeListener (&watcher);
    window.removeMouseListener (&watcher);

    // Leaving, the mark hands the keys to nobody rather than to a control of a closing window.
    if (hasKeyboardFocus (false))
        giveAwayKeyboardFocus();

    window.removeChildComponent (this);
}

juce::Component* KeyFocusMark::heldHere() const
{
    auto* holder = juce::Component::getCurrentlyFocusedComponent();

    if (holder == nullptr || holder == this || ! window.isParentOf (holder) || holder->hasFocusOutline())
        return nullptr;

    if (hasOwnKeyRules != nullptr && hasOwnKeyRules (*holder))
        return nullptr;

    return holder;
}

std::unique_ptr<juce::ComponentTraverser> KeyFocusMark::createTraverser() const
{
    struct Traverser : public juce::KeyboardFocusTraverser
    {
        explicit Traverser (const KeyFocusMark& m)
            : mark (m)
        {
        }

        juce::Component* getDefaultComponent (juce::Component* parent) override
        {
            auto* holder = juce::Component::getCurrentlyFocusedComponent();

            if (holder != nullptr && playsFromTheKeys (*holder) && holder->isShowing() && mark.window.isParentOf (holder))
                return holder;

            return juce::KeyboardFocusTraverser::getDefaultComponent (parent);
        }

        const KeyFocusMark& mark;
    };

    return std::make_unique<Traverser> (*this);
}

juce::Component* KeyFocusMark::getMarkedComponent() const
{
    auto* holder = heldHere();
    return holder != nullptr && holder->isShowing() && ! marksItself (*holder) ? holder : nullptr;
}

KeyFocusMark::Frame::Frame()
{
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
}

void KeyFocusMark::Frame::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (frameColour));
    g.drawRect (edge, thickness);
}

void KeyFocusMark::frameControl (juce::Component* control)
{
    if (control != framed.getComponent())
    {
        if (auto* old = framed.getComponent())
            old->removeComponentListener (&watcher);

        framed = control;

        if (control != nullptr)
            control->addComponentListener (&watcher);
    }

    placeFrame();
}

void KeyFocusMark::placeFrame()
{
    // Whatever moving the frame among the control's siblings sets off changes nothing here.
    if (placing)
        return;

    const juce::ScopedValueSetter<bool> busy (placing, true);
    auto* control = framed.getComponent();
    auto* parent = control != nullptr ? control->getParentComponent() : nullptr;
    const auto outer = control != nullptr && control->isShowing() ? window.getLocalArea (control, markedPartOf (*control))
                                                                  : juce::Rectangle<int>();

    if (parent == nullptr || outer.isEmpty())
    {
        if (auto* holder = frame.getParentComponent())
            holder->removeChildComponent (&frame);

        return;
    }

    // Just above the control, so that its later siblings and whatever lies over its parent
    // cover the frame where they cover the control.
    if (frame.getParentComponent() != parent || parent->getIndexOfChildComponent (&frame) != parent->getIndexOfChildComponent (control) + 1)
    {
        if (auto* holder = frame.getParentComponent())
            holder->removeChildComponent (&frame);

        frame.setAlwaysOnTop (control->isAlwaysOnTop());
        parent->addChildComponent (frame, parent->getIndexOfChildComponent (control) + 1);
    }

    // The same pixels of the window as ever, whatever the scale of the control's parent: the
    // frame is as thick at every size of the window.
    const auto inParent = parent->getLocalArea (&window, outer.toFloat());
    const auto bounds = inParent.getSmallestIntegerContainer();
    frame.edge = inParent - bounds.getPosition().toFloat();
    frame.thickness = (float) frameThickness * inParent.getWidth() / (float) outer.getWidth();
    frame.setBounds (bounds);
    frame.setVisible (true);
    frame.repaint();
}

void KeyFocusMark::pointerEntered (const juce::MouseEvent& e)
{
    // The framework hands the keys to a pressed button before any listener hears the press, so
    // the button learns it beforehand: the pointer always enters what it then presses.
    if (auto* button = dynamic_cast<juce::Button*> (e.eventComponent))
        if (hasOwnKeyRules == nullptr || ! hasOwnKeyRules (*button))
            button->setMouseClickGrabsKeyboardFocus (false);
}

void KeyFocusMark::pressEnded (const juce::MouseEvent& e)
{
    auto* holder = heldHere();

    // Typing and playing go on where the press does not take the keys.
    if (holder == nullptr || isTextBox (*holder) || playsFromTheKeys (*holder))
        return;

    // Once the press has done its work (a button clicks as it ends): what it gave the keys
    // to for typing keeps them; a control, switch or button never does, and a press
    // elsewhere takes them from whatever held them.
    const auto isControl = dynamic_cast<juce::Button*> (holder) != nullptr || dynamic_cast<juce::Slider*> (holder) != nullptr;
    const auto tookThem = holder == e.originalComponent || holder->isParentOf (e.originalComponent);

    if (isControl || ! tookThem)
        grabKeyboardFocus();
}

void KeyFocusMark::holderChanged()
{
    frameControl (getMarkedComponent());
}

void KeyFocusMark::parentSizeChanged()
{
    setBounds (window.getLocalBounds());

    // The window scales its content to its size.
    placeFrame();
}
} // namespace zandrel::gui
