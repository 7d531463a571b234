/*
 * Builds the envelope sub-panel: an info display, two filmstrip knobs and five faders, each bound
 * to one sub-parameter of the current cross-modulation target. The constructor initialises the
 * controls, calls updateAttachments to bind them to the target, and then raises the display above
 * them. resized places everything from the layout table and then fits the fader travels.
 */
#include "editor/Vellix_XADSR_Panel.h"

#include "gui/Paths.h"
#include "parameters/ParameterIDs.h"
#include "parameters/TimebaseProcessorParameterFloat.h"

namespace
{
const juce::String faderCap { "3D/vellix-fader-caps/fader-cap-white.png" };
const juce::String knobStrip { "3D/vellix-small-knob.png" };
} // namespace

Vellix_XADSR_Panel::Vellix_XADSR_Panel (juce::AudioProcessorValueTreeState& tree, juce::Component& reference,
                                        const juce::String* selected)
    : Vellix_XMod_Panel_Base (tree, reference, selected)
    , envAmpKnob (Paths::Images.getImage (knobStrip), 127)
    , envVeloKnob (Paths::Images.getImage (knobStrip), 127)
    , envAttackFader (Paths::Images.getImage (faderCap))
    , envDecayFader (Paths::Images.getImage (faderCap))
    , envSusLvlFader (Paths::Images.getImage (faderCap))
    , envSusTimeFader (Paths::Images.getImage (faderCap))
    , envReleaseFader (Paths::Images.getImage (faderCap))
{
    ownLayoutKey = "XAdsrPanel";

    display = std::make_unique<Vellix_XMod_Parameter_Display> (tree, Vellix_XMod_Parameter_Display::XADSR);
    addAndMakeVisible (*display);

    const auto base = target();

    // Both knobs read the same 127-frame strip image, turned by vertical dragging.
    for (auto [knob, suffix] : { std::pair { &envAmpKnob, ParameterIDs::EnvAmp }, std::pair { &envVeloKnob, ParameterIDs::EnvVelocity } })
    {
        initialiseXModSlider (*knob, base, suffix);
        knob->slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob->slider.setLookAndFeel (&filmstripLook);
    }

    initialiseXModSlider (envAttackFader, base, ParameterIDs::EnvAttack);
    initialiseXModSlider (envDecayFader, base, ParameterIDs::EnvDecay);
    initialiseXModSlider (envSusLvlFader, base, ParameterIDs::EnvSustainLevel);
    initialiseXModSlider (envSusTimeFader, base, ParameterIDs::EnvSustainTime);
    initialiseXModSlider (envReleaseFader, base, ParameterIDs::EnvRelease);

    auto* sync = tree.getParameter (ParameterIDs::XModSync);

    // Only the four time faders follow the shared XModSync switch; the sustain level fader is left
    // out of this list.
    for (auto* fader : { &envAttackFader, &envDecayFader, &envSusTimeFader, &envReleaseFader })
        fader->slider.setIsTimebaseSlider (true, zandrel::TimebaseProcessorParameterFloat::XAdsrEnvNotchList, sync);

    updateAttachments();
    // Raised without taking focus, so the display sits above the controls added after it.
    display->toFront (false);
}

Vellix_XADSR_Panel::~Vellix_XADSR_Panel()
{
    releaseControls();
}

void Vellix_XADSR_Panel::resized()
{
    placeFromTable (*display, "XAdsrDisplay");
    placeFromTable (envAmpKnob.slider, "XAdsrAmount");
    placeFromTable (envVeloKnob.slider, "XAdsrVelocity");
    placeFromTable (envAttackFader.slider, "XAdsrAttack");
    placeFromTable (envDecayFader.slider, "XAdsrDecay");
    placeFromTable (envSusLvlFader.slider, "XAdsrSustainLevel");
    placeFromTable (envSusTimeFader.slider, "XAdsrSustainTime");
    placeFromTable (envReleaseFader.slider, "XAdsrRelease");
    // Comes last, once every fader has its bounds.
    fitFaderTravelsToPanel();
}
