/*
 * Declares the distortion panel, which joins the modulated-parameter panel with the shared effect
 * furniture. Its two knob wrappers are public members.
 */
#pragma once

#include "editor/Vellix_Effect_Panel_Base.h"
#include "editor/Vellix_Panel_With_Modded_Params.h"

/** The distortion: drive and tone. */
class Vellix_Distortion_Panel : public Vellix_Panel_With_Modded_Params,
                                public Vellix_Effect_Panel_Base
{
public:
    Vellix_Distortion_Panel (juce::AudioProcessorValueTreeState& tree, juce::ValueTree& processorData,
                             juce::Component& referenceComponent, Vellix_XMod_Panel& xmodPanel);
    ~Vellix_Distortion_Panel() override;

    void resized() override;

    ZD_ModdedKnobWrapper driveKnob;
    ZD_ModdedKnobWrapper toneKnob;
};
