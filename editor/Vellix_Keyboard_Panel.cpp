/*
 * Builds the on-screen keyboard over the processor's keyboard state, limits it to
 * lowestNote..highestNote with transparent key labels and fixed black-key proportions, and makes
 * it fill the panel.
 */
#include "editor/Vellix_Keyboard_Panel.h"

Vellix_Keyboard_Panel::Vellix_Keyboard_Panel (juce::AudioProcessorValueTreeState& tree, juce::Component& reference,
                                              Vellix_XMod_Panel& xmod, juce::MidiKeyboardState& keyboardState)
    : Vellix_Panel_With_Modded_Params (tree, reference, xmod)
    , keyboard (std::make_unique<VOReze_Image_Keyboard> (keyboardState))
{
    keyboard->setColour (juce::MidiKeyboardComponent::textLabelColourId, juce::Colours::transparentWhite);
    keyboard->setAvailableRange (lowestNote, highestNote);
    // Black keys are 65% of a white key's length and 75% of its width.
    keyboard->setBlackNoteLengthProportion (0.65f);
    keyboard->setBlackNoteWidthProportion (0.75f);
    keyboard->setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId, juce::Colours::black);
    keyboard->setColour (juce::MidiKeyboardComponent::whiteNoteColourId, juce::Colours::white);
    addAndMakeVisible (*keyboard);
}

Vellix_Keyboard_Panel::~Vellix_Keyboard_Panel()
{
    keyboard.reset();
}

void Vellix_Keyboard_Panel::resized()
{
    // The keyboard sizes its keys so that the whole range, the top key included, fits.
    keyboard->setBounds (getLocalBounds());
}
