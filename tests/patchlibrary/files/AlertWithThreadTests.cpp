/*
 * Tests VOReze_AlertWithThread and the ThreadTasks built on it, which run a job on its own thread
 * while a modal alert with a progress bar is shown through a TaskAlertHost. Alerts go to a
 * RecordingTaskAlertHost, which keeps each alert shown with its title, message and progress and
 * whether it is still showing; the tests pump the message loop until the expected state arrives.
 * They check that each run completes once, after its job returns, and that dismissing the alert or
 * destroying the task asks the job to stop and waits for it. They also check that no second run
 * starts during a run, and how finishRun, completeHandedOnRun and setAlertHost end a run or move
 * its alert.
 */
#include "patchlibrary/ThreadTasks.h"
#include "patchlibrary/VOReze_AlertWithThread.h"
#include "support/MessagePump.h"
#include "support/RecordingTaskAlertHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

namespace
{
using vellix::test::RecordingTaskAlertHost;

/** Runs the message loop until the condition holds or ten seconds have passed. */
bool runMessageLoopUntil (const std::function<bool()>& condition)
{
    // Returns false if the time runs out, and the tests turn that into an assertion failure.
    return vellix::test::pumpUntil (condition, 10000);
}

/** A task that records how each run completed. */
class ProbeTask final : public VOReze_AlertWithThread
{
public:
    // stopTimeout goes to the base class; some tests set it far below the job's running time to
    // show that the job is waited for anyway.
    ProbeTask (TaskAlertHost& manager, int stopTimeout)
        : VOReze_AlertWithThread ("PROBING...", true, stopTimeout, manager)
    {
    }

    // Stops the thread before the members that the job and threadComplete use are destroyed.
    ~ProbeTask() override { stopTaskThread(); }

    void run() override
    {
        // With no job, the run returns at once.
        if (job != nullptr)
            job (*this);
    }

    // Records where and when completion arrives: whether on the message thread, whether the thread
    // had stopped by then, and the cancelled flag of each completion.
    void threadComplete (bool wasCancelled) override
    {
        completedOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        threadStoppedAtCompletion = ! isThreadRunning();
        completions.push_back (wasCancelled);
    }

    std::function<void (ProbeTask&)> job;
    // One element per completion, true when the run was cancelled.
    std::vector<bool> completions;
    bool completedOnMessageThread = false;
    bool threadStoppedAtCompletion = false;
};

class AlertWithThreadTest : public ::testing::Test
{
protected:
    RecordingTaskAlertHost::Shown* newestAlert() { return manager.newest(); }
    bool newestAlertIsModal() { return manager.newestIsShowing(); }

    RecordingTaskAlertHost manager;
};

TEST_F (AlertWithThreadTest, JobRunsOnItsOwnThreadAndReportsProgressUnderAModalAlert)
{
    // The job pauses midway so the alert can be inspected while the job is still running.
    ThreadTasks::RefreshPatchesClass task ("REFRESHING...", true, 3000, manager);

    // halfway tells the test that the job has set its progress; resume holds the job until the
    // test has checked the alert.
    juce::WaitableEvent halfway, resume;
    std::atomic<bool> jobOnMessageThread { true };
    juce::String jobThreadName;
    int completions = 0;
    bool jobWasRunningAtCompletion = true;

    task.runTask = [&]
    {
        // Written on the job thread while the test thread may be running, hence atomic.
        jobOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        jobThreadName = juce::Thread::getCurrentThread()->getThreadName();

        task.progress = 0.5;
        task.setStatusMessage ("Scanning");
        halfway.signal();
        resume.wait (10000);
        task.progress = 1.0;
    };

    task.onComplete = [&]
    {
        ++completions;
        // Read inside onComplete to show that the thread has ended by the time completion runs.
        jobWasRunningAtCompletion = task.isThreadRunning();
        EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
    };

    task.launchThread (0);

    ASSERT_TRUE (halfway.wait (10000));
    // The alert's message is only checked after the message loop has run, while the job is held at
    // halfway.
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return newestAlertIsModal() && newestAlert()->message == "Scanning"; }));

    auto* alert = newestAlert();
    EXPECT_EQ (alert->title, "REFRESHING...");
    ASSERT_NE (alert->progress, nullptr) << "the alert has a progress bar";
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return alert->shownProgress() == 0.5; }))
        << "the progress bar shows the job's progress";
    EXPECT_DOUBLE_EQ (task.progress.load(), 0.5);
    EXPECT_EQ (completions, 0) << "completion must wait for the job";

    resume.signal();
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return completions > 0; }));

    EXPECT_FALSE (jobOnMessageThread.load());
    // The job's thread carries the base class's name.
    EXPECT_EQ (jobThreadName, "VOReze_AlertWithThread");
    EXPECT_FALSE (jobWasRunningAtCompletion);
    EXPECT_DOUBLE_EQ (task.progress.load(), 1.0);
    EXPECT_EQ (manager.numShowing(), 0) << "the alert is hidden";
    // The hidden alert last showed full progress.
    EXPECT_DOUBLE_EQ (alert->shownProgress(), 1.0);
    EXPECT_EQ (manager.shown.size(), 1u);

    // Exactly one completion per run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (completions, 1);
}

