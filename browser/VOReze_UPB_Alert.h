#pragma once

#include "browser/VOReze_NotificationComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** A modal in-window alert: a title, a message, up to three buttons and optionally a
    progress bar or a text box. It shows itself on the next turn of the message loop and is
    closed only through hide(), which hands it back to its manager; the manager destroys it
    on a later turn, so a button's callback may safely run to its end. */
class VOReze_UPB_Alert : public VOReze_NotificationComponent
{
public:
    VOReze_UPB_Alert (juce::Component* parent,
                      std::function<void (int)> callback,
                      const juce::String& title,
                      const juce::String& message,
                      const juce::String& button1Text,
                      const juce::String& button2Text,
                      const juce::String& button3Text,
                      bool parentWasHidden,
                      bool hasProgressBar,
                      bool hasTextBox);

    ~VOReze_UPB_Alert() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Makes the alert visible, in front and modal. */
    void show() override;

    /** Leaves the modal state, restores the parent's visibility, gives the keys back to the
        component that had them before the alert took them (to keyHolder, else to no
        component, when that one is gone or off screen) unless another alert or menu holds
        them, and calls onFinished; no fade. The caller must not touch the alert afterwards. */
    void hide() override;

    /** Schedules show() on the message thread. */
    void showAsynchronously() { triggerAsyncUpdate(); }

    /** What a press of the button with this index (0..2) does: the text box's text to
        onTextEntered, the index to the callback, then hide(). */
    void buttonPressed (int index);

    /** Installs a text box (laid out when the alert was made with one): the alert owns it. */
    void setTextBox (std::unique_ptr<juce::TextEditor> box);

    std::function<void (int)> callback;
    std::function<void (juce::String)> onTextEntered;
    /** Where the keys go when the alert closes and the component that had them before it is
        gone (see VOReze_UPB_AlertManager::keyHolder); may be empty. */
    std::function<juce::Component*()> keyHolder;
    juce::Rectangle<int> alertBox;
    juce::TextButton button1, button2, button3;
    std::unique_ptr<juce::ProgressBar> progressBar;
    std::unique_ptr<juce::TextEditor> textBox;
    bool hasProgressBar = false;
    bool hasTextBox = false;

private:
    /** Where the keys were when the alert took them, and whether it took them. */
    juce::Component::SafePointer<juce::Component> focusBefore;
    bool tookFocus = false;

    void initButton (juce::TextButton& button, const juce::String& text, int index);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VOReze_UPB_Alert)
};
