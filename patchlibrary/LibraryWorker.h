#pragma once

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

/** Runs a library's jobs one after another on a thread of its own and finishes each on the
    message thread, in the order posted: the work that grows with the library (reading,
    merging and writing its file) stays off the host's interface, and only the step that
    touches the index in use runs there. */
class LibraryWorker : private juce::Thread, private juce::AsyncUpdater
{
public:
    LibraryWorker();

    /** Waits for the job running, if any; jobs not yet run are dropped unfinished. */
    ~LibraryWorker() override;

    /** Message thread: `work` runs on the worker's thread, then `finish` on the message thread. */
    void post (std::function<void()> work, std::function<void()> finish);

    /** Message thread: whether a job posted is not yet finished. */
    bool isBusy() const noexcept { return unfinished > 0; }

    /** Message thread: waits for every job posted and finishes them, in order (before the
        library goes, and where a caller needs its result now). */
    void finishAll();

    /** Message thread: called each time the last job posted has finished. */
    std::function<void()> onIdle;

private:
    struct Job
    {
        std::function<void()> work, finish;
    };

    void run() override;
    void handleAsyncUpdate() override;
    void finishDone();

    std::mutex lock;
    std::condition_variable changed;
    std::deque<Job> toRun, done;
    bool running = false;
    int unfinished = 0; // message thread

    JUCE_DECLARE_NON_COPYABLE (LibraryWorker)
};