TEST_F (AlertWithThreadTest, DismissingTheAlertAsksTheJobToStopAndWaitsForIt)
{
    // A stop time-out far shorter than the job needs to wind up: a task that killed its
    // job at the time-out would cut the job off in the middle of its last write.
    ProbeTask task (manager, 20);

    // Set on the job thread and read by the test thread while it pumps.
    std::atomic<bool> started { false }, finishedItsWork { false };
    bool finishedBeforeCompletion = false;

    task.job = [&] (ProbeTask& self)
    {
        started = true;

        // The job runs until asked to stop, then needs 300 ms more, fifteen times the 20 ms stop
        // time-out.
        while (! self.threadShouldExit())
            juce::Thread::sleep (2);

        juce::Thread::sleep (300);
        finishedItsWork = true;
    };

    task.launchThread (0);
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return started && newestAlertIsModal(); }));

    // Dismissing the alert asks the job to stop.
    manager.dismissNewest();
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { finishedBeforeCompletion = finishedItsWork; return ! task.completions.empty(); }));

    EXPECT_TRUE (finishedItsWork.load());
    EXPECT_TRUE (task.threadStoppedAtCompletion);
    EXPECT_TRUE (task.completedOnMessageThread);
    // One completion, flagged as cancelled.
    EXPECT_EQ (task.completions, std::vector<bool> { true });
    EXPECT_EQ (manager.numShowing(), 0);
}

TEST_F (AlertWithThreadTest, JobThatReturnsAtOnceCompletesUncancelled)
{
    // A null job and an empty one both finish at once; each must complete exactly once,
    // uncancelled, with its alert gone.
    const struct
    {
        const char* name;
        std::function<void (ProbeTask&)> job;
    } cases[] = {
        { "no job", nullptr },
        { "job that returns at once", [] (ProbeTask&) {} },
    };

    for (const auto& c : cases)
    {
        ProbeTask task (manager, 3000);
        task.job = c.job;
        task.launchThread (0);

        ASSERT_TRUE (runMessageLoopUntil ([&]
                                          { return ! task.completions.empty(); }))
            << c.name;
        EXPECT_EQ (task.completions, std::vector<bool> { false }) << c.name;
        EXPECT_EQ (manager.numShowing(), 0) << c.name;
    }

    // A refresh task without callables completes silently.
    ThreadTasks::ScanLegacyPatchesClass bare ("CONVERTING...", true, 3000, manager);
    // This task has neither runTask nor onComplete set, yet its run must still end.
    bare.launchThread (0);
    EXPECT_TRUE (runMessageLoopUntil ([&]
                                      { return ! bare.isRunInProgress(); }));
}

