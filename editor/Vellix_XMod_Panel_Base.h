#pragma once

#include "editor/Vellix_GUI_Base.h"
#include "editor/Vellix_XMod_Parameter_Display.h"

#include <memory>
#include <vector>

/** What the LFO and envelope sub-panels of the cross-modulation panel share: every control
    stands for one sub-parameter suffix and is rebound to the current target's sub-parameter
    whenever the target changes; a display names the target and shows what changed. */
class Vellix_XMod_Panel_Base : public Vellix_GUI_Base
{
public:
    Vellix_XMod_Panel_Base (juce::AudioProcessorValueTreeState& tree, juce::Component& referenceComponent,
                            const juce::String* selectedParameterID);
    ~Vellix_XMod_Panel_Base() override;

    void mouseEnter (const juce::MouseEvent&) override;

    void initialiseXModSlider (ZD_XModComponentWrapper& wrapper, const juce::String& parameterID, juce::String suffix);

    /** Rebinds everything to the current target. */
    virtual void updateAttachments();

    /** Ends each fader's travel where the panel holding this sub-panel stops showing it (the
        sub-panels' faders reach below it). Called after the faders are placed. */
    void fitFaderTravelsToPanel();
    void parentSizeChanged() override { fitFaderTravelsToPanel(); }

    std::vector<ZD_XModComponentWrapper*> xmodWrappers;
    const juce::String* selectedParameterID = nullptr;
    std::unique_ptr<Vellix_XMod_Parameter_Display> display;

protected:
    /** Called first by a sub-panel's destructor: detaches the display and looks from the controls. */
    void releaseControls();

    /** The target's identifier, empty when there is none. */
    juce::String target() const { return selectedParameterID != nullptr ? *selectedParameterID : juce::String(); }
};

/** A wave button of the LFO sub-panel: a grey on/off switch that knows its shape. */
class ZD_GroupSwitchWrapper : public ZD_OnOffSwitchWrapper
{
public:
    int index = 0;
};
