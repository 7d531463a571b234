#pragma once

#include "patchlibrary/VOReze_UPB_MDL_Manager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** Four macro knobs of the browser's top band, each labelled with the selected patch's macro
    name. The knobs are bound to nothing: they only turn. Message thread only. */
class VOReze_UPB_MacroSection : public juce::Component,
                                public juce::AsyncUpdater,
                                public VOReze_UPB_MDL_Manager::Listener
{
public:
    explicit VOReze_UPB_MacroSection (VOReze_UPB_MDL_Manager* library);
    ~VOReze_UPB_MacroSection() override;

    void setLabels (const juce::ValueTree& entry);
    void nodeSelected (juce::ValueTree& entry) override;
    void handleAsyncUpdate() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The label of macro n (1 to 4) for an entry: its stored text, else "Macro n". */
    static juce::String labelFor (const juce::ValueTree& entry, int n);

    VOReze_UPB_MDL_Manager* metadataLibrary;
    std::array<juce::Slider, 4> knobs;
    std::array<juce::Label, 4> labels;
};
