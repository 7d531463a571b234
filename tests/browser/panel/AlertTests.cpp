/*
 * Tests the alerts and notifications that the alert manager puts over a parent component on the
 * desktop, waiting with pumpUntil for shows, hides and deletions that happen on later turns of the
 * message loop. The fixture gives every test an 800 x 600 parent, one look-and-feel and one
 * manager bound to that parent. shownAlert is the common wait for the newest alert to come up
 * modal. The cases cover when an alert is destroyed relative to its button callback, where buttons
 * and a text box are laid out, how the parent's visibility is restored, notification fade-out, and
 * the alerts that patch-library background tasks raise while their job thread runs.
 */
#include "PanelTestSupport.h"

#include "gui/TextBar.h"
#include "patchlibrary/ThreadTasks.h"

#include <atomic>

using namespace vellix::test;

namespace
{
class Alerts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::Desktop::getInstance().getDisplays();
        installTolerantXErrorHandler();
        // The multiplier is a static shared by all tests, so it is reset here for each one; the
        // exact pixel bounds checked below depend on it.
        UPB_StyleSheet::fontSizeMultiplier = 1.0f;
        parent.setLookAndFeel (&lookAndFeel);
        parent.setSize (800, 600);
        parent.addToDesktop (0);
        parent.setVisible (true);
        // The manager's alerts are measured with this same look-and-feel, which the layout test
        // also uses to compute expected fitted widths.
        manager.lookAndFeel = &lookAndFeel;
    }

    // The parent leaves the desktop and drops its look-and-feel pointer before the members are
    // destroyed in reverse order: manager, then parent, then lookAndFeel.
    void TearDown() override
    {
        parent.removeFromDesktop();
        parent.setLookAndFeel (nullptr);
    }

    // Waits until the newest alert exists and is modal. A timeout is only a non-fatal failure, so
    // the result can be null and callers that dereference it assert on it first.
    VOReze_UPB_Alert* shownAlert()
    {
        EXPECT_TRUE (pumpUntil ([this]
                                { return manager.getNewestAlert() != nullptr && manager.getNewestAlert()->isCurrentlyModal (false); }));
        return manager.getNewestAlert();
    }

    VOReze_UPB_LookAndFeel lookAndFeel;
    juce::Component parent;
    // Declared after parent, so the parent it is bound to already exists when the manager is
    // built.
    VOReze_UPB_AlertManager manager { parent };
};
} // namespace

TEST_F (Alerts, AnAlertIsDestroyedOnlyAfterItsButtonCallbackHasReturned)
{
    std::vector<int> pressed;
    // A SafePointer turns null when the alert is deleted, which lets the test observe exactly when
    // destruction happens.
    juce::Component::SafePointer<VOReze_UPB_Alert> self;
    bool aliveThroughoutCallback = false;

    manager.createAndShowAlert ([&] (int index)
                                {
                                    pressed.push_back (index);
                                    // The callback may use the alert and raise the next one.
                                    aliveThroughoutCallback = self != nullptr && self->getTitle() == "WARNING";
                                    manager.createAndShowAlert ({}, "NEXT", "", "OK", {}, {}, false, false);
                                    aliveThroughoutCallback = aliveThroughoutCallback && self != nullptr; },
                                "WARNING", "Message", "One", "Two", {}, false, false);

    // createAndShowAlert only queues the show, so the alert exists but is still hidden.
    EXPECT_FALSE (manager.getNewestAlert()->isVisible()) << "shown on the next turn of the loop";
    self = shownAlert();
    ASSERT_NE (self, nullptr);
    EXPECT_TRUE (self->button1.isVisible());
    EXPECT_TRUE (self->button2.isVisible());
    EXPECT_FALSE (self->button3.isVisible());

    self->button2.triggerClick();
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! pressed.empty(); }));

    // button2 reports index 1, so callback indices are zero-based.
    EXPECT_EQ (pressed, std::vector<int> ({ 1 }));
    EXPECT_TRUE (aliveThroughoutCallback);
    ASSERT_TRUE (pumpUntil ([&]
                            { return self == nullptr; }));
    // Once the first alert is gone, only the NEXT alert raised inside its callback is left.
    ASSERT_EQ (manager.notifications.size(), 1u);
    EXPECT_EQ (shownAlert()->getTitle(), "NEXT");
    // The new alert is the parent's topmost child.
    EXPECT_EQ (parent.getIndexOfChildComponent (shownAlert()), parent.getNumChildComponents() - 1);

    // Pressed synchronously, as a click delivers it: the alert leaves the list at once but
    // lives on until the click handler has unwound, and goes on the next turn of the loop.
    juce::Component::SafePointer<VOReze_UPB_Alert> next (manager.getNewestAlert());
    next->buttonPressed (0);
    ASSERT_NE (next, nullptr) << "destroyed inside its own button's handler";
    EXPECT_FALSE (next->isVisible());
    EXPECT_TRUE (manager.notifications.empty());
    ASSERT_TRUE (pumpUntil ([&]
                            { return next == nullptr; }));
}

