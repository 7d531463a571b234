/*
 * An unnamed image button whose mouseDrag broadcasts dragMessage to its action listeners on every
 * drag event, but only while isDragSource is set.
 */
#include "gui/VOReze_ImageButton.h"

VOReze_ImageButton::VOReze_ImageButton()
    : juce::ImageButton (juce::String())
{
}

VOReze_ImageButton::~VOReze_ImageButton() = default;

void VOReze_ImageButton::mouseDrag (const juce::MouseEvent&)
{
    if (isDragSource)
        sendActionMessage (dragMessage);
}
