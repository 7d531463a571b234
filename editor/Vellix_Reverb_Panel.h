#pragma once

#include "editor/Vellix_Effect_Panel_Base.h"
#include "editor/Vellix_NonScrollableDisplay.h"
#include "editor/Vellix_Panel_With_Modded_Params.h"

/** The reverb: five knobs and the display that picks one of the five stored reverb
    settings, which the processor then applies to the reverb's parameters. */
class Vellix_Reverb_Panel : public Vellix_Panel_With_Modded_Params,
                            public Vellix_Effect_Panel_Base
{
public:
    Vellix_Reverb_Panel (juce::AudioProcessorValueTreeState& tree, juce::ValueTree& processorData,
                         juce::Component& referenceComponent, Vellix_XMod_Panel& xmodPanel);
    ~Vellix_Reverb_Panel() override;

    void resized() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    ZD_ModdedKnobWrapper sizeKnob;
    ZD_ModdedKnobWrapper dampingKnob;
    ZD_ModdedKnobWrapper decayKnob;
    ZD_ModdedKnobWrapper preDelayKnob;
    ZD_ModdedKnobWrapper mixKnob;
    ZD_NonScrollableDisplayWrapper presetDisplay;

private:
    void writePreset();
};
