#pragma once

#include "patchlibrary/TaskAlertHost.h"

#include <memory>
#include <vector>

namespace vellix::test
{
/** Shows the patch library's task alerts as records rather than windows, so that the tasks
    are tested below the interface: what each alert was asked to show, whether it still shows,
    and a way to dismiss it as a user would. Message thread. */
class RecordingTaskAlertHost final : public TaskAlertHost
{
public:
    struct Shown
    {
        juce::String title;
        juce::String message;
        const double* progress = nullptr; // what a progress bar would read; null without one
        bool showing = true;

        /** What the progress bar would show now. */
        double shownProgress() const { return progress != nullptr ? *progress : -1.0; }
    };

    std::unique_ptr<TaskAlert> showTaskAlert (const juce::String& title, double* progress) override
    {
        auto record = std::make_shared<Shown>();
        record->title = title;
        record->progress = progress;
        shown.push_back (record);
        return std::make_unique<Alert> (record);
    }

    /** The alert shown last, or null before any. */
    Shown* newest() const { return shown.empty() ? nullptr : shown.back().get(); }

    bool newestIsShowing() const { return newest() != nullptr && newest()->showing; }

    /** Dismisses the newest alert, as the user closing it does. */
    void dismissNewest()
    {
        if (auto* alert = newest())
            alert->showing = false;
    }

    int numShowing() const
    {
        int count = 0;

        for (const auto& alert : shown)
            count += alert->showing ? 1 : 0;

        return count;
    }

    /** Every alert shown, oldest first. */
    std::vector<std::shared_ptr<Shown>> shown;

private:
    struct Alert final : public TaskAlert
    {
        explicit Alert (std::shared_ptr<Shown> r) : record (std::move (r)) { }

        void setMessage (const juce::String& message) override { record->message = message; }
        bool isShowing() const override { return record->showing; }
        void hide() override { record->showing = false; }

        std::shared_ptr<Shown> record;
    };
};
} // namespace vellix::test
