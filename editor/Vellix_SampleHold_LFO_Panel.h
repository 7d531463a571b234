#pragma once

#include "editor/Vellix_Panel_With_Modded_Params.h"

/** The LFO panel: rate fader with tempo sync, and the retrigger switch. */
class Vellix_SampleHold_LFO_Panel : public Vellix_Panel_With_Modded_Params
{
public:
    Vellix_SampleHold_LFO_Panel (juce::AudioProcessorValueTreeState& tree, juce::Component& referenceComponent,
                                 Vellix_XMod_Panel& xmodPanel);
    ~Vellix_SampleHold_LFO_Panel() override;

    void resized() override;

    ZD_ModdedComponentWrapper rateFader;
    ZD_OnOffSwitchWrapper syncSwitch;
    ZD_OnOffSwitchWrapper retriggerSwitch;
};
