/*
 * Builds the distortion panel: two modulated knobs bound to gain and tone, then the shared on/off
 * switch, lock switch and lock overlay. All of them are placed from the layout table under the key
 * DistortionPanel.
 */
#include "editor/Vellix_Distortion_Panel.h"

#include "parameters/ParameterIDs.h"
#include "parameters/StateNodes.h"

namespace ids = ParameterIDs;

Vellix_Distortion_Panel::Vellix_Distortion_Panel (juce::AudioProcessorValueTreeState& tree, juce::ValueTree& processorData,
                                                  juce::Component& reference, Vellix_XMod_Panel& xmod)
    : Vellix_Panel_With_Modded_Params (tree, reference, xmod)
    , Vellix_Effect_Panel_Base (this, processorData, Constants::StateNodes::DistortionLock, ids::getDistortionParamIDs())
{
    ownLayoutKey = "DistortionPanel";

    initialiseFilmstrip (driveKnob, ids::DistortionGain, true);
    // Puts the value 0.2 at the drive knob's middle travel, so values up to 0.2 take half the
    // rotation.
    setMidTravelValue (driveKnob.slider, 0.2);
    initialiseFilmstrip (toneKnob, ids::DistortionTone, true);
    // Added after the knobs, so the overlay sits above them.
    addFurniture (ids::DistortionState);
}

Vellix_Distortion_Panel::~Vellix_Distortion_Panel()
{
    // Each bound slider drops its look before the panel's members and bases are destroyed.
    for (auto* slider : boundSliders)
        slider->setLookAndFeel (nullptr);
}

void Vellix_Distortion_Panel::resized()
{
    placeFromTable (driveKnob.slider, ids::DistortionGain);
    placeFromTable (toneKnob.slider, ids::DistortionTone);
    layoutFurniture (ids::DistortionState);
}
