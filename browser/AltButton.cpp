/*
 * Switches the Save button's label between Save and Quick Save from the command key state seen on
 * each pointer move, and reverts it to Save when the pointer leaves.
 */
#include "browser/AltButton.h"

AltButton::AltButton()
    : juce::TextButton ("Save")
{
}

void AltButton::setQuickSaveMode (bool quick)
{
    quickSaveMode = quick;
    const juce::String text (quick ? "Quick Save" : "Save");

    if (getButtonText() != text)
        setButtonText (text);
}

void AltButton::mouseMove (const juce::MouseEvent& e)
{
    setQuickSaveMode (e.mods.isCommandDown());
    juce::TextButton::mouseMove (e);
}

void AltButton::mouseExit (const juce::MouseEvent& e)
{
    setQuickSaveMode (false);
    juce::TextButton::mouseExit (e);
}
