#pragma once

#include "editor/Kortan_HorizontalSwitch.h"
#include "editor/Vellix_PPC_Slider.h"
#include "editor/Vellix_Panel_With_Modded_Params.h"
#include "gui/ImageButton.h"
#include "gui/TranslucentOverlay.h"
#include "parameters/AsyncAudioParameterListener.h"
#include "parameters/Value.h"

class VellixAudioProcessor;
class VOReze_UPB_AlertManager;

/** The performance column: pitch-bend and vibrato pads, their position bars, keyboard hold,
    bend range with its lock, vintage, the keyboard/sequencer view switch and the lamp that
    is lit while the sequencer or arpeggiator runs.

    The pads and the hold switch only write the processor's shared values; the processor
    hands them to the voices and the sequencer at the start of its next block, so nothing
    here touches audio-thread state. Message thread only. */
class Vellix_Global_Effect_Panel : public Vellix_Panel_With_Modded_Params,
                                   public juce::ValueTree::Listener,
                                   public zandrel::Value<int>::Listener,
                                   public juce::Button::Listener,
                                   public ZD_CustomComponent::Listener
{
public:
    Vellix_Global_Effect_Panel (VellixAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree,
                                juce::ValueTree& processorData, VOReze_UPB_AlertManager& alerts,
                                juce::Component& referenceComponent, Vellix_XMod_Panel& xmodPanel);
    ~Vellix_Global_Effect_Panel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueChanged (zandrel::Value<int>* value) override;
    void componentValueChanged (ZD_CustomComponent* pad) override;
    void buttonClicked (juce::Button*) override;

    /** The pitch-wheel position of a bend pad's value -1..1: the MIDI centre 8192 at rest. */
    static int bendPositionFor (float padValue) noexcept;
    /** The bend bar's share -1..1 of a pitch-wheel position; exactly 0 at 8192. */
    static float bendBarFraction (int position) noexcept;

    struct PPC_Slider : public Vellix_PPC_Slider
    {
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> binding;
    };

    VellixAudioProcessor& processor;
    juce::ValueTree* processorData = nullptr;
    PPC_Slider bendFlatPad, lfoDepthPad, bendSharpPad;
    ZD_ModdedKnobWrapper bendRangeKnob;
    TranslucentOverlay bendRangeLockOverlay;
    Kortan_HorizontalSwitch sequencerViewSwitch;
    zandrel::gui::ImageButton seqArpLamp;
    zandrel::AsyncAudioParameterListener seqArpFollower;
    ZD_SwitchWrapper bendRangeLockSwitch;
    FXLockSwitchLookAndFeel lockLook;
    ZD_SwitchWrapper holdSwitch;
    ZD_ModdedKnobWrapper vintageKnob;
    juce::ValueTree mappingTree;

private:
    void writeBendRangeLock();
};
