#pragma once

#include "browser/VOReze_UPB_Alert.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** Owns the in-window alerts shown over one host component. The newest alert is always
    the last entry of `notifications`; callers that install a progress bar rely on that. */
class VOReze_UPB_AlertManager
{
public:
    explicit VOReze_UPB_AlertManager (juce::Component& parentComponent);
    ~VOReze_UPB_AlertManager();

    /** Creates a modal alert over the parent and shows it on the next turn of the message
        loop. The callback receives 0, 1 or 2 for the button pressed; an empty button text
        gives no button. Message thread only. */
    void createAndShowAlert (std::function<void (int)> callback,
                             juce::String title,
                             juce::String message,
                             juce::String button1Text,
                             juce::String button2Text,
                             juce::String button3Text,
                             bool withProgressBar,
                             bool withTextBox);

    juce::Component* parent = nullptr;
    juce::Rectangle<int> alertBounds;
    std::vector<std::unique_ptr<VOReze_UPB_Alert>> notifications;

private:
    void removeFinishedAlert();

    JUCE_DECLARE_NON_COPYABLE (VOReze_UPB_AlertManager)
};