// Each case gives captions and expected bounds; missing captions are passed as empty strings
// because StringArray's operator[] returns an empty string past the end.
TEST_F (Alerts, ButtonsSitWhereTheirCountSays)
{
    struct Case
    {
        juce::StringArray captions;
        std::vector<juce::Rectangle<int>> expected; // empty width: "as wide as the caption needs"
    };

    // Box: 400 x 300 at (200, 150); button row at y = 150 + 236, height 37.
    const Case cases[] = {
        { { "OK" }, { { 375, 386, 50, 37 } } },
        { { "A much longer caption" }, { { 375, 386, 50, 37 } } },
        { { "Yes", "No" }, { { 335, 386, 0, 37 }, { 415, 386, 0, 37 } } },
    };

    for (const auto& c : cases)
    {
        // With one caption, c.captions[1] and c.captions[2] are empty, so only button1 is used.
        manager.createAndShowAlert ({}, "T", "M", c.captions[0], c.captions[1], c.captions[2], false, false);
        auto* alert = shownAlert();
        // The 400 x 300 box is centred in the 800 x 600 parent: (800 - 400) / 2 = 200 and (600 -
        // 300) / 2 = 150.
        ASSERT_EQ (alert->alertBox, juce::Rectangle<int> (200, 150, 400, 300));

        juce::TextButton* buttons[] = { &alert->button1, &alert->button2 };

        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            const auto& want = c.expected[i];
            const auto got = buttons[i]->getBounds();
            EXPECT_EQ (got.getPosition(), want.getPosition()) << c.captions.joinIntoString ("/");
            EXPECT_EQ (got.getHeight(), want.getHeight());

            // Both single-button cases expect width 50 whatever the caption length; a zero width
            // means the look-and-feel's fit-to-text width is expected.
            if (want.getWidth() > 0)
                EXPECT_EQ (got.getWidth(), want.getWidth());
            else
                EXPECT_EQ (got.getWidth(), lookAndFeel.getTextButtonWidthToFitText (*buttons[i], want.getHeight()));
        }

        // Hidden and settled so that the next case's alert is the newest one shown.
        alert->hide();
        settle();
    }

    // Three buttons: each centred in its third of the row, narrowed by 10 on both sides.
    manager.createAndShowAlert ({}, "T", "M", "Overwrite", "Overwrite and Hide", "Cancel", false, false);
    auto* alert = shownAlert();
    // 400 * 0.33333 truncates to 133.
    const int slot = (int) (400 * 0.33333);

    for (auto [button, index] : { std::pair { &alert->button1, 0 }, { &alert->button2, 1 }, { &alert->button3, 2 } })
    {
        // For index 1: 200 + 133 + 10 + (133 - 20) / 2 = 200 + 133 + 10 + 56 = 399.
        const auto slotCentre = 200 + index * slot + 10 + (slot - 20) / 2;
        EXPECT_NEAR (button->getBounds().getCentreX(), slotCentre, 1) << index;
        EXPECT_EQ (button->getWidth(), button->getBestWidthForHeight (37));
    }
}

