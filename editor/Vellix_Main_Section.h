#pragma once

#include "editor/Kortan_Keyboard_Sequencer_Panel.h"
#include "editor/Kortan_Perform_Panel.h"
#include "editor/Vellix_Global_Effect_Panel.h"
#include "editor/Vellix_Mixer_Filter_Panel.h"
#include "editor/Vellix_SampleHold_LFO_Panel.h"
#include "editor/Vellix_VCO_Panel.h"
#include "gui/ZD_Alert_LF.h"

#include <memory>

class VellixAudioProcessor;
class VOReze_UPB_AlertManager;

/** The lower part of the instrument view: the synth panels across the top (oscillator,
    LFO, mixer with filter and envelope) and the performance column, the keyboard or
    sequencer and the voice controls below them. It draws nothing; the view's picture shows
    through. Message thread only. */
class Vellix_Main_Section : public Vellix_GUI_Base
{
public:
    Vellix_Main_Section (juce::AudioProcessorValueTreeState& tree, juce::Component& referenceComponent,
                         VellixAudioProcessor& processor, std::shared_ptr<juce::ValueTree> userState,
                         Vellix_XMod_Panel& xmodPanel, VOReze_UPB_AlertManager& alerts);
    ~Vellix_Main_Section() override;

    void paint (juce::Graphics&) override { }
    void resized() override;

    VellixAudioProcessor& processor;
    std::shared_ptr<juce::ValueTree> userState;
    /** The look of alerts raised from this section. */
    ZD_Alert_LF alertLookAndFeel;
    Vellix_VCO_Panel vcoPanel;
    Vellix_SampleHold_LFO_Panel lfoPanel;
    Vellix_Mixer_Filter_Panel mixerFilterPanel;
    Vellix_Global_Effect_Panel performancePanel;
    Kortan_Keyboard_Sequencer_Panel keyboardSequencerPanel;
    Kortan_Perform_Panel performPanel;
};
