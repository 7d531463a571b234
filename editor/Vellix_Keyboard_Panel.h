/*
 * Declares the panel that owns the on-screen keyboard. Its paint draws nothing, so only the
 * keyboard shows.
 */
#pragma once

#include "editor/Vellix_Panel_With_Modded_Params.h"
#include "gui/VOReze_Image_Keyboard.h"

#include <memory>

/** The on-screen keyboard's panel: notes 48 to 84 playing into the processor's keyboard
    state. */
class Vellix_Keyboard_Panel : public Vellix_Panel_With_Modded_Params
{
public:
    Vellix_Keyboard_Panel (juce::AudioProcessorValueTreeState& tree, juce::Component& referenceComponent,
                           Vellix_XMod_Panel& xmodPanel, juce::MidiKeyboardState& keyboardState);
    ~Vellix_Keyboard_Panel() override;

    void paint (juce::Graphics&) override { }
    void resized() override;

    /* Both ends are included: 48 to 84 gives 37 keys, three octaves from C to C. */
    static constexpr int lowestNote = 48;
    static constexpr int highestNote = 84;

    std::unique_ptr<VOReze_Image_Keyboard> keyboard;
};
