#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Something shown over a host component by its alert manager: a title and a message, shown
    on the next turn of the message loop and closed only through hide(). A plain
    notification fades out when hidden; alerts (VOReze_UPB_Alert) override show and hide.

    hide() ends with onFinished, after which the manager destroys the component on a later
    turn of the message loop, never inside a callback the component is running. */
class VOReze_NotificationComponent : public juce::Component,
                                     public juce::AsyncUpdater,
                                     public juce::ChangeListener,
                                     public juce::Timer
{
public:
    VOReze_NotificationComponent (juce::Component* parent,
                                  const juce::String& title,
                                  const juce::String& message,
                                  bool parentWasHidden);
    ~VOReze_NotificationComponent() override;

    void paint (juce::Graphics&) override;

    /** Makes the notification visible in front; not modal. */
    virtual void show();

    /** Fades the notification out (at once when it is not on screen), restores the parent's
        visibility and then calls onFinished. */
    virtual void hide();

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void handleAsyncUpdate() override;

    /** Replaces the message; message thread only. */
    void setMessage (const juce::String& newMessage);
    const juce::String& getMessage() const noexcept { return message; }
    const juce::String& getTitle() const noexcept { return title; }

    juce::Component* parent = nullptr;
    std::function<void()> onFinished;
    bool readyToRemove = false;
    int fadeOutMs = 2000;

protected:
    /** Shows or hides the parent again as it was before this notification appeared. */
    virtual void restoreParentVisibility();
    void finish();

    juce::String title;
    juce::String message;
    const bool parentWasHidden;
    juce::ComponentAnimator animator;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VOReze_NotificationComponent)
};
