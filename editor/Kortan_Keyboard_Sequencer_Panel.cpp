/*
 * Shows either the keyboard panel or the sequencer panel in one area, switching them when the
 * SequencerVisible property changes in the processor's state tree. The keyboard starts shown and
 * the sequencer hidden, while keysWhileHidden stays visible throughout.
 */
#include "editor/Kortan_Keyboard_Sequencer_Panel.h"

#include "parameters/StateNodes.h"
#include "plugin/VellixAudioProcessor.h"

namespace SN = Constants::StateNodes;

Kortan_Keyboard_Sequencer_Panel::Kortan_Keyboard_Sequencer_Panel (juce::AudioProcessorValueTreeState& tree,
                                                                  juce::Component& reference, VellixAudioProcessor& processor,
                                                                  juce::ValueTree& processorData, Vellix_XMod_Panel& xmod)
    : Vellix_Panel_With_Modded_Params (tree, reference, xmod)
    , processorState (&processorData)
    , keyboardPanel (tree, reference, xmod, processor.getKeyboardState())
    , sequencerPanel (processor, tree, processorData, reference, xmod)
{
    ownLayoutKey = "KeyboardSequencerPanel";
    // The listener is added here and removed in the destructor, so the processor data must outlive
    // this panel.
    processorState->addListener (this);
    addAndMakeVisible (keyboardPanel);
    addChildComponent (sequencerPanel);
    addAndMakeVisible (keysWhileHidden);
}

Kortan_Keyboard_Sequencer_Panel::~Kortan_Keyboard_Sequencer_Panel()
{
    processorState->removeListener (this);
}

void Kortan_Keyboard_Sequencer_Panel::resized()
{
    placeFromTable (keyboardPanel, "Keyboard");
    placeFromTable (sequencerPanel, "SequencerPanel");
}

void Kortan_Keyboard_Sequencer_Panel::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Every other property change, on this tree or any tree below it, is ignored.
    if (property != SN::SequencerVisible)
        return;

    // The property is read as a bool, so a missing property counts as hidden.
    const bool sequencerShown = tree[property];

    // The keys the keyboard holds move before it hides, so that the framework hands them to no
    // control and no note they hold ends; they come back once it shows.
    if (sequencerShown)
        keysWhileHidden.takeKeys();

    keyboardPanel.setVisible (! sequencerShown);

    if (! sequencerShown)
        keysWhileHidden.handKeysBack();

    sequencerPanel.setVisible (sequencerShown);
}
