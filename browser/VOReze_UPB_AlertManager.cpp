#include "browser/VOReze_UPB_AlertManager.h"

#include "gui/VOReze_UPB_LookAndFeel.h"

#include <algorithm>

namespace
{
/** Every manager alive, so that a window's keys can ask all those over it (the editor's and
    the browser's). Message thread only. */
std::vector<const VOReze_UPB_AlertManager*>& liveManagers()
{
    static std::vector<const VOReze_UPB_AlertManager*> managers;
    return managers;
}
} // namespace

VOReze_UPB_AlertManager::VOReze_UPB_AlertManager (juce::Component& parentComponent)
    : parent (&parentComponent)
    , lookAndFeel (&parentComponent.getLookAndFeel())
{
    liveManagers().push_back (this);
}

VOReze_UPB_AlertManager::~VOReze_UPB_AlertManager()
{
    auto& live = liveManagers();
    live.erase (std::remove (live.begin(), live.end(), this), live.end());

    disposal.cancelPendingUpdate();
    disposal.finished.clear();

    while (! notifications.empty())
        notifications.pop_back();

    parent = nullptr;
}

void VOReze_UPB_AlertManager::createAndShowAlert (std::function<void (int)> callback,
                                                  juce::String title,
                                                  juce::String message,
                                                  juce::String button1Text,
                                                  juce::String button2Text,
                                                  juce::String button3Text,
                                                  bool withProgressBar,
                                                  bool withTextBox)
{
    const auto parentWasHidden = ! parent->isVisible();

    // A third button without a second would sit alone in the third slot.
    if (button2Text.isEmpty())
        button3Text = {};

    auto alert = std::make_unique<VOReze_UPB_Alert> (parent, std::move (callback), title, message,
                                                     button1Text, button2Text, button3Text,
                                                     parentWasHidden, withProgressBar, withTextBox);

    alert->setLookAndFeel (lookAndFeel);
    alert->keyHolder = keyHolder;
    parent->setVisible (true);
    parent->addChildComponent (*alert);
    alert->onFinished = [this]
    { removeFinishedAlert(); };

    notifications.push_back (std::move (alert));
    notifications.back()->triggerAsyncUpdate();

    if (alertBounds.getWidth() < 1 || alertBounds.getHeight() < 1)
        alertBounds = parent->getLocalBounds();

    for (auto& entry : notifications)
        if (auto* a = dynamic_cast<VOReze_UPB_Alert*> (entry.get()))
            a->setBounds (alertBounds);
}

bool VOReze_UPB_AlertManager::fitsWhole (const juce::String& message) const
{
    const auto* look = dynamic_cast<const VOReze_UPB_LookAndFeel*> (lookAndFeel);

    if (look == nullptr || parent == nullptr)
        return true;

    // The bounds createAndShowAlert gives the alert.
    const auto bounds = alertBounds.getWidth() < 1 || alertBounds.getHeight() < 1 ? parent->getLocalBounds() : alertBounds;
    return look->alertMessageFitsWhole (bounds.withZeroOrigin(), message);
}

void VOReze_UPB_AlertManager::showNotification (juce::String title, juce::String message)
{
    // Nothing else closes a notice: it stays until the user has read it and clicks it.
    struct Notice final : public VOReze_NotificationComponent
    {
        using VOReze_NotificationComponent::VOReze_NotificationComponent;

        void mouseUp (const juce::MouseEvent&) override
        {
            if (! readyToRemove)
                hide();
        }

        // Showing a notice never changed the parent's visibility, so closing it leaves that
        // alone: a notice made before the editor was shown would otherwise hide the editor.
        void restoreParentVisibility() override { }
    };

    auto notice = std::make_unique<Notice> (parent, title, message, ! parent->isVisible());
    notice->setLookAndFeel (lookAndFeel);
    notice->setBounds (notificationBounds);
    parent->addChildComponent (*notice);
    notice->onFinished = [this]
    { removeFinishedAlert(); };

    notifications.push_back (std::move (notice));
    notifications.back()->triggerAsyncUpdate();
}

std::unique_ptr<TaskAlert> VOReze_UPB_AlertManager::showTaskAlert (const juce::String& title, double* progress)
{
    struct ShownAlert final : public TaskAlert
    {
        explicit ShownAlert (VOReze_UPB_Alert& shown) : alert (&shown) { }

        void setMessage (const juce::String& message) override
        {
            if (alert != nullptr)
                alert->setMessage (message);
        }

        // Showing from the moment it is asked for: the alert comes on screen asynchronously, and a
        // task that looked before then would take it for dismissed and stop its job.
        bool isShowing() const override { return alert != nullptr && ! alert->readyToRemove; }

        void hide() override
        {
            if (alert != nullptr)
                alert->hide();
        }

        juce::Component::SafePointer<VOReze_UPB_Alert> alert;
    };

    createAndShowAlert ([] (int) {}, title, {}, {}, {}, {}, true, false);
    auto* shown = getNewestAlert();

    if (shown == nullptr)
        return {};

    if (progress != nullptr)
    {
        shown->hasProgressBar = true;
        shown->progressBar = std::make_unique<juce::ProgressBar> (*progress);
        shown->addAndMakeVisible (*shown->progressBar);
        shown->resized();
    }

    return std::make_unique<ShownAlert> (*shown);
}

bool VOReze_UPB_AlertManager::holdsParent() const
{
    return std::any_of (notifications.begin(), notifications.end(), [] (const auto& entry)
                        { return ! entry->readyToRemove && dynamic_cast<const VOReze_UPB_Alert*> (entry.get()) != nullptr; });
}

bool VOReze_UPB_AlertManager::holdsWindowOf (const juce::Component& component)
{
    const auto* window = component.getTopLevelComponent();

    return std::any_of (liveManagers().begin(), liveManagers().end(), [window] (const auto* manager)
                        { return manager->parent != nullptr && manager->parent->getTopLevelComponent() == window && manager->holdsParent(); });
}

VOReze_UPB_Alert* VOReze_UPB_AlertManager::getNewestAlert() const
{
    return notifications.empty() ? nullptr : dynamic_cast<VOReze_UPB_Alert*> (notifications.back().get());
}

void VOReze_UPB_AlertManager::removeFinishedAlert()
{
    const auto finished = std::find_if (notifications.begin(), notifications.end(),
                                        [] (const auto& a)
                                        { return a->readyToRemove; });

    if (finished == notifications.end())
        return;

    // Usually called from inside the alert's own button callback: destroy it later.
    disposal.finished.push_back (std::move (*finished));
    notifications.erase (finished);
    disposal.triggerAsyncUpdate();
}
