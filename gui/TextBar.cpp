/*
 * Sets up the browser text box and keeps its font and placeholder flag in step with the text,
 * either on each edit or when an asynchronous update is delivered.
 */
#include "gui/TextBar.h"

#include "gui/UPB_StyleSheet.h"

TextBar::TextBar (bool withClearButton)
    : juce::TextEditor ({}, 0)
{
    setFont (UPB_StyleSheet::getRegularFont());
    setMultiLine (true, true);
    setIndents (10, 4);

    onTextChange = [this]
    { textChangedInternally(); };
    onReturnKey = [this]
    { giveAwayKeyboardFocus(); };
    onEscapeKey = [this]
    { giveAwayKeyboardFocus(); };

    if (withClearButton)
    {
        addAndMakeVisible (clearButton);
        clearButton.onClick = [this]
        { setText ({}, true); };
    }
}

TextBar::~TextBar()
{
    // Cancelling here stops a pending asynchronous update from calling into a destroyed box.
    cancelPendingUpdate();
}

void TextBar::textChangedInternally()
{
    applyFontToAllText (getFont(), true);
    showPlaceholder = getText().isEmpty();
    repaint();
}

void TextBar::resized()
{
    juce::TextEditor::resized();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // The clear button sits near the right edge. For example, a 200 × 30 bar gives a 20 × 18
    // button at (170, 6).
    clearButton.setBounds (juce::roundToInt (0.85f * w), juce::roundToInt (0.2f * h),
                           juce::roundToInt (0.1f * w), juce::roundToInt (0.6f * h));
}

void TextBar::handleAsyncUpdate()
{
    textChangedInternally();
}
