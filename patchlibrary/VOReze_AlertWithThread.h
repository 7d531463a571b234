#pragma once

#include "patchlibrary/TaskAlertHost.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

/** Runs a job on its own thread while a modal progress alert covers the browser.

    launchThread() starts the thread, a 100 ms timer and the alert. The timer waits until
    the job has returned or the alert has been dismissed, then stops the thread, hides the
    alert and calls threadComplete() on the message thread. A job that handed work on to
    another thread as it returned keeps the run, and the alert, until that work has ended.

    Stopping only asks: the job must watch threadShouldExit() and return. A job is never
    killed, because a job killed in the middle of writing a file leaves it half-written.

    The alert may come and go while the job runs: a task built without an alert host shows
    none until one is lent with setAlertHost(), and one whose window closes gives its host
    back. A task that must finish once started says so with stopsWhenAlertGoes().
*/
class VOReze_AlertWithThread : public juce::Thread,
                               private juce::Timer
{
public:
    VOReze_AlertWithThread (const juce::String& title,
                            bool hasProgressBar,
                            int stopTimeoutMs,
                            TaskAlertHost& alertManager);

    /** A task that shows no alert until a host is lent to it. */
    VOReze_AlertWithThread (const juce::String& title,
                            bool hasProgressBar,
                            int stopTimeoutMs);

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

    /** Where the alert of a run shows from now on; null for nowhere. A run in progress hides
        the alert it showed elsewhere and shows one in the new host. The host must outlive
        the task or be replaced first. Message thread only. */
    void setAlertHost (TaskAlertHost* host);

    TaskAlertHost* getAlertHost() const noexcept { return alertManager; }

    /** Waits until the job has returned by itself (it is not asked to stop) and completes
        the run at once, as the timer would. Does nothing when no run is in progress.
        Message thread, or a thread holding the message manager's lock. */
    void finishRun();

    /** Completes a run whose job handed work on as it returned (see handedWorkOn), once that
        work has ended: the alert goes and threadComplete follows, as for a job that returns.
        Does nothing when no run is in progress. Message thread. */
    void completeHandedOnRun();

    /** Written by the job (0..1) on the task thread, shown by the alert's progress bar. */
    std::atomic<double> progress { 0.0 };

protected:
    /** Called on the message thread as a run is launched, before the job's thread starts:
        whatever the job needs of the message thread's state is taken here. */
    virtual void aboutToRun() { }

    /** Asks the job to stop and waits until it has returned; message thread only.
        Subclasses call this first in their destructors, so that a running job never sees
        their members destroyed. */
    void stopTaskThread();

    /** Whether the job is asked to stop when its alert goes away (dismissed, or its window
        closed). A job that returns false runs until it returns by itself. */
    virtual bool stopsWhenAlertGoes() const { return true; }

    /** Message thread, once the job has returned by itself: true when it handed work on to
        another thread, which the run waits for, its alert still showing, until
        completeHandedOnRun(). finishRun() completes the run without waiting for it. */
    virtual bool handedWorkOn() { return false; }

    TaskAlertHost* alertManager = nullptr;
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
    void showAlert();
    void completeRun (bool jobStillRunning);

    // The progress bar reads this on the message thread; the timer copies `progress` into it.
    double displayedProgress = 0.0;
    bool runInProgress = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VOReze_AlertWithThread)
};
