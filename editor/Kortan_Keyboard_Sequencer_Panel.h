#pragma once

#include "editor/Kortan_Sequencer_Panel.h"
#include "editor/Vellix_Keyboard_Panel.h"

class VellixAudioProcessor;

/** The lower middle of the instrument view: the on-screen keyboard or the step sequencer,
    never both, as "isSequencerVisible" says. The keyboard is only hidden: the computer's keys
    that played it go on playing it while the sequencer shows. Message thread only. */
class Kortan_Keyboard_Sequencer_Panel : public Vellix_Panel_With_Modded_Params,
                                        public juce::ValueTree::Listener
{
public:
    Kortan_Keyboard_Sequencer_Panel (juce::AudioProcessorValueTreeState& tree, juce::Component& referenceComponent,
                                     VellixAudioProcessor& processor, juce::ValueTree& processorData,
                                     Vellix_XMod_Panel& xmodPanel);
    ~Kortan_Keyboard_Sequencer_Panel() override;

    void paint (juce::Graphics&) override { }
    void resized() override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    juce::ValueTree* processorState = nullptr;
    Vellix_Keyboard_Panel keyboardPanel;
    Kortan_Sequencer_Panel sequencerPanel;

    /** The computer's keys play on through it while the sequencer shows. */
    VOReze_Image_Keyboard::KeysWhileHidden keysWhileHidden { *keyboardPanel.keyboard };
};