TEST_F (AlertWithThreadTest, TaskRunsAgainAfterACompletedRunButNeverTwiceAtOnce)
{
    ThreadTasks::RenameCollectionTask task ("RENAMING...", true, 3000, manager);

    juce::WaitableEvent release;
    std::atomic<int> runs { 0 };
    std::vector<double> progressSeenAtStart;
    juce::StringArray renamed;
    int completions = 0;

    // Each run records the names and the progress it starts with, then waits for release.
    task.runTask = [&]
    {
        progressSeenAtStart.push_back (task.progress.load());
        renamed.add (task.oldName + ">" + task.newName);
        ++runs;
        release.wait (10000);
        // Progress becomes 0.25 after run 1 and 0.5 after run 2.
        task.progress = 0.25 * runs;
    };
    task.onComplete = [&]
    { ++completions; };

    task.oldName = "Leads";
    task.newName = "My Leads";
    task.launchThread (0);
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return runs == 1 && newestAlertIsModal(); }));
    auto* firstAlert = newestAlert();

    // A second launch during the run is ignored: one job, one alert.
    task.launchThread (0);
    EXPECT_EQ (manager.shown.size(), 1u);

    // juce::WaitableEvent resets itself when a wait returns, so the second run waits again on the
    // same event.
    release.signal();
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return completions == 1; }));

    // The job reads oldName and newName when it starts, so they are set before each launch.
    task.oldName = "My Leads";
    task.newName = "Pads";
    task.launchThread (0);
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return runs == 2 && newestAlertIsModal(); }));
    EXPECT_EQ (manager.shown.size(), 2u);
    // The first alert stays hidden; only the second run's alert shows.
    EXPECT_EQ (manager.numShowing(), 1);
    EXPECT_NE (newestAlert(), firstAlert) << "each run shows its own alert";

    release.signal();
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return completions == 2; }));

    EXPECT_EQ (runs.load(), 2);
    EXPECT_EQ (renamed, juce::StringArray ("Leads>My Leads", "My Leads>Pads"));
    // progress is not reset between runs: the second run starts where the first ended.
    EXPECT_EQ (progressSeenAtStart, (std::vector<double> { 0.0, 0.25 }));
}

TEST_F (AlertWithThreadTest, ARenameRunsToItsEndWhereverItsAlertShows)
{
    // Built without a window; windows lend it their alert host while they are open.
    ThreadTasks::RenameCollectionTask task ("RENAMING...", true, 3000);
    // The host of the window that opens last.
    RecordingTaskAlertHost other;
    juce::WaitableEvent release;
    std::atomic<bool> askedToStop { false };
    std::vector<bool> completions;

    task.runTask = [&]
    {
        release.wait (10000);
        // Read after release: had dismissing or closing asked the job to stop, this would be true.
        askedToStop = task.threadShouldExit();
    };
    task.onComplete = [&]
    { completions.push_back (task.isThreadRunning()); };

    // The steps run in order against the same running task; after each one, the alerts showing in
    // each host are counted.
    const struct
    {
        const char* what;
        std::function<void()> step;
        int showingHere, showingThere;
    } steps[] = {
        { "launched with no window", [&]
          { task.launchThread (0); },
          0, 0 },
        { "a window opens", [&]
          { task.setAlertHost (&manager); },
          1, 0 },
        { "its alert is dismissed", [&]
          { manager.dismissNewest(); },
          0, 0 },
        { "the window closes", [&]
          { task.setAlertHost (nullptr); },
          0, 0 },
        { "another window opens", [&]
          { task.setAlertHost (&other); },
          0, 1 },
    };

    // With no host nothing shows. Lending manager shows the alert there, and dismissing it hides
    // it while the rename goes on. Removing the host shows nothing, and lending other shows a
    // fresh alert there.
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        s.step();
        vellix::test::pumpFor (250); // more than two ticks of the task's timer
        EXPECT_TRUE (task.isRunInProgress());
        EXPECT_TRUE (completions.empty());
        EXPECT_EQ (manager.numShowing(), s.showingHere);
        EXPECT_EQ (other.numShowing(), s.showingThere);
    }

    ASSERT_NE (other.newest(), nullptr);
    EXPECT_NE (other.newest()->progress, nullptr) << "the new alert has the progress bar";

    release.signal();
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return ! completions.empty(); }));
    // No step asked the rename to stop, and it completed once, with its thread already ended.
    EXPECT_FALSE (askedToStop.load());
    EXPECT_EQ (completions, std::vector<bool> { false }) << "completed once, after the job returned";
    EXPECT_EQ (other.numShowing(), 0);
}

