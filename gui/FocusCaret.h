#pragma once

#include "gui/Timer.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The caret of a text box: shown and blinking while its box has the keyboard focus, as JUCE's
    own, but its blink timer stops when the box loses the focus. JUCE's keeps blinking hidden
    in every editable box on the screen, each waking the message thread about three times a
    second for a caret nobody sees. */
class FocusCaret : public juce::CaretComponent
{
public:
    explicit FocusCaret (juce::Component* keyFocusOwner);

    /** The box moves its caret, and also calls this when it gains or loses the focus. */
    void setCaretPosition (const juce::Rectangle<int>& characterArea) override;

    bool isBlinking() const noexcept { return blinkTimer.isTimerRunning(); }

    /** How long the caret shows, then hides: JUCE's own rhythm. */
    static constexpr int blinkIntervalMs = 380;

private:
    bool hasFocus() const;
    bool shouldBeShown() const;

    juce::Component* const owner;
    zandrel::Timer blinkTimer;
};
