#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** A modal in-window alert: a title, a message, up to three buttons and optionally a
    progress bar. It shows itself on the next turn of the message loop and is closed only
    through hide(), which hands it back to its manager for destruction.

    It has no look of its own yet: it paints nothing but its children.
*/
class VOReze_UPB_Alert : public juce::Component,
                         private juce::AsyncUpdater
{
public:
    VOReze_UPB_Alert (std::function<void (int)> callback,
                      const juce::String& title,
                      const juce::String& message,
                      const juce::String& button1Text,
                      const juce::String& button2Text,
                      const juce::String& button3Text,
                      bool hasProgressBar,
                      bool hasTextBox);

    ~VOReze_UPB_Alert() override;

    /** Makes the alert visible and modal; called asynchronously after construction. */
    virtual void show();

    /** Leaves the modal state and calls onFinished, which normally destroys the alert:
        nothing of it may be touched after this call. */
    virtual void hide();

    void resized() override;

    /** Replaces the message; message thread only. */
    void setMessage (const juce::String& newMessage);
    const juce::String& getMessage() const noexcept { return message; }
    const juce::String& getTitle() const noexcept { return title; }

    /** Schedules show() on the message thread. */
    void showAsynchronously() { triggerAsyncUpdate(); }

    std::function<void (int)> callback;
    std::function<void()> onFinished;
    bool readyToRemove = false;

    juce::TextButton button1, button2, button3;
    std::unique_ptr<juce::ProgressBar> progressBar;
    bool hasProgressBar = false;
    bool hasTextBox = false;

private:
    void handleAsyncUpdate() override;
    void initButton (juce::TextButton& button, const juce::String& text, int index);

    juce::String title;
    juce::String message;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VOReze_UPB_Alert)
};
