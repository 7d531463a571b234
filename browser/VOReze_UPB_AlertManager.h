#pragma once

#include "browser/VOReze_NotificationComponent.h"
#include "browser/VOReze_UPB_Alert.h"
#include "patchlibrary/TaskAlertHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** Owns the in-window alerts shown over one host component. The newest alert is always
    the last entry of `notifications`; callers that install a progress bar or a text box
    rely on that.

    A finished alert leaves the list at once, but is destroyed only on a later turn of the
    message loop: it usually finishes inside its own button's click callback. */
class VOReze_UPB_AlertManager : public TaskAlertHost
{
public:
    explicit VOReze_UPB_AlertManager (juce::Component& parentComponent);
    ~VOReze_UPB_AlertManager() override;

    /** Creates a modal alert over the parent and shows it on the next turn of the message
        loop. The callback receives 0, 1 or 2 for the button pressed; an empty button text
        gives no button, and a third button comes only with a second. Message thread only. */
    void createAndShowAlert (std::function<void (int)> callback,
                             juce::String title,
                             juce::String message,
                             juce::String button1Text,
                             juce::String button2Text,
                             juce::String button3Text,
                             bool withProgressBar,
                             bool withTextBox);

    /** A notice in the notification area (`notificationBounds`), shown on the next turn of
        the message loop. It is not modal, and a click closes it. Message thread only. */
    void showNotification (juce::String title, juce::String message);

    /** A modal alert with no button for a background task. */
    std::unique_ptr<TaskAlert> showTaskAlert (const juce::String& title, double* progress) override;

    /** Whether an alert made now would show the message whole at the alert's normal text size
        (see VOReze_UPB_LookAndFeel::alertMessageFitsWhole); true under any other look, which
        fits no text. */
    bool fitsWhole (const juce::String& message) const;

    /** Whether an alert or question of any manager in the window of `component` holds the
        window, as it holds every click: from the moment it is made (it shows on a later turn
        of the message loop) until it finishes. A notice does not. Keys that act on the window
        ask this, because a key press passes a modal alert on to the window's key commands,
        and before the alert shows the keys are still where they were. Message thread only. */
    static bool holdsWindowOf (const juce::Component& component);

    /** The newest entry as an alert, or null. */
    VOReze_UPB_Alert* getNewestAlert() const;

    juce::Component* parent = nullptr;
    juce::LookAndFeel* lookAndFeel = nullptr;
    juce::Rectangle<int> alertBounds;
    /** Where short notices go: the view's top-right corner, set by the editor's container. */
    juce::Rectangle<int> notificationBounds;
    /** The component that takes the keys when an alert closes and the one that had them
        before it is gone (deleted, or off screen), asked then; set by the owner: the browser's
        patch list, whose keys step the patches and pass the editor's on. Without one, or when
        it does not show, no component holds them. */
    std::function<juce::Component*()> keyHolder;
    std::vector<std::unique_ptr<VOReze_NotificationComponent>> notifications;

private:
    void removeFinishedAlert();
    bool holdsParent() const;

    struct Disposal : public juce::AsyncUpdater
    {
        void handleAsyncUpdate() override { finished.clear(); }
        std::vector<std::unique_ptr<VOReze_NotificationComponent>> finished;
    };

    Disposal disposal;
    juce::ComponentAnimator animator;

    JUCE_DECLARE_NON_COPYABLE (VOReze_UPB_AlertManager)
};
