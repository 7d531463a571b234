#pragma once

#include "patchlibrary/VOReze_AlertWithThread.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

/** The browser's background tasks. Each runs the job its owner assigns to `runTask` on the
    task thread and then `onComplete` on the message thread. A job that can take long should
    watch the task's threadShouldExit() and write its `progress`. */
namespace ThreadTasks
{
class CallableTask : public VOReze_AlertWithThread
{
public:
    using VOReze_AlertWithThread::VOReze_AlertWithThread;

    ~CallableTask() override;

    void run() override;
    void threadComplete (bool cancelled) override;

    /** Message thread, as a run is launched (see aboutToRun). */
    std::function<void()> onLaunch;
    std::function<void()> runTask;
    /** Message thread, as the job has returned by itself: true when it handed work on, which
        completes the run with completeHandedOnRun() as it ends. */
    std::function<bool()> onJobReturned;
    std::function<void()> onComplete;

protected:
    void aboutToRun() override;
    bool handedWorkOn() override;
};

/** Rebuilds the metadata library from the patch files. */
class RefreshPatchesClass final : public CallableTask
{
public:
    using CallableTask::CallableTask;
};

/** Converts legacy patch files. */
class ScanLegacyPatchesClass final : public CallableTask
{
public:
    using CallableTask::CallableTask;
};

/** Moves the patches of one collection to another name. Once started it runs to its end:
    its alert going away (the window that showed it closing) does not stop it. */
class RenameCollectionTask final : public CallableTask
{
public:
    using CallableTask::CallableTask;

    ~RenameCollectionTask() override;

    juce::String oldName;
    juce::String newName;

    /** The job's own copy of the library entries it works on, so that the job never edits
        the tree the browser shows. */
    juce::ValueTree workingTree;

protected:
    bool stopsWhenAlertGoes() const override { return false; }
};
} // namespace ThreadTasks
