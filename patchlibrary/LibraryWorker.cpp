/*
 * Runs posted jobs one at a time, in order, on its own thread, and hands each finished job back
 * through an async update so its finish runs on the message thread. unfinished counts jobs from
 * post until their finish; onIdle is told when it reaches zero, and finishAll drains everything at
 * once.
 */
#include "patchlibrary/LibraryWorker.h"

LibraryWorker::LibraryWorker()
    : juce::Thread ("Library")
{
}

LibraryWorker::~LibraryWorker()
{
    cancelPendingUpdate();
    signalThreadShouldExit();

    {
        const std::lock_guard<std::mutex> sl (lock);
        // Queued jobs are dropped unfinished; a running job still completes, as stopThread waits
        // without limit.
        toRun.clear();
        changed.notify_all();
    }

    stopThread (-1);
}

void LibraryWorker::post (std::function<void()> work, std::function<void()> finish)
{
    ++unfinished;

    {
        const std::lock_guard<std::mutex> sl (lock);
        toRun.push_back ({ std::move (work), std::move (finish) });
        changed.notify_all();
    }

    if (! isThreadRunning())
        startThread();
}

void LibraryWorker::run()
{
    for (;;)
    {
        Job job;

        {
            std::unique_lock<std::mutex> sl (lock);
            changed.wait (sl, [this]
                          { return threadShouldExit() || ! toRun.empty(); });

            if (threadShouldExit())
                return;

            job = std::move (toRun.front());
            toRun.pop_front();
            // Lets finishAll tell an empty queue from a job still working.
            running = true;
        }

        job.work();

        {
            const std::lock_guard<std::mutex> sl (lock);
            running = false;
            done.push_back (std::move (job));
            changed.notify_all();
        }

        triggerAsyncUpdate();
    }
}

void LibraryWorker::handleAsyncUpdate()
{
    finishDone();
}

void LibraryWorker::finishDone()
{
    // One at a time: a finish may post the next job.
    for (;;)
    {
        Job job;

        {
            const std::lock_guard<std::mutex> sl (lock);

            if (done.empty())
                break;

            job = std::move (done.front());
            done.pop_front();
        }

        // Uncounted before the finish, so a finish that posts keeps unfinished above zero and
        // holds off onIdle.
        --unfinished;
        job.finish();
    }

    if (unfinished == 0 && onIdle != nullptr)
        onIdle();
}

void LibraryWorker::finishAll()
{
    // Loops because finishes may post more jobs.
    while (unfinished > 0)
    {
        {
            std::unique_lock<std::mutex> sl (lock);
            changed.wait (sl, [this]
                          { return toRun.empty() && ! running; });
        }

        cancelPendingUpdate();
        finishDone();
    }
}
