#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zandrel::gui
{
/** The modifier keys held right now, as every control that reads them during a gesture
    sees them: the real-time state by default. Synthesised mouse events do not change the
    keyboard's state, so a test replaces the source (an empty one restores the default).
    Message thread only. */
juce::ModifierKeys getCurrentModifiers();
void setCurrentModifiersSource (std::function<juce::ModifierKeys()> source);

/** The name a user of this platform knows the command modifier by, for messages. */
inline juce::String commandKeyName()
{
   #if JUCE_MAC
    return "Command";
   #else
    return "Ctrl";
   #endif
}
} // namespace zandrel::gui
