#pragma once

#include "editor/Vellix_GUI_Base.h"

class Vellix_XMod_Panel;

/** The base of the panels whose knobs and faders can be cross-modulated: binding such a
    control also makes a press on it select it in the cross-modulation panel, and attaches
    the listeners that drive its modulation glow. */
class Vellix_Panel_With_Modded_Params : public Vellix_GUI_Base
{
public:
    Vellix_Panel_With_Modded_Params (juce::AudioProcessorValueTreeState& tree, juce::Component& referenceComponent,
                                     Vellix_XMod_Panel& xmodPanel);

    void initialiseFilmstrip (ZD_ModdedKnobWrapper& wrapper, const juce::String& parameterID, bool withValuePopup) override;
    void initialiseSlider (ZD_ModdedComponentWrapper& wrapper, const juce::String& parameterID, bool withValuePopup) override;

    Vellix_XMod_Panel* xmodPanel = nullptr;

private:
    void selectOnPress (VOReze_Slider& slider);
};
