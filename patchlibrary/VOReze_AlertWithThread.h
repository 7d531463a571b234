#pragma once

#include "patchlibrary/TaskAlertHost.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

/** Runs a job on its own thread while a modal progress alert covers the browser.

    launchThread() starts the thread, a 100 ms timer and the alert. The timer waits until
    the job has returned or the alert has been dismissed, then stops the thread, hides the
    alert and calls threadComplete() on the message thread.

    Stopping only asks: the job must watch threadShouldExit() and return. A job is never
    killed, because a job killed in the middle of writing a file leaves it half-written.
*/
class VOReze_AlertWithThread : public juce::Thread,
                               private juce::Timer
{
public:
    VOReze_AlertWithThread (const juce::String& title,
                            bool hasProgressBar,
                            int stopTimeoutMs,
                            TaskAlertHost& alertManager);

    ~VOReze_AlertWithThread() override;

    /** The job; runs on the task thread. */
    void run() override = 0;

    /** Called on the message thread once per run, after the thread has stopped.
        @param cancelled  true when the alert went away while the job was still running
    */
    virtual void threadComplete (bool cancelled);

    /** Starts a run; message thread only. Ignored while a run is in progress.
        The argument is not used. */
    void launchThread (int unused = 0);

    /** Replaces the text the alert shows below its title; any thread. */
    void setStatusMessage (const juce::String& newMessage);

    /** True from launchThread() until threadComplete() has been called. */
    bool isRunInProgress() const noexcept { return runInProgress; }

    /** Written by the job (0..1) on the task thread, shown by the alert's progress bar. */
    std::atomic<double> progress { 0.0 };

protected:
    /** Asks the job to stop and waits until it has returned; message thread only.
        Subclasses call this first in their destructors, so that a running job never sees
        their members destroyed. */
    void stopTaskThread();

    TaskAlertHost& alertManager;
    std::unique_ptr<TaskAlert> alert;
    const juce::String title;
    juce::String statusMessage;
    juce::CriticalSection messageLock;
    const int stopTimeoutMs;
    bool cancelled = false;
    const bool hasProgressBar;

private:
    void timerCallback() override;
    void copyStatusToAlert();

    // The progress bar reads this on the message thread; the timer copies `progress` into it.
    double displayedProgress = 0.0;
    bool runInProgress = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VOReze_AlertWithThread)
};
