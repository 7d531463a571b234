#pragma once

#include "parameters/AsyncAudioParameterListener.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zandrel::gui
{
/** Binds a toggle button to a host parameter in both directions: a click writes 0 or 1
    as one complete gesture in its own undo transaction, a parameter change sets the toggle
    without a click. A locked parameter is not followed, and a click on its button is
    refused: the button returns to the parameter's value. Message thread only. */
class ButtonAttachment : public juce::Button::Listener
{
public:
    /** A null parameter leaves the button unbound (a caller's mistake, caught in debug). */
    ButtonAttachment (juce::RangedAudioParameter* parameter, juce::Button& button,
                      juce::UndoManager* undoManager, bool);
    ~ButtonAttachment() override;

    void buttonClicked (juce::Button*) override;
    virtual void setValue (float plainValue);
    virtual void refreshComponent();

    juce::Button& button;
    // Follows the parameter: changes made on other threads reach the control at the next tick
    // of the instance's bridge, never through a posted message.
    zandrel::AsyncAudioParameterListener parameterFollower;
    juce::RangedAudioParameter* const parameter;
    juce::UndoManager* const undoManager;
    bool ignoreCallbacks = false;
    bool isEnabled = true;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonAttachment)
};
} // namespace zandrel::gui
