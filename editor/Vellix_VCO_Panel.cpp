/*
 * Builds the oscillator panel's controls, binds each to its host parameter and positions them from
 * the layout table. The constructor sets images, notches, tempo sync and styles once. resized only
 * places components, and the destructor detaches the look-and-feel objects the constructor
 * assigned.
 */
#include "editor/Vellix_VCO_Panel.h"

#include "gui/Paths.h"
#include "parameters/ParameterIDs.h"
#include "parameters/TimebaseProcessorParameterFloat.h"

namespace ids = ParameterIDs;

// Thirteen evenly spaced notches: 0, 1/12, 2/12 and so on up to 1.
const std::vector<float> Vellix_VCO_Panel::squareLfoNotchList = []
{
    std::vector<float> list;

    for (int k = 0; k <= 12; ++k)
        list.push_back ((float) k / 12.0f);

    return list;
}();

Vellix_VCO_Panel::Vellix_VCO_Panel (juce::AudioProcessorValueTreeState& tree, juce::Component& reference, Vellix_XMod_Panel& xmod)
    : Vellix_Panel_With_Modded_Params (tree, reference, xmod)
    , sineFader (Paths::Images.getImage ("3D/vellix-fader-caps/fader-cap-pink.png"))
    , squareFader (Paths::Images.getImage ("3D/vellix-fader-caps/fader-cap-pink.png"))
    , pwmLfoFader (Paths::Images.getImage ("3D/vellix-fader-caps/fader-cap-pink.png"))
    , pwmEnvFader (Paths::Images.getImage ("3D/vellix-fader-caps/fader-cap-red.png"))
    , ppcRateFader (Paths::Images.getImage ("3D/vellix-fader-caps/fader-cap-white.png"))
    , envFmFader (Paths::Images.getImage ("3D/vellix-fader-caps/fader-cap-red.png"))
    , shFmFader (Paths::Images.getImage ("3D/vellix-fader-caps/fader-cap-yellow.png"))
    , pulseWidthFader (Paths::Images.getImage ("3D/vellix-fader-caps/fader-cap-blue.png"))
    , portamentoFader (Paths::Images.getImage ("3D/vellix-fader-caps/fader-cap-white.png"))
    , transposeWheel (Paths::Images.getImage ("3D/vellix-transpose-wheel.png"), 127)
{
    ownLayoutKey = "VCOPanel";

    // The sine and square faders share one setup and differ only in their parameter.
    for (auto* fader : { &sineFader, &squareFader })
    {
        initialiseSlider (*fader, fader == &sineFader ? ids::SineLfo : ids::SquareLfo, true);
        fader->slider.notches = squareLfoNotchList;
        fader->slider.snapsOnCommandKey = true;
        fader->slider.setScrollWheelEnabled (false);
    }

    initialiseSlider (pwmLfoFader, ids::PwmLfoDepth, true);
    initialiseSlider (pwmEnvFader, ids::PwmEnvDepth, true);

    // The qualified call uses the Vellix_GUI_Base version even where the panel's base class offers
    // its own, as the transpose wheel's call below does too.
    Vellix_GUI_Base::initialiseSlider (ppcRateFader, ids::PPCLfoRate, true);
    setMidTravelValue (ppcRateFader.slider, 2.0);
    // The rate fader takes the tempo period notch list and is tied to the parameter that the sync
    // switch below edits.
    ppcRateFader.slider.setIsTimebaseSlider (true, zandrel::TimebaseProcessorParameterFloat::XLfoPeriodNotchList,
                                             tree.getParameter (ids::PPCSync));

    initialiseSwitch (ppcSyncSwitch, ids::PPCSync, true);
    ppcSyncSwitch.imageSwitch.setLookAndFeel (&syncSwitchLook);

    initialiseSlider (envFmFader, ids::VCOEnvDepth, true);
    initialiseSlider (shFmFader, ids::VCO1FmShDepth, true);
    initialiseSlider (pulseWidthFader, ids::VCO1PulseWidth, true);
    initialiseSlider (portamentoFader, ids::Portamento, true);
    setMidTravelValue (portamentoFader.slider, (double) 0.4f);

    Vellix_GUI_Base::initialiseFilmstrip (transposeWheel, ids::OctaveShift, true);
    // Set after initialiseFilmstrip, so this vertical style is the one in force whatever style
    // that call applied.
    transposeWheel.slider.setSliderStyle (juce::Slider::LinearVertical);

    sourceSwitch.init (this, tree, ids::VCFModSrc);

    // The source switch gets the MIDI CC manager only when there is one.
    if (midiCCManager != nullptr)
        sourceSwitch.setMidiCCManager (*midiCCManager);
}

Vellix_VCO_Panel::~Vellix_VCO_Panel()
{
    // JUCE asserts when a look-and-feel object is deleted while a component still uses it, so each
    // bound slider and both switches are detached first.
    for (auto* slider : boundSliders)
        slider->setLookAndFeel (nullptr);

    sourceSwitch.setLookAndFeel (nullptr);
    ppcSyncSwitch.imageSwitch.setLookAndFeel (nullptr);
}

void Vellix_VCO_Panel::resized()
{
    // Each control takes the bounds stored in the layout table under its parameter's identifier.
    placeFromTable (ppcSyncSwitch.imageSwitch, ids::PPCSync);
    placeFromTable (ppcRateFader.slider, ids::PPCLfoRate);
    placeFromTable (portamentoFader.slider, ids::Portamento);
    placeFromTable (sineFader.slider, ids::SineLfo);
    placeFromTable (squareFader.slider, ids::SquareLfo);
    placeFromTable (shFmFader.slider, ids::VCO1FmShDepth);
    placeFromTable (envFmFader.slider, ids::VCOEnvDepth);
    placeFromTable (pulseWidthFader.slider, ids::VCO1PulseWidth);
    placeFromTable (pwmLfoFader.slider, ids::PwmLfoDepth);
    placeFromTable (pwmEnvFader.slider, ids::PwmEnvDepth);
    placeFromTable (transposeWheel.slider, ids::OctaveShift);
    placeFromTable (sourceSwitch, ids::VCFModSrc);
}