TEST_F (Alerts, ATextBoxHandsItsTextOverBeforeTheCallback)
{
    std::vector<juce::String> events;
    manager.createAndShowAlert ([&] (int index)
                                { events.push_back ("button " + juce::String (index)); },
                                "RENAME COLLECTION", "Enter a new name.", "Confirm", "Cancel", {}, false, true);
    // The alert is configured before it is shown, since the show only happens on a later turn of
    // the loop.
    auto* alert = manager.getNewestAlert();
    auto box = std::make_unique<TextBar> (false);
    box->setText ("Old", true);
    alert->setTextBox (std::move (box));
    alert->onTextEntered = [&] (juce::String text)
    { events.push_back ("text " + text); };

    alert = shownAlert();
    // The box sits at (295, 326), 210 wide, at the same 37 height as the buttons.
    EXPECT_EQ (alert->textBox->getBounds(), juce::Rectangle<int> (200 + 95, 150 + 176, 210, 37));
    alert->textBox->setText ("New name", true);
    alert->button1.triggerClick();
    ASSERT_TRUE (pumpUntil ([&]
                            { return events.size() == 2; }));
    // The entered text arrives before the button index, so the callback can use the new name.
    EXPECT_EQ (events, std::vector<juce::String> ({ "text New name", "button 0" }));
}

TEST_F (Alerts, AnAlertOverAHiddenParentShowsItAndHidesItAgain)
{
    parent.setVisible (false);
    manager.createAndShowAlert ({}, "T", "M", "OK", {}, {}, false, false);
    // Raising an alert over a hidden parent makes the parent visible.
    EXPECT_TRUE (parent.isVisible());
    manager.createAndShowAlert ({}, "T2", "M", "OK", {}, {}, false, false);

    // The second recorded the parent as visible: closing it leaves the parent shown.
    shownAlert()->button1.triggerClick();
    ASSERT_TRUE (pumpUntil ([this]
                            { return manager.notifications.size() == 1; }));
    EXPECT_TRUE (parent.isVisible());

    shownAlert()->button1.triggerClick();
    ASSERT_TRUE (pumpUntil ([this]
                            { return manager.notifications.empty(); }));
    // Closing the first alert restores the hidden state it recorded.
    EXPECT_FALSE (parent.isVisible());
}

TEST_F (Alerts, APlainNotificationFadesOutThenGoes)
{
    auto notification = std::make_unique<VOReze_NotificationComponent> (&parent, "Saved", "Patch saved", false);
    juce::Component::SafePointer<VOReze_NotificationComponent> watch (notification.get());
    // A short fade keeps the wait below brief.
    notification->fadeOutMs = 100;
    notification->setBounds (10, 10, 200, 80);
    parent.addChildComponent (*notification);
    bool finished = false;
    notification->onFinished = [&]
    { finished = true; };

    notification->triggerAsyncUpdate();
    ASSERT_TRUE (pumpUntil ([&]
                            { return watch->isVisible(); }));
    // Unlike alerts, a plain notification is not modal.
    EXPECT_FALSE (watch->isCurrentlyModal (false));

    // hide makes it invisible at once, but onFinished waits until the fade has run.
    watch->hide();
    EXPECT_FALSE (watch->isVisible());
    EXPECT_FALSE (finished) << "the fade runs first";
    ASSERT_TRUE (pumpUntil ([&]
                            { return finished; }));
    EXPECT_TRUE (watch->readyToRemove);
}

