#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zandrel::gui
{
/** True for the keys with which the framework's slider moves its value: an arrow key
    without modifiers. */
inline bool movesSliderValue (const juce::KeyPress& key)
{
    return ! key.getModifiers().isAnyModifierKeyDown()
           && (key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::downKey)
               || key.isKeyCode (juce::KeyPress::leftKey) || key.isKeyCode (juce::KeyPress::rightKey));
}

/** The framework slider's key handling, with each key that moves the value announced as a
    gesture of its own, as the framework does for its step buttons and typed values: a
    binding then makes the press one undo step and tells the host that a change begins and
    ends, as for a drag. */
inline bool pressKeyAsGesture (juce::Slider& slider, const juce::KeyPress& key)
{
    if (! movesSliderValue (key))
        return slider.juce::Slider::keyPressed (key);

    const juce::Slider::ScopedDragNotification gesture (slider);
    return slider.juce::Slider::keyPressed (key);
}
} // namespace zandrel::gui
