#include "editor/Vellix_Mixer_Filter_Panel.h"

#include "gui/Paths.h"
#include "parameters/ParameterIDs.h"

namespace ids = ParameterIDs;

namespace
{
juce::Image cap (const char* colour)
{
    return Paths::Images.getImage (juce::String ("3D/vellix-fader-caps/fader-cap-") + colour + ".png");
}
} // namespace

Vellix_Mixer_Filter_Panel::AR::AR()
    : attackFader (cap ("red"))
    , releaseFader (cap ("red"))
{
}

void Vellix_Mixer_Filter_Panel::AR::setSkewFactors()
{
    attackFader.slider.setSkewFactorFromMidPoint ((double) skewCentre);
    releaseFader.slider.setSkewFactorFromMidPoint ((double) skewCentre);
}

Vellix_Mixer_Filter_Panel::ADSR::ADSR()
    : decayFader (cap ("red"))
    , sustainFader (cap ("red"))
{
}

void Vellix_Mixer_Filter_Panel::ADSR::setSkewFactors()
{
    AR::setSkewFactors();
    decayFader.slider.setSkewFactorFromMidPoint ((double) skewCentre);
    sustainFader.setIsDecibelSlider (true);
}

Vellix_Mixer_Filter_Panel::Vellix_Mixer_Filter_Panel (juce::AudioProcessorValueTreeState& tree, juce::Component& reference,
                                                      Vellix_XMod_Panel& xmod)
    : Vellix_Panel_With_Modded_Params (tree, reference, xmod)
    , cutoffFader (cap ("green-dark"))
    , resonanceFader (cap ("green-dark"))
    , filterLfoFader (cap ("pink"))
    , filterEnvFader (cap ("red"))
    , filterModFader (cap ("yellow"))
    , ampModFader (cap ("red"))
    , ampGainFader (cap ("white"))
    , noiseFader (cap ("white"))
    , sawFader (cap ("green"))
    , pulseFader (cap ("blue"))
    , subFader (cap ("orange"))
    , filterVelocityFader (cap ("purple"))
    , ampVelocityFader (cap ("purple"))
{
    ownLayoutKey = "MixerFilterPanel";

    initialiseSlider (subFader, ids::SubOscAmp, true);
    initialiseSlider (noiseFader, ids::NoiseAmp, true);
    initialiseSlider (sawFader, ids::SawAmp, true);
    initialiseSlider (pulseFader, ids::PulseAmp, true);
    initialiseSlider (cutoffFader, ids::VCFFreq, true);
    cutoffFader.slider.setSkewFactorFromMidPoint (500.0);

    initialiseSlider (resonanceFader, ids::VCFResonance, true);
    initialiseSlider (filterLfoFader, ids::VCFLfoModDepth, true);
    initialiseSlider (filterEnvFader, ids::VCFEnvModDepth, true);
    initialiseSlider (filterModFader, ids::VCFModDepth, true);
    initialiseSlider (ampModFader, ids::VCAModAmount, true);
    initialiseSlider (ampGainFader, ids::VCAGain, true);

    for (auto* fader : { &ampModFader, &sawFader, &pulseFader, &subFader })
        fader->setIsDecibelSlider (true);

    Vellix_GUI_Base::initialiseSlider (ampVelocityFader, ids::VCAVelo, true);
    Vellix_GUI_Base::initialiseSlider (filterVelocityFader, ids::VCFVelo, true);

    initialiseSlider (envelope.attackFader, ids::ADSRAttack, true);
    initialiseSlider (envelope.decayFader, ids::ADSRDecay, true);
    initialiseSlider (envelope.sustainFader, ids::ADSRSustain, true);
    initialiseSlider (envelope.releaseFader, ids::ADSRRelease, true);
    envelope.setSkewFactors();

    repeatSwitch.init (this, tree, ids::ADSRRepeat);

    if (midiCCManager != nullptr)
        repeatSwitch.setMidiCCManager (*midiCCManager);
}

Vellix_Mixer_Filter_Panel::~Vellix_Mixer_Filter_Panel()
{
    for (auto* slider : boundSliders)
        slider->setLookAndFeel (nullptr);
}

void Vellix_Mixer_Filter_Panel::resized()
{
    const std::pair<ZD_ModdedComponentWrapper*, const juce::String*> faders[] = {
        { &noiseFader, &ids::NoiseAmp },
        { &sawFader, &ids::SawAmp },
        { &pulseFader, &ids::PulseAmp },
        { &subFader, &ids::SubOscAmp },
        { &cutoffFader, &ids::VCFFreq },
        { &resonanceFader, &ids::VCFResonance },
        { &filterModFader, &ids::VCFModDepth },
        { &filterLfoFader, &ids::VCFLfoModDepth },
        { &filterEnvFader, &ids::VCFEnvModDepth },
        { &filterVelocityFader, &ids::VCFVelo },
        { &ampGainFader, &ids::VCAGain },
        { &ampModFader, &ids::VCAModAmount },
        { &ampVelocityFader, &ids::VCAVelo },
        { &envelope.attackFader, &ids::ADSRAttack },
        { &envelope.decayFader, &ids::ADSRDecay },
        { &envelope.sustainFader, &ids::ADSRSustain },
        { &envelope.releaseFader, &ids::ADSRRelease },
    };

    for (const auto& [fader, id] : faders)
        placeFromTable (fader->slider, *id);

    placeFromTable (repeatSwitch, ids::ADSRRepeat);
}
