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

juce::Rectangle<int> KeyFocusMark::getMarkedArea() const
{
    auto* marked = getMarkedComponent();
    return marked != nullptr ? getLocalArea (marked, markedPartOf (*marked)) : juce::Rectangle<int>();
}

void KeyFocusMark::paint (juce::Graphics& g)
{
    const auto area = getMarkedArea();

    if (area.isEmpty())
        return;

    g.setColour (juce::Colour (frameColour));
    g.drawRect (area, frameThickness);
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
    repaint (shownArea);
    shownArea = getMarkedArea();
    repaint (shownArea);
}

void KeyFocusMark::parentSizeChanged()
{
    setBounds (window.getLocalBounds());
}
} // namespace zandrel::gui
