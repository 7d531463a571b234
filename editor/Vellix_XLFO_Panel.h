#pragma once

#include "editor/Vellix_XMod_Panel_Base.h"
#include "parameters/AsyncAudioParameterListener.h"

#include <array>

/** The LFO sub-panel of the cross-modulation panel: depth, rate, fade-in and sample-and-hold
    faders, the six wave buttons and the resync switch of the target's LFO. */
class Vellix_XLFO_Panel : public Vellix_XMod_Panel_Base
{
public:
    Vellix_XLFO_Panel (juce::AudioProcessorValueTreeState& tree, juce::Component& referenceComponent,
                       const juce::String* selectedParameterID);
    ~Vellix_XLFO_Panel() override;

    void resized() override;
    void updateAttachments() override;

    /** Whether the resync switch shows this value of the target's resync as on. */
    static bool isResyncOn (float value);

    /** The skew that puts 1 at mid-travel of a range from start to end. */
    static double rateSkewFor (double start, double end);

    ZD_XModComponentWrapper lfoDepthFader, lfoRateFader, lfoFadeInFader, lfoSnHFader;
    ZD_SwitchWrapper resyncSwitch;
    zandrel::AsyncAudioParameterListener shapeListener, resyncListener;
    std::array<std::unique_ptr<WaveformToggleButtonLookAndFeel>, 6> waveformLooks;
    std::array<ZD_GroupSwitchWrapper, 6> waveSwitches;

private:
    void initialiseResyncSwitch();
    void initialiseLfoWaveSwitches();
    void writeSubParameter (zandrel::AsyncAudioParameterListener& follower, float plainValue);
};
