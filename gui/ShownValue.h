#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace zandrel::gui
{
/** Shows on a slider, without notifying, a value it follows (a tree property, a parameter).

    A value that is not a number never equals itself: the slider takes it as new at every
    comparison and re-posts it to itself for ever, which floods the message queue and hangs
    a host whose thread feeds that queue. Such a value is not shown; the slider keeps its own.
*/
inline void showValue (juce::Slider& slider, double value)
{
    if (std::isfinite (value))
        slider.setValue (value, juce::dontSendNotification);
}
} // namespace zandrel::gui
