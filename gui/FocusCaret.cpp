#include "gui/FocusCaret.h"

FocusCaret::FocusCaret (juce::Component* keyFocusOwner)
    : juce::CaretComponent (keyFocusOwner)
    , owner (keyFocusOwner)
{
    blinkTimer.callback = [this]
    {
        if (! hasFocus())
        {
            setVisible (false);
            return true;
        }

        setVisible (shouldBeShown() && ! isVisible());
        return false;
    };
}

void FocusCaret::setCaretPosition (const juce::Rectangle<int>& characterArea)
{
    // As JUCE's caret: a move shows the caret at once and starts its rhythm again; without the
    // focus there is nothing to show and nothing to blink.
    if (hasFocus())
        blinkTimer.startTimer (blinkIntervalMs);
    else
        blinkTimer.stopTimer();

    setVisible (shouldBeShown());
    setBounds (characterArea.withWidth (2));
}

bool FocusCaret::hasFocus() const
{
    return owner == nullptr || owner->hasKeyboardFocus (false);
}

bool FocusCaret::shouldBeShown() const
{
    return hasFocus() && (owner == nullptr || ! owner->isCurrentlyBlockedByAnotherModalComponent());
}
