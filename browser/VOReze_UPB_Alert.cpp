#include "browser/VOReze_UPB_Alert.h"

VOReze_UPB_Alert::VOReze_UPB_Alert (std::function<void (int)> callbackToUse,
                                    const juce::String& titleText,
                                    const juce::String& messageText,
                                    const juce::String& button1Text,
                                    const juce::String& button2Text,
                                    const juce::String& button3Text,
                                    bool withProgressBar,
                                    bool withTextBox)
    : callback (std::move (callbackToUse))
    , hasProgressBar (withProgressBar)
    , hasTextBox (withTextBox)
    , title (titleText)
    , message (messageText)
{
    setOpaque (false);
    setVisible (false);

    initButton (button1, button1Text, 0);
    initButton (button2, button2Text, 1);
    initButton (button3, button3Text, 2);
}

VOReze_UPB_Alert::~VOReze_UPB_Alert()
{
    cancelPendingUpdate();
}

void VOReze_UPB_Alert::initButton (juce::TextButton& button, const juce::String& text, int index)
{
    if (text.isEmpty())
        return;

    button.setButtonText (text);
    button.setComponentID ("b" + juce::String (index + 1));
    addAndMakeVisible (button);

    button.onClick = [this, index]
    {
        if (callback != nullptr)
            callback (index);

        // hide() destroys this alert through its manager.
        hide();
    };
}

void VOReze_UPB_Alert::handleAsyncUpdate()
{
    show();
}

void VOReze_UPB_Alert::show()
{
    // Focus can only go to a component on screen; the host may not show the browser yet.
    const auto* parent = getParentComponent();
    const auto takeFocus = parent != nullptr && parent->isShowing();

    enterModalState (takeFocus, nullptr, false);
    setVisible (true);
    toFront (takeFocus);
}

void VOReze_UPB_Alert::hide()
{
    cancelPendingUpdate();
    exitModalState (1);
    setVisible (false);
    readyToRemove = true;

    if (onFinished != nullptr)
        onFinished();
}

void VOReze_UPB_Alert::setMessage (const juce::String& newMessage)
{
    if (newMessage != message)
    {
        message = newMessage;
        repaint();
    }
}

void VOReze_UPB_Alert::resized()
{
    auto box = getLocalBounds().withSizeKeepingCentre (getWidth() / 2, getHeight() / 2);
    auto buttonRow = box.removeFromBottom (box.getHeight() / 4);

    if (hasProgressBar && progressBar != nullptr)
        progressBar->setBounds (box.withSizeKeepingCentre (box.getWidth() / 2, juce::jmax (1, box.getHeight() / 4)));

    juce::Array<juce::Component*> buttons;

    for (auto* b : { &button1, &button2, &button3 })
        if (b->isVisible())
            buttons.add (b);

    if (buttons.isEmpty())
        return;

    const auto slotWidth = buttonRow.getWidth() / buttons.size();

    for (auto* b : buttons)
        b->setBounds (buttonRow.removeFromLeft (slotWidth).reduced (4));
}
