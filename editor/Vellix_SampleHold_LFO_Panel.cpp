/*
 * LFO panel. It binds a rate fader and two switches: retrigger and sync. The rate fader is made a
 * timebase slider tied to the sync parameter. Both switches get look-and-feels owned by the panel,
 * and the destructor detaches them. resized places each control under the ID it was bound with.
 */
#include "editor/Vellix_SampleHold_LFO_Panel.h"

#include "gui/Paths.h"
#include "parameters/ParameterIDs.h"
#include "parameters/TimebaseProcessorParameterFloat.h"

namespace ids = ParameterIDs;

Vellix_SampleHold_LFO_Panel::Vellix_SampleHold_LFO_Panel (juce::AudioProcessorValueTreeState& tree, juce::Component& reference,
                                                          Vellix_XMod_Panel& xmod)
    : Vellix_Panel_With_Modded_Params (tree, reference, xmod)
    , rateFader (Paths::Images.getImage ("3D/vellix-fader-caps/fader-cap-pink.png"))
{
    ownLayoutKey = "LFOPanel";

    initialiseSlider (rateFader, ids::LFOFreq, true);
    // The fader receives the LFO notch list and the sync parameter; getParameter returns null if
    // the tree has no such ID.
    rateFader.slider.setIsTimebaseSlider (true, zandrel::TimebaseProcessorParameterFloat::LfoFreqNotchList,
                                          tree.getParameter (ids::LFOSync));

    initialiseSwitch (retriggerSwitch, ids::LFORetrigger, true);
    // The switch uses a look-and-feel that is a member of this panel, so the destructor must clear
    // it before that member goes away.
    retriggerSwitch.imageSwitch.setLookAndFeel (&retriggerSwitchLook);

    initialiseSwitch (syncSwitch, ids::LFOSync, true);
    syncSwitch.imageSwitch.setLookAndFeel (&syncSwitchLook);
}

Vellix_SampleHold_LFO_Panel::~Vellix_SampleHold_LFO_Panel()
{
    retriggerSwitch.imageSwitch.setLookAndFeel (nullptr);
    syncSwitch.imageSwitch.setLookAndFeel (nullptr);
    // The rate fader is also cleared here, since it was bound through the cross-modulation
    // override rather than recorded for another cleanup.
    rateFader.slider.setLookAndFeel (nullptr);
}

void Vellix_SampleHold_LFO_Panel::resized()
{
    placeFromTable (rateFader.slider, ids::LFOFreq);
    placeFromTable (retriggerSwitch.imageSwitch, ids::LFORetrigger);
    placeFromTable (syncSwitch.imageSwitch, ids::LFOSync);
}
