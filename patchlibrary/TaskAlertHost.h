#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The modal alert a background task shows while it runs, as the task sees it. Message thread. */
class TaskAlert
{
public:
    virtual ~TaskAlert() = default;

    /** Replaces the text shown below the title. */
    virtual void setMessage (const juce::String& message) = 0;

    /** False once the alert has gone (the user dismissed it, or its window closed). */
    virtual bool isShowing() const = 0;

    virtual void hide() = 0;
};

/** Shows task alerts over a window: the browser's alert manager. Kept apart so that the
    patch library's tasks do not depend on the interface. Message thread.
*/
class TaskAlertHost
{
public:
    virtual ~TaskAlertHost() = default;

    /** Shows a modal alert titled title, with a progress bar that reads *progress unless it
        is null; null when no alert could be shown. progress must outlive the alert. */
    virtual std::unique_ptr<TaskAlert> showTaskAlert (const juce::String& title, double* progress) = 0;
};
