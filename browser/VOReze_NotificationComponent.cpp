/*
 * Implements the notification's lifecycle. It is built hidden, and an async update shows it in
 * front. hide(), also called by the timer, optionally fades it out through the animator, restores
 * the parent's visibility and then calls finish(). finish() marks the component ready to remove
 * and calls onFinished, either directly or once the animator reports that the fade has ended.
 */
#include "browser/VOReze_NotificationComponent.h"

#include "gui/VOReze_UPB_LookAndFeel.h"

VOReze_NotificationComponent::VOReze_NotificationComponent (juce::Component* parentComponent,
                                                            const juce::String& titleText,
                                                            const juce::String& messageText,
                                                            bool wasHidden)
    : parent (parentComponent)
    , title (titleText)
    , message (messageText)
    , parentWasHidden (wasHidden)
{
    setOpaque (false);
    // It stays invisible until handleAsyncUpdate calls show().
    setVisible (false);
}

VOReze_NotificationComponent::~VOReze_NotificationComponent()
{
    // Cancelling the pending show and the timer, and detaching from the animator, stops any
    // callback from reaching a destroyed component.
    cancelPendingUpdate();
    stopTimer();
    animator.removeChangeListener (this);
    animator.cancelAllAnimations (false);
}

void VOReze_NotificationComponent::paint (juce::Graphics& g)
{
    if (auto* lf = dynamic_cast<VOReze_UPB_LookAndFeel*> (&getLookAndFeel()))
        lf->drawZD_Notification (g, getLocalBounds(), title, message);
}

void VOReze_NotificationComponent::handleAsyncUpdate()
{
    show();
}

void VOReze_NotificationComponent::show()
{
    setVisible (true);
    toFront (parent != nullptr && parent->isShowing());
}

void VOReze_NotificationComponent::hide()
{
    animator.addChangeListener (this);
    const auto fades = isShowing() && fadeOutMs > 0;

    // With a proxy component, a snapshot fades to alpha 0 while the real component is hidden at
    // once on the next line.
    if (fades)
        animator.animateComponent (this, getBounds(), 0.0f, fadeOutMs, true, 1.0, 1.0);

    setVisible (false);
    restoreParentVisibility();

    // Nothing on screen to fade: the animator would never report the end.
    if (! fades)
        finish();
}

void VOReze_NotificationComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // readyToRemove stops a late animator broadcast from calling finish() a second time.
    if (! animator.isAnimating (this) && ! readyToRemove)
        finish();
}

void VOReze_NotificationComponent::timerCallback()
{
    hide();
    stopTimer();
}

void VOReze_NotificationComponent::setMessage (const juce::String& newMessage)
{
    if (newMessage != message)
    {
        message = newMessage;
        repaint();
    }
}

void VOReze_NotificationComponent::restoreParentVisibility()
{
    if (parent != nullptr)
        parent->setVisible (! parentWasHidden);
}

void VOReze_NotificationComponent::finish()
{
    animator.removeChangeListener (this);
    readyToRemove = true;

    if (onFinished != nullptr)
        onFinished();
}
