#pragma once

#include "editor/Vellix_Panel_With_Modded_Params.h"
#include "parameters/AsyncAudioParameterListener.h"

#include <array>

/** The right-hand column of the lower row: keyboard mode, unison, pan mode and spread,
    detune, polyphony and output level. Detune and output can be chosen for
    cross-modulation. Message thread only. */
class Kortan_Perform_Panel : public Vellix_Panel_With_Modded_Params
{
public:
    Kortan_Perform_Panel (juce::AudioProcessorValueTreeState& tree, juce::Component& referenceComponent,
                          juce::ValueTree& processorData, Vellix_XMod_Panel& xmodPanel);
    ~Kortan_Perform_Panel() override;

    void paint (juce::Graphics&) override { }
    void resized() override;

    /** Table keys of the mode switches, by mode (Mono, Legato, Duo, Poly). */
    static const std::array<juce::String, 4> modeKeys;

    struct ModeSwitch : public ZD_OnOffSwitchWrapper
    {
        int mode = 0;
    };

    zandrel::AsyncAudioParameterListener keyboardModeListener;
    std::array<ModeSwitch, 4> keyboardModeSwitches;
    ZD_ModdedKnobWrapper panSpreadKnob;
    ZD_SwitchWrapper unisonSwitch, panModeSwitch;
    ZD_ModdedKnobWrapper detuneKnob;
    ZD_ModdedKnobWrapper polyphonyDisplay;
    ZD_ModdedKnobWrapper outputKnob;

private:
    void selectMode (int mode);
    void showMode (float mode);
};