// The patch library's background tasks show their alerts through this manager.
TEST_F (Alerts, ATaskShowsAModalAlertWithItsTitleMessageAndProgressUntilItsJobReturns)
{
    // The task shows its alert through the fixture's manager.
    ThreadTasks::RefreshPatchesClass task ("REFRESHING...", true, 3000, manager);

    // These events hold the job thread at its halfway point while the test inspects the alert.
    juce::WaitableEvent halfway, resume;
    bool completed = false;

    task.runTask = [&]
    {
        task.progress = 0.5;
        task.setStatusMessage ("Scanning");
        halfway.signal();
        // The timeout keeps the job from blocking forever if the test fails before signalling.
        resume.wait (10000);
        task.progress = 1.0;
    };
    task.onComplete = [&]
    { completed = true; };

    task.launchThread (0);
    ASSERT_TRUE (halfway.wait (10000));

    auto* alert = shownAlert();
    ASSERT_NE (alert, nullptr);
    // The status message reaches the alert asynchronously, so the test waits for it.
    ASSERT_TRUE (pumpUntil ([&]
                            { return alert->getMessage() == "Scanning"; }));
    EXPECT_EQ (alert->getTitle(), "REFRESHING...");
    ASSERT_NE (alert->progressBar, nullptr);
    EXPECT_TRUE (alert->hasProgressBar);
    EXPECT_EQ (alert->progressBar->getParentComponent(), alert);
    EXPECT_TRUE (alert->progressBar->isVisible());

    // Lets the job finish, which should hide the alert and call onComplete.
    resume.signal();
    ASSERT_TRUE (pumpUntil ([&]
                            { return completed; }));
    EXPECT_TRUE (manager.notifications.empty()) << "the alert is hidden and handed back";
}

TEST_F (Alerts, ATasksAlertCountsAsShowingFromTheMomentItIsAskedForUntilItGoes)
{
    // Nothing is pumped: the alert has not come on screen yet, as when a busy machine runs the
    // task's first watch before the alert's own asynchronous show.
    auto alert = manager.showTaskAlert ("RENAMING...", nullptr);
    ASSERT_NE (alert, nullptr);
    // It already counts as showing before any loop turn has put it on screen.
    EXPECT_TRUE (alert->isShowing());

    ASSERT_NE (shownAlert(), nullptr);
    EXPECT_TRUE (alert->isShowing());

    alert->hide();
    // After hide it stops counting as showing at once, before it leaves the notification list.
    EXPECT_FALSE (alert->isShowing());
    EXPECT_TRUE (pumpUntil ([this]
                            { return manager.notifications.empty(); }));
    EXPECT_FALSE (alert->isShowing());
}

TEST_F (Alerts, ATasksAlertClosedByTheUserOrOutlivingItsTaskStopsTheJobAndGoes)
{
    const struct
    {
        const char* ending;
        bool dismissTheAlert; // otherwise the task is destroyed during the job
    } cases[] = {
        { "the user closes the alert", true },
        { "the task is destroyed", false },
    };

    for (const auto& c : cases)
    {
        // Atomics, because the job thread writes these while the test thread reads them.
        std::atomic<bool> started { false }, jobReturned { false };
        bool completed = false;

        auto task = std::make_unique<ThreadTasks::RefreshPatchesClass> ("REFRESHING...", true, 20, manager);
        // The job spins until the thread is asked to exit, so it ends only when the alert is
        // closed or the task is destroyed.
        task->runTask = [&, self = task.get()]
        {
            started = true;

            while (! self->threadShouldExit())
                juce::Thread::sleep (2);

            jobReturned = true;
        };
        task->onComplete = [&]
        { completed = true; };

        task->launchThread (0);
        auto* alert = shownAlert();
        ASSERT_NE (alert, nullptr) << c.ending;
        ASSERT_TRUE (pumpUntil ([&]
                                { return started.load(); }))
            << c.ending;

        if (c.dismissTheAlert)
        {
            alert->hide();
            ASSERT_TRUE (pumpUntil ([&]
                                    { return completed; }))
                << c.ending;
        }
        else
        {
            // Destroys the task while its job is still running; the check right after expects that
            // the job has already returned.
            task.reset();
        }

        EXPECT_TRUE (jobReturned.load()) << c.ending;
        // In both cases the alert must leave the manager once the run ends.
        EXPECT_TRUE (pumpUntil ([this]
                                { return manager.notifications.empty(); }))
            << c.ending << ": no modal alert may outlive its run";
    }
}
