#pragma once

#include "editor/Kortan_VerticalSwitch.h"
#include "editor/Vellix_Panel_With_Modded_Params.h"

/** The mixer, filter, amplifier and envelope panel: seventeen faders and the envelope's
    three-way repeat switch. */
class Vellix_Mixer_Filter_Panel : public Vellix_Panel_With_Modded_Params
{
public:
    Vellix_Mixer_Filter_Panel (juce::AudioProcessorValueTreeState& tree, juce::Component& referenceComponent,
                               Vellix_XMod_Panel& xmodPanel);
    ~Vellix_Mixer_Filter_Panel() override;

    void resized() override;

    /** Attack and release faders, whose times put skewCentre at mid travel. */
    class AR
    {
    public:
        AR();
        virtual ~AR() = default;
        virtual void setSkewFactors();

        ZD_ModdedComponentWrapper attackFader;
        ZD_ModdedComponentWrapper releaseFader;
        float skewCentre = 0.365f;
    };

    /** Adds decay, with the same centre, and the sustain level as a decibel fader. */
    class ADSR : public AR
    {
    public:
        ADSR();
        void setSkewFactors() override;

        ZD_ModdedComponentWrapper decayFader;
        ZD_ModdedComponentWrapper sustainFader;
    };

    ZD_ModdedComponentWrapper cutoffFader;
    ZD_ModdedComponentWrapper resonanceFader;
    ZD_ModdedComponentWrapper filterLfoFader;
    ZD_ModdedComponentWrapper filterEnvFader;
    ZD_ModdedComponentWrapper filterModFader;
    ZD_ModdedComponentWrapper ampModFader;
    ZD_ModdedComponentWrapper ampGainFader;
    ZD_ModdedComponentWrapper noiseFader;
    ZD_ModdedComponentWrapper sawFader;
    ZD_ModdedComponentWrapper pulseFader;
    ZD_ModdedComponentWrapper subFader;
    ZD_ModdedComponentWrapper filterVelocityFader;
    ZD_ModdedComponentWrapper ampVelocityFader;
    ADSR envelope;
    Kortan_VerticalSwitch repeatSwitch { 3 };
};