TEST_F (AlertWithThreadTest, FinishingARunWaitsForTheJobWithoutStoppingItAndCompletesAtOnce)
{
    // A 20 ms stop time-out against a 300 ms job, so finishRun has to wait past the time-out.
    ThreadTasks::RenameCollectionTask task ("RENAMING...", true, 20, manager);
    std::atomic<bool> started { false }, askedToStop { false };
    int completions = 0;

    task.runTask = [&]
    {
        started = true;
        juce::Thread::sleep (300);
        askedToStop = task.threadShouldExit();
    };
    task.onComplete = [&]
    { ++completions; };

    // Before any launch, finishRun does nothing.
    task.finishRun();
    EXPECT_EQ (completions, 0) << "no run, nothing to finish";

    task.launchThread (0);

    // Waits without pumping, because finishRun is called from this thread while the job is still
    // running.
    while (! started)
        juce::Thread::sleep (1);

    // finishRun blocks until the job returns, then completes on the spot without the message loop
    // running.
    task.finishRun();
    EXPECT_EQ (completions, 1);
    EXPECT_FALSE (task.isRunInProgress());
    EXPECT_FALSE (askedToStop.load());
    EXPECT_EQ (manager.numShowing(), 0);

    vellix::test::pumpFor (250);
    EXPECT_EQ (completions, 1) << "the timer does not complete it again";
}

TEST_F (AlertWithThreadTest, ARunWhoseJobHandedWorkOnLastsUntilThatWorkEnds)
{
    enum class End
    {
        workEnds, // the work handed on ends: completeHandedOnRun
        ownerGoes // the owner finishes the run without waiting for that work
    };

    const struct
    {
        const char* what;
        bool handsOn;
        End end;
    } cases[] = {
        { "a job that hands nothing on completes as it returns", false, End::workEnds },
        { "a job that hands work on completes when that work ends", true, End::workEnds },
        { "a run whose owner goes completes at once", true, End::ownerGoes },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ThreadTasks::RenameCollectionTask task ("RENAMING...", true, 3000, manager);
        int asked = 0, completions = 0;

        task.runTask = [&task]
        { task.progress = 1.0; };
        // Returns whether the job handed work on; true keeps the run open after the job has
        // returned.
        task.onJobReturned = [&, handsOn = c.handsOn]
        {
            EXPECT_FALSE (task.isThreadRunning()) << "asked once the job has returned";
            ++asked;
            return handsOn;
        };
        task.onComplete = [&]
        { ++completions; };

        task.launchThread (0);
        // Once asked is above 0, the job has returned and onJobReturned has been consulted.
        ASSERT_TRUE (runMessageLoopUntil ([&]
                                          { return asked > 0; }));

        if (! c.handsOn)
        {
            EXPECT_EQ (completions, 1);
            EXPECT_FALSE (task.isRunInProgress());
            EXPECT_EQ (manager.numShowing(), 0);
            continue;
        }

        // Nothing completes the run but the end of the work handed on, or its owner.
        EXPECT_EQ (completions, 0);
        EXPECT_TRUE (task.isRunInProgress());
        EXPECT_TRUE (newestAlertIsModal()) << "the alert covers the browser until the work ends";
        const auto alertsShown = manager.shown.size();
        // A launch while handed-on work is pending must neither start a run nor show an alert.
        task.launchThread (0);
        EXPECT_EQ (manager.shown.size(), alertsShown) << "no second run meanwhile";

        // Either ending completes the run immediately and hides the alert.
        if (c.end == End::workEnds)
            task.completeHandedOnRun();
        else
            task.finishRun();

        EXPECT_EQ (completions, 1);
        EXPECT_FALSE (task.isRunInProgress());
        EXPECT_EQ (manager.numShowing(), 0);
        EXPECT_EQ (asked, 1);

        // A completeHandedOnRun after the run has already ended adds nothing.
        task.completeHandedOnRun();
        EXPECT_EQ (completions, 1) << "a run completes once";
    }
}

TEST_F (AlertWithThreadTest, DestroyingTheTaskDuringAJobWaitsForTheJob)
{
    // Again a 20 ms stop time-out, while the job needs 300 ms after being asked to stop.
    auto task = std::make_unique<ProbeTask> (manager, 20);

    std::atomic<bool> started { false }, finishedItsWork { false };

    task->job = [&] (ProbeTask& self)
    {
        started = true;

        while (! self.threadShouldExit())
            juce::Thread::sleep (2);

        juce::Thread::sleep (300);
        finishedItsWork = true;
    };

    task->launchThread (0);
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return started && newestAlertIsModal(); }));

    // Runs ProbeTask's destructor, which stops the thread and must wait for the job to return.
    task.reset();

    EXPECT_TRUE (finishedItsWork.load()) << "the job must have returned before the task went";
    EXPECT_EQ (manager.numShowing(), 0) << "no modal alert may outlive its task";
}
} // namespace
