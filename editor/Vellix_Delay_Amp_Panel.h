#pragma once

#include "editor/Vellix_Effect_Panel_Base.h"
#include "editor/Vellix_Panel_With_Modded_Params.h"
#include "parameters/AsyncAudioParameterListener.h"
#include "parameters/PatchChangeListener.h"

/** The stereo delay: two times, feedback and amount, tempo sync, cross-feedback and the
    time link, which while on makes either time knob set both times. */
class Vellix_Delay_Amp_Panel : public Vellix_Panel_With_Modded_Params,
                               public Vellix_Effect_Panel_Base,
                               public PatchChangeListener
{
public:
    Vellix_Delay_Amp_Panel (juce::AudioProcessorValueTreeState& tree, juce::ValueTree& processorData,
                            juce::Component& referenceComponent, Vellix_XMod_Panel& xmodPanel);
    ~Vellix_Delay_Amp_Panel() override;

    void resized() override;

    /** An icon look: the lower half of its picture while on, the upper half while off. */
    class IconLook : public Vellix_RockerSwitchLookAndFeel
    {
    public:
        explicit IconLook (juce::String key);
        void updateImages() override;

    private:
        juce::String imageKey;
    };

    class DelayCrossoverButtonLookAndFeel : public IconLook
    {
    public:
        DelayCrossoverButtonLookAndFeel();
    };

    class DelayTimeLinkButtonLookAndFeel : public IconLook
    {
    public:
        DelayTimeLinkButtonLookAndFeel();
    };

    ZD_ModdedKnobWrapper amountKnob;
    ZD_ModdedKnobWrapper feedbackKnob;
    ZD_ModdedKnobWrapper leftTimeKnob;
    ZD_ModdedKnobWrapper rightTimeKnob;
    /** "DelayTimeL" on the right knob and "DelayTimeR" on the left knob, present while the link is on. */
    std::unique_ptr<zandrel::gui::SliderAttachment> leftTimeLink;
    std::unique_ptr<zandrel::gui::SliderAttachment> rightTimeLink;
    zandrel::AsyncAudioParameterListener timeLinkFollower;
    ZD_SwitchWrapper syncSwitch;
    ZD_SwitchWrapper crossFeedbackSwitch;
    ZD_SwitchWrapper timeLinkSwitch;
    DelayCrossoverButtonLookAndFeel crossFeedbackLook;
    DelayTimeLinkButtonLookAndFeel timeLinkLook;

private:
    void setTimeLink (bool linked);

    /** The patch manager this panel listens to while it exists. */
    VOReze_UniversalPatchManager* patchManager = nullptr;
};
