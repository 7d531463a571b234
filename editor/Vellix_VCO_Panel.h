#pragma once

#include "editor/Kortan_VerticalSwitch.h"
#include "editor/Vellix_Panel_With_Modded_Params.h"

#include <vector>

/** The oscillator panel: frequency modulation from the LFO's sine and square, the
    sample-and-hold and the envelope, pulse width and its modulation, glide, the vibrato
    LFO's rate and sync, the octave wheel and the cutoff modulation source switch. */
class Vellix_VCO_Panel : public Vellix_Panel_With_Modded_Params
{
public:
    Vellix_VCO_Panel (juce::AudioProcessorValueTreeState& tree, juce::Component& referenceComponent, Vellix_XMod_Panel& xmodPanel);
    ~Vellix_VCO_Panel() override;

    void resized() override;

    /** The sine and square FM faders' notches with the command key: k/12 for k = 0..12. */
    static const std::vector<float> squareLfoNotchList;

    Kortan_VerticalSwitch sourceSwitch { 2 };
    ZD_ModdedComponentWrapper sineFader;
    ZD_ModdedComponentWrapper squareFader;
    ZD_ModdedComponentWrapper pwmLfoFader;
    ZD_ModdedComponentWrapper pwmEnvFader;
    ZD_ModdedComponentWrapper ppcRateFader;
    ZD_SwitchWrapper ppcSyncSwitch;
    ZD_ModdedComponentWrapper envFmFader;
    ZD_ModdedComponentWrapper shFmFader;
    ZD_ModdedComponentWrapper pulseWidthFader;
    ZD_ModdedComponentWrapper portamentoFader;
    ZD_ModdedKnobWrapper transposeWheel;
};
