#include "patchlibrary/VOReze_AlertWithThread.h"

namespace
{
constexpr int watchPeriodMs = 100;
}

VOReze_AlertWithThread::VOReze_AlertWithThread (const juce::String& titleToUse,
                                                bool withProgressBar,
                                                int stopTimeout,
                                                TaskAlertHost& manager)
    : VOReze_AlertWithThread (titleToUse, withProgressBar, stopTimeout)
{
    alertManager = &manager;
}

VOReze_AlertWithThread::VOReze_AlertWithThread (const juce::String& titleToUse,
                                                bool withProgressBar,
                                                int stopTimeout)
    : juce::Thread ("VOReze_AlertWithThread")
    , title (titleToUse)
    , stopTimeoutMs (stopTimeout)
    , hasProgressBar (withProgressBar)
{
}

VOReze_AlertWithThread::~VOReze_AlertWithThread()
{
    stopTimer();
    stopTaskThread();

    // A run cut short by our owner's destruction must not leave a modal alert behind.
    if (runInProgress && alert != nullptr)
        alert->hide();
}

void VOReze_AlertWithThread::threadComplete (bool) { }

void VOReze_AlertWithThread::launchThread (int)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (runInProgress || isThreadRunning())
        return;

    runInProgress = true;
    displayedProgress = progress.load();
    aboutToRun();

    startThread (juce::Thread::Priority::normal);
    startTimer (watchPeriodMs);
    showAlert();
}

void VOReze_AlertWithThread::showAlert()
{
    alert = alertManager != nullptr ? alertManager->showTaskAlert (title, hasProgressBar ? &displayedProgress : nullptr)
                                    : nullptr;
    copyStatusToAlert();
}

void VOReze_AlertWithThread::setAlertHost (TaskAlertHost* host)
{
    // A plug-in host may build and drop the editor on its own thread, holding the message
    // manager's lock: the message thread's timer is held off all the same.
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (runInProgress && alert != nullptr)
        alert->hide();

    alert.reset();
    alertManager = host;

    if (runInProgress)
        showAlert();
}

void VOReze_AlertWithThread::finishRun()
{
    if (! runInProgress)
        return;

    waitForThreadToExit (-1);
    completeRun (false);
}

void VOReze_AlertWithThread::completeHandedOnRun()
{
    if (runInProgress)
        completeRun (false);
}

void VOReze_AlertWithThread::setStatusMessage (const juce::String& newMessage)
{
    const juce::ScopedLock lock (messageLock);
    statusMessage = newMessage;
}

void VOReze_AlertWithThread::copyStatusToAlert()
{
    if (alert == nullptr)
        return;

    juce::String text;

    {
        const juce::ScopedLock lock (messageLock);
        text = statusMessage;
    }

    alert->setMessage (text);
}

void VOReze_AlertWithThread::timerCallback()
{
    const auto jobStillRunning = isThreadRunning();
    displayedProgress = progress.load();

    if (jobStillRunning && (! stopsWhenAlertGoes() || (alert != nullptr && alert->isShowing())))
    {
        copyStatusToAlert();
        return;
    }

    // The run goes on with the work its job handed on; that work's end completes it.
    if (! jobStillRunning && handedWorkOn())
    {
        stopTimer();
        return;
    }

    completeRun (jobStillRunning);
}

void VOReze_AlertWithThread::completeRun (bool jobStillRunning)
{
    stopTimer();
    stopTaskThread();

    if (alert != nullptr)
        alert->hide();

    displayedProgress = progress.load();
    cancelled = jobStillRunning;
    runInProgress = false;
    threadComplete (cancelled);
}

void VOReze_AlertWithThread::stopTaskThread()
{
    if (! isThreadRunning())
        return;

    signalThreadShouldExit();
    notify();

    // The time-out only marks how long a job may take to notice the request before we
    // say so; the job is waited for in any case, never killed.
    if (! waitForThreadToExit (stopTimeoutMs))
    {
        DBG ("VOReze_AlertWithThread: \"" << title << "\" is slow to stop; still waiting");
        waitForThreadToExit (-1);
    }
}
