/*
 * Base for panels whose controls can be cross-modulated. Both initialise overrides first bind
 * through Vellix_GUI_Base. They then make a drag start on the slider select it in the
 * cross-modulation panel, by the slider's name, and attach the modulation listeners. A control
 * bound by calling the base class directly gets neither.
 */
#include "editor/Vellix_Panel_With_Modded_Params.h"

#include "editor/Vellix_XMod_Panel.h"

Vellix_Panel_With_Modded_Params::Vellix_Panel_With_Modded_Params (juce::AudioProcessorValueTreeState& tree,
                                                                  juce::Component& reference,
                                                                  Vellix_XMod_Panel& panel)
    : Vellix_GUI_Base (tree, reference)
    , xmodPanel (&panel)
{
}

void Vellix_Panel_With_Modded_Params::selectOnPress (VOReze_Slider& slider)
{
    // This replaces any onDragStart the slider already had. The lambda holds the slider by
    // reference, which stays valid because the slider is part of this panel.
    slider.onDragStart = [this, &slider]
    {
        // A wheel turn or an arrow key changes the value only; the target follows presses.
        if (xmodPanel != nullptr && ! slider.isWheelMoving() && ! slider.isKeyMoving())
            xmodPanel->updateAttachments (slider.getName());
    };
}

void Vellix_Panel_With_Modded_Params::initialiseSlider (ZD_ModdedComponentWrapper& wrapper, const juce::String& parameterID,
                                                        bool withValuePopup)
{
    Vellix_GUI_Base::initialiseSlider (wrapper, parameterID, withValuePopup);
    selectOnPress (wrapper.slider);
    // Listeners are attached after binding, using the same value tree state.
    wrapper.setXModParamListeners (valueTreeState);
}

void Vellix_Panel_With_Modded_Params::initialiseFilmstrip (ZD_ModdedKnobWrapper& wrapper, const juce::String& parameterID,
                                                           bool withValuePopup)
{
    Vellix_GUI_Base::initialiseFilmstrip (wrapper, parameterID, withValuePopup);
    selectOnPress (wrapper.slider);
    wrapper.setXModParamListeners (valueTreeState);
}
