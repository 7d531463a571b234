#pragma once

#include "editor/Vellix_Delay_Amp_Panel.h"
#include "editor/Vellix_Distortion_Panel.h"
#include "editor/Vellix_Reverb_Panel.h"
#include "editor/Vellix_XMod_Panel.h"

class VellixAudioProcessor;
class VOReze_UPB_AlertManager;
class XModClipboard;

/** The upper strip of the instrument view, shown in the extended view: the
    cross-modulation panel and the distortion, delay and reverb panels. It draws nothing.
    Message thread only. */
class Vellix_FX_XMod_Section : public Vellix_GUI_Base
{
public:
    Vellix_FX_XMod_Section (juce::AudioProcessorValueTreeState& tree, juce::Component& referenceComponent,
                            VellixAudioProcessor& processor, XModClipboard& clipboard, VOReze_UPB_AlertManager& alerts);
    ~Vellix_FX_XMod_Section() override;

    void paint (juce::Graphics&) override { }
    void resized() override;

    Vellix_XMod_Panel xmodPanel;
    Vellix_Delay_Amp_Panel delayPanel;
    Vellix_Reverb_Panel reverbPanel;
    Vellix_Distortion_Panel distortionPanel;
};
