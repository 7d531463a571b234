#include "browser/VOReze_UPB_AlertManager.h"

#include <algorithm>

VOReze_UPB_AlertManager::VOReze_UPB_AlertManager (juce::Component& parentComponent)
    : parent (&parentComponent)
{
}

VOReze_UPB_AlertManager::~VOReze_UPB_AlertManager()
{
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
    auto alert = std::make_unique<VOReze_UPB_Alert> (std::move (callback), title, message,
                                                     button1Text, button2Text, button3Text,
                                                     withProgressBar, withTextBox);

    parent->addChildComponent (*alert);
    alert->onFinished = [this]
    { removeFinishedAlert(); };

    if (alertBounds.getWidth() < 1 || alertBounds.getHeight() < 1)
        alertBounds = parent->getLocalBounds();

    alert->setBounds (alertBounds);
    alert->showAsynchronously();
    notifications.push_back (std::move (alert));
}

void VOReze_UPB_AlertManager::removeFinishedAlert()
{
    const auto finished = std::find_if (notifications.begin(), notifications.end(),
                                        [] (const auto& a)
                                        { return a->readyToRemove; });

    if (finished != notifications.end())
        notifications.erase (finished);
}
