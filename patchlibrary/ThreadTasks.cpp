#include "patchlibrary/ThreadTasks.h"

namespace ThreadTasks
{
CallableTask::~CallableTask()
{
    // The job may be using runTask and its captures: it has to return before they go.
    stopTaskThread();
}

void CallableTask::aboutToRun()
{
    if (onLaunch != nullptr)
        onLaunch();
}

void CallableTask::run()
{
    if (runTask != nullptr)
        runTask();
}

bool CallableTask::handedWorkOn()
{
    return onJobReturned != nullptr && onJobReturned();
}

void CallableTask::threadComplete (bool)
{
    if (onComplete != nullptr)
        onComplete();
}

RenameCollectionTask::~RenameCollectionTask()
{
    // The job reads the names and works on workingTree.
    stopTaskThread();
}
} // namespace ThreadTasks
