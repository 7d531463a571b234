/*
 * Builds the panel for the oscillator mixer, filter, amplifier and envelope. The constructor binds
 * each fader to its parameter, then sets mid-travel curves and decibel display on some of them.
 * resized places every control from the layout table under the same parameter ID it was bound
 * with. The nested AR and ADSR groups share one mid-travel centre for their time faders, and ADSR
 * extends AR's setup, so a single setSkewFactors call on the envelope covers all four of its
 * faders.
 */
#include "editor/Vellix_Mixer_Filter_Panel.h"

#include "gui/Paths.h"
#include "parameters/ParameterIDs.h"

namespace ids = ParameterIDs;

Vellix_Mixer_Filter_Panel::AR::AR()
    : attackFader (Paths::Images.getImage ("3D/vellix-fader-caps/fader-cap-red.png"))
    , releaseFader (Paths::Images.getImage ("3D/vellix-fader-caps/fader-cap-red.png"))
{
}

void Vellix_Mixer_Filter_Panel::AR::setSkewFactors()
{
    // Attack and release both put skewCentre, 0.365 unless changed, at half of their travel.
    Vellix_GUI_Base::setMidTravelValue (attackFader.slider, (double) skewCentre);
    Vellix_GUI_Base::setMidTravelValue (releaseFader.slider, (double) skewCentre);
}

Vellix_Mixer_Filter_Panel::ADSR::ADSR()
    : decayFader (Paths::Images.getImage ("3D/vellix-fader-caps/fader-cap-red.png"))
    , sustainFader (Paths::Images.getImage ("3D/vellix-fader-caps/fader-cap-red.png"))
{
}

void Vellix_Mixer_Filter_Panel::ADSR::setSkewFactors()
{
    // The base runs first so that attack and release get the same centre as decay.
    AR::setSkewFactors();
    Vellix_GUI_Base::setMidTravelValue (decayFader.slider, (double) skewCentre);
    // Sustain gets no mid-travel centre; it shows its value in decibels instead.
    sustainFader.setIsDecibelSlider (true);
}

Vellix_Mixer_Filter_Panel::Vellix_Mixer_Filter_Panel (juce::AudioProcessorValueTreeState& tree, juce::Component& reference,
                                                      Vellix_XMod_Panel& xmod)
    : Vellix_Panel_With_Modded_Params (tree, reference, xmod)
    , cutoffFader (Paths::Images.getImage ("3D/vellix-fader-caps/fader-cap-green-dark.png"))
    , resonanceFader (Paths::Images.getImage ("3D/vellix-fader-caps/fader-cap-green-dark.png"))
    , filterLfoFader (Paths::Images.getImage ("3D/vellix-fader-caps/fader-cap-pink.png"))
    , filterEnvFader (Paths::Images.getImage ("3D/vellix-fader-caps/fader-cap-red.png"))
    , filterModFader (Paths::Images.getImage ("3D/vellix-fader-caps/fader-cap-yellow.png"))
    , ampModFader (Paths::Images.getImage ("3D/vellix-fader-caps/fader-cap-red.png"))
    , ampGainFader (Paths::Images.getImage ("3D/vellix-fader-caps/fader-cap-white.png"))
    , noiseFader (Paths::Images.getImage ("3D/vellix-fader-caps/fader-cap-white.png"))
    , sawFader (Paths::Images.getImage ("3D/vellix-fader-caps/fader-cap-green.png"))
    , pulseFader (Paths::Images.getImage ("3D/vellix-fader-caps/fader-cap-blue.png"))
    , subFader (Paths::Images.getImage ("3D/vellix-fader-caps/fader-cap-orange.png"))
    , filterVelocityFader (Paths::Images.getImage ("3D/vellix-fader-caps/fader-cap-purple.png"))
    , ampVelocityFader (Paths::Images.getImage ("3D/vellix-fader-caps/fader-cap-purple.png"))
{
    ownLayoutKey = "MixerFilterPanel";

    initialiseSlider (subFader, ids::SubOscAmp, true);
    initialiseSlider (noiseFader, ids::NoiseAmp, true);
    initialiseSlider (sawFader, ids::SawAmp, true);
    initialiseSlider (pulseFader, ids::PulseAmp, true);
    initialiseSlider (cutoffFader, ids::VCFFreq, true);
    // The cutoff fader puts a value of 500 at half travel rather than the midpoint of its range.
    setMidTravelValue (cutoffFader.slider, 500.0);

    initialiseSlider (resonanceFader, ids::VCFResonance, true);
    initialiseSlider (filterLfoFader, ids::VCFLfoModDepth, true);
    initialiseSlider (filterEnvFader, ids::VCFEnvModDepth, true);
    initialiseSlider (filterModFader, ids::VCFModDepth, true);
    initialiseSlider (ampModFader, ids::VCAModAmount, true);
    initialiseSlider (ampGainFader, ids::VCAGain, true);

    // These four show their values in decibels; sustain gets the same setting through
    // envelope.setSkewFactors.
    for (auto* fader : { &ampModFader, &sawFader, &pulseFader, &subFader })
        fader->setIsDecibelSlider (true);

    // These two calls name the base class, so they skip this panel's override: a press on a
    // velocity fader does not select it in the cross-modulation panel, and no modulation listeners
    // are attached.
    Vellix_GUI_Base::initialiseSlider (ampVelocityFader, ids::VCAVelo, true);
    Vellix_GUI_Base::initialiseSlider (filterVelocityFader, ids::VCFVelo, true);

    initialiseSlider (envelope.attackFader, ids::ADSRAttack, true);
    initialiseSlider (envelope.decayFader, ids::ADSRDecay, true);
    initialiseSlider (envelope.sustainFader, ids::ADSRSustain, true);
    initialiseSlider (envelope.releaseFader, ids::ADSRRelease, true);
    // This runs after the four envelope faders are bound, and it reaches all of them through the
    // ADSR override.
    envelope.setSkewFactors();

    // The switch has three positions, as declared in the header, and is bound to the repeat
    // parameter.
    repeatSwitch.init (this, tree, ids::ADSRRepeat);

    // Without a MIDI CC manager the switch is left with no CC mapping.
    if (midiCCManager != nullptr)
        repeatSwitch.setMidiCCManager (*midiCCManager);
}

Vellix_Mixer_Filter_Panel::~Vellix_Mixer_Filter_Panel()
{
    // Each slider recorded in boundSliders drops its look-and-feel before the panel's members are
    // destroyed.
    for (auto* slider : boundSliders)
        slider->setLookAndFeel (nullptr);
}

void Vellix_Mixer_Filter_Panel::resized()
{
    // Each fader is paired with the ID it was bound under, so layout and binding use the same key.
    // A new fader needs an entry here as well as a binding in the constructor. The repeat switch
    // is placed on its own below.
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

    // The table entry is looked up for the wrapper's inner slider, not for the wrapper itself.
    for (const auto& [fader, id] : faders)
        placeFromTable (fader->slider, *id);

    placeFromTable (repeatSwitch, ids::ADSRRepeat);
}
