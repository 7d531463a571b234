/*
 * Builds the upper strip. The cross-modulation panel is constructed first because each effect
 * panel takes it in its constructor. The three effect panels then share the processor's state
 * tree. Each panel is placed from the layout table by its name.
 */
#include "editor/Vellix_FX_XMod_Section.h"

#include "plugin/VellixAudioProcessor.h"

Vellix_FX_XMod_Section::Vellix_FX_XMod_Section (juce::AudioProcessorValueTreeState& tree, juce::Component& reference,
                                                VellixAudioProcessor& processor, XModClipboard& clipboard,
                                                VOReze_UPB_AlertManager& alerts)
    : Vellix_GUI_Base (tree, reference)
    , xmodPanel (tree, processor, reference, clipboard, alerts)
    , delayPanel (tree, processor.getProcessorState(), reference, xmodPanel)
    , reverbPanel (tree, processor.getProcessorState(), reference, xmodPanel)
    , distortionPanel (tree, processor.getProcessorState(), reference, xmodPanel)
{
    addAndMakeVisible (delayPanel);
    addAndMakeVisible (reverbPanel);
    addAndMakeVisible (distortionPanel);
    // The cross-modulation panel is added last, so it sits above the effect panels wherever they
    // overlap.
    addAndMakeVisible (xmodPanel);
}

Vellix_FX_XMod_Section::~Vellix_FX_XMod_Section() = default;

void Vellix_FX_XMod_Section::resized()
{
    // The keys match the layout keys the panels set for themselves.
    placeFromTable (xmodPanel, "XModPanel");
    placeFromTable (distortionPanel, "DistortionPanel");
    placeFromTable (delayPanel, "DelayPanel");
    placeFromTable (reverbPanel, "ReverbPanel");
}
