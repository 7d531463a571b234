#include "editor/Vellix_Reverb_Panel.h"

#include "editor/Vellix_UndoStep.h"
#include "gui/Paths.h"
#include "parameters/ParameterIDs.h"
#include "parameters/StateNodes.h"

namespace ids = ParameterIDs;

Vellix_Reverb_Panel::Vellix_Reverb_Panel (juce::AudioProcessorValueTreeState& tree, juce::ValueTree& processorData,
                                          juce::Component& reference, Vellix_XMod_Panel& xmod)
    : Vellix_Panel_With_Modded_Params (tree, reference, xmod)
    , Vellix_Effect_Panel_Base (this, processorData, Constants::StateNodes::ReverbLock, ids::getReverbParamIDs())
{
    ownLayoutKey = "ReverbPanel";

    Vellix_GUI_Base::initialiseFilmstrip (preDelayKnob, ids::ReverbPreDelay, true);
    Vellix_GUI_Base::initialiseFilmstrip (sizeKnob, ids::ReverbSize, true);
    initialiseFilmstrip (dampingKnob, ids::ReverbDamping, true);
    initialiseFilmstrip (decayKnob, ids::ReverbDecay, true);
    initialiseFilmstrip (mixKnob, ids::ReverbMix, true);

    initialiseSwitch (onOffSwitch, ids::ReverbState, false);

    presetDisplay.setName (Constants::StateNodes::CurrentReverbPreset.toString());
    presetDisplay.stripImage = Paths::Images.getImage ("3D/vellix-displays/reverb-preset.png");
    presetDisplay.numFrames = 5;
    presetDisplay.setRange (0.0, 4.0, 1.0);
    presetDisplay.setValue (0.0, juce::dontSendNotification);
    presetDisplay.dragToChange = false;

    int item = 1;

    for (const auto* text : { "1 (Slapback)", "2 (Small)", "3 (Medium)", "4 (Large)", "5 (Huge)" })
        presetDisplay.menu.addItem (item++, text);

    presetDisplay.onUserChange = [this]
    { writePreset(); };
    addAndMakeVisible (presetDisplay);

    addChildComponent (overlay);
    addAndMakeVisible (lockSwitch.imageSwitch);
}

Vellix_Reverb_Panel::~Vellix_Reverb_Panel()
{
    for (auto* slider : boundSliders)
        slider->setLookAndFeel (nullptr);
}

void Vellix_Reverb_Panel::writePreset()
{
    // Its own undo step, holding the stored choice and the settings the processor takes from
    // it: an undo puts the knobs back as they were, not the preset chosen before.
    inOwnUndoStep (valueTreeState, [this, chosen = presetDisplay.getValue()]
                   {
                       const auto& preset = Constants::StateNodes::CurrentReverbPreset;

                       // A choice equal to the stored one still counts: the knobs may have moved
                       // since (a turn, a patch load), or a new editor's display started at 0. The
                       // processor applies the preset on any notification.
                       if (stateTree->getProperty (preset) == juce::var (chosen))
                           stateTree->sendPropertyChangeMessage (preset);
                       else
                           stateTree->setProperty (preset, chosen, valueTreeState.undoManager); });
}

void Vellix_Reverb_Panel::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    Vellix_Effect_Panel_Base::valueTreePropertyChanged (tree, property);

    // Undo and redo of a choice take the display along. "No preset" (a restored session)
    // leaves it showing the last choice.
    if (property != Constants::StateNodes::CurrentReverbPreset)
        return;

    const auto index = (int) tree.getProperty (property, -1);

    if (index >= presetDisplay.getMinimum() && index <= presetDisplay.getMaximum())
    {
        presetDisplay.setValue (index, juce::dontSendNotification);
        presetDisplay.repaint();
    }
}

void Vellix_Reverb_Panel::resized()
{
    placeFromTable (preDelayKnob.slider, ids::ReverbPreDelay);
    placeFromTable (sizeKnob.slider, ids::ReverbSize);
    placeFromTable (decayKnob.slider, ids::ReverbDecay);
    placeFromTable (dampingKnob.slider, ids::ReverbDamping);
    placeFromTable (mixKnob.slider, ids::ReverbMix);
    placeFromTable (presetDisplay, Constants::StateNodes::CurrentReverbPreset.toString());
    layoutFurniture (ids::ReverbState);
}
