#pragma once

#include "editor/Vellix_XMod_Panel_Base.h"

/** The envelope sub-panel of the cross-modulation panel: amount and velocity knobs and the
    attack, decay, slope start, slope time and release faders of the target's envelope. */
class Vellix_XADSR_Panel : public Vellix_XMod_Panel_Base
{
public:
    Vellix_XADSR_Panel (juce::AudioProcessorValueTreeState& tree, juce::Component& referenceComponent,
                        const juce::String* selectedParameterID);
    ~Vellix_XADSR_Panel() override;

    void resized() override;

    ZD_XModComponentWrapper envAmpKnob, envVeloKnob;
    ZD_XModComponentWrapper envAttackFader, envDecayFader, envSusLvlFader, envSusTimeFader, envReleaseFader;
};
