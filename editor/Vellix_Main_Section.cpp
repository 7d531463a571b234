/*
 * Builds the main section from six panels. All of them share the tree, the reference component and
 * the cross-modulation panel. Each is placed at its layout-table entry. With no own key,
 * ownLayoutOrigin is the origin, so table rectangles are shifted up by mainSectionTop.
 */
#include "editor/Vellix_Main_Section.h"

#include "layout/Vellix_LayoutTable.h"
#include "plugin/VellixAudioProcessor.h"

Vellix_Main_Section::Vellix_Main_Section (juce::AudioProcessorValueTreeState& tree, juce::Component& reference,
                                          VellixAudioProcessor& processorToUse, std::shared_ptr<juce::ValueTree> state,
                                          Vellix_XMod_Panel& xmodPanel, VOReze_UPB_AlertManager& alerts)
    : Vellix_GUI_Base (tree, reference)
    , processor (processorToUse)
    , userState (std::move (state))
    , vcoPanel (tree, reference, xmodPanel)
    , lfoPanel (tree, reference, xmodPanel)
    , mixerFilterPanel (tree, reference, xmodPanel)
    , performancePanel (processorToUse, tree, processorToUse.getProcessorState(), alerts, reference, xmodPanel)
    , keyboardSequencerPanel (tree, reference, processorToUse, processorToUse.getProcessorState(), xmodPanel)
    , performPanel (tree, reference, processorToUse.getProcessorState(), xmodPanel)
{
    // Example: a panel whose entry starts at y = mainSectionTop + 40 lands at y = 40 inside this
    // section, wherever the section itself is placed.
    ownLayoutOrigin = { 0, Vellix_LayoutTable::mainSectionTop };

    addAndMakeVisible (vcoPanel);
    addAndMakeVisible (lfoPanel);
    addAndMakeVisible (mixerFilterPanel);
    addAndMakeVisible (performancePanel);
    addAndMakeVisible (keyboardSequencerPanel);
    addAndMakeVisible (performPanel);
}

Vellix_Main_Section::~Vellix_Main_Section() = default;

void Vellix_Main_Section::resized()
{
    // A key missing from the table gives that panel empty bounds, which leaves it invisible.
    placeFromTable (vcoPanel, "VCOPanel");
    placeFromTable (lfoPanel, "LFOPanel");
    placeFromTable (mixerFilterPanel, "MixerFilterPanel");
    placeFromTable (performancePanel, "PerformancePanel");
    placeFromTable (keyboardSequencerPanel, "KeyboardSequencerPanel");
    placeFromTable (performPanel, "PerformPanel");
}
