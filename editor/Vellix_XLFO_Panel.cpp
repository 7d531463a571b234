/*
 * Builds the LFO sub-panel of the cross-modulation target. It has four faders bound through the
 * base class, plus a resync switch and six wave buttons that this file binds itself through two
 * asynchronous parameter listeners. A click writes the target's sub-parameter as one undo step.
 * The listener's callback then shows the stored value without sending a click back.
 * updateAttachments re-points both listeners and recomputes the rate skew whenever the target
 * changes.
 */
#include "editor/Vellix_XLFO_Panel.h"

#include "editor/Vellix_UndoStep.h"
#include "gui/Paths.h"
#include "parameters/ParameterIDs.h"
#include "parameters/TimebaseProcessorParameterFloat.h"

#include <cmath>

namespace
{
// Wave types of the six buttons, in button order: the engine's oscillator types of shapes 0..5.
constexpr std::array<int, 6> waveTypes { 0, 1, 3, 5, 2, 7 };
const juce::String faderCap { "3D/vellix-fader-caps/fader-cap-white.png" };
} // namespace

Vellix_XLFO_Panel::Vellix_XLFO_Panel (juce::AudioProcessorValueTreeState& tree, juce::Component& reference,
                                      const juce::String* selected)
    : Vellix_XMod_Panel_Base (tree, reference, selected)
    , lfoDepthFader (Paths::Images.getImage (faderCap))
    , lfoRateFader (Paths::Images.getImage (faderCap))
    , lfoFadeInFader (Paths::Images.getImage (faderCap))
    , lfoSnHFader (Paths::Images.getImage (faderCap))
{
    ownLayoutKey = "XLfoPanel";

    // Each wave button gets its own look, built from the wave type at its index.
    for (size_t i = 0; i < waveformLooks.size(); ++i)
        waveformLooks[i] = std::make_unique<WaveformToggleButtonLookAndFeel> (waveTypes[i]);

    display = std::make_unique<Vellix_XMod_Parameter_Display> (tree, Vellix_XMod_Parameter_Display::XLFO);
    addAndMakeVisible (*display);

    const auto base = target();
    auto* sync = tree.getParameter (ParameterIDs::XModSync);

    initialiseXModSlider (lfoDepthFader, base, ParameterIDs::LfoDepth);
    initialiseXModSlider (lfoRateFader, base, ParameterIDs::LfoRate);
    // Rate and fade-in both follow the shared XModSync switch, each with its own notch list.
    lfoRateFader.slider.setIsTimebaseSlider (true, zandrel::TimebaseProcessorParameterFloat::XLfoPeriodNotchList, sync);
    initialiseXModSlider (lfoFadeInFader, base, ParameterIDs::LfoFadeIn);
    lfoFadeInFader.slider.setIsTimebaseSlider (true, zandrel::TimebaseProcessorParameterFloat::XLfoDelayNotchList, sync);
    initialiseXModSlider (lfoSnHFader, base, ParameterIDs::LfoSampleHold);

    initialiseResyncSwitch();
    initialiseLfoWaveSwitches();
    updateAttachments();
    display->toFront (false);
}

Vellix_XLFO_Panel::~Vellix_XLFO_Panel()
{
    for (auto& s : waveSwitches)
        s.imageSwitch.setLookAndFeel (nullptr);

    resyncSwitch.imageSwitch.setLookAndFeel (nullptr);

    releaseControls();
}

void Vellix_XLFO_Panel::writeSubParameter (zandrel::AsyncAudioParameterListener& follower, float plainValue)
{
    auto* parameter = follower.getAttachedParameter();

    if (parameter == nullptr)
        return;

    // The buttons give plain values, which the parameter's own range maps to 0..1; on a 0..5
    // range, shape 3 would give 0.6.
    const auto normalised = parameter->convertTo0to1 (plainValue);
    inOwnUndoStep (valueTreeState, [parameter, normalised]
                   {
                       parameter->beginChangeGesture();
                       parameter->setValueNotifyingHost (normalised);
                       parameter->endChangeGesture(); });
}

void Vellix_XLFO_Panel::initialiseResyncSwitch()
{
    auto& button = resyncSwitch.imageSwitch;
    addAndMakeVisible (button);
    button.setLookAndFeel (&retriggerSwitchLook);
    retriggerSwitchLook.invert();
    // Named after its place, not after the target: a target's name belongs to the target's
    // own control, which name lookups must find.
    button.setName ("XLfoResync");
    button.setTooltip ("XLFO Retrigger");
    button.setClickingTogglesState (true);
    // A click flips the toggle first, so its new state decides whether 1 or 0 is written.
    button.onClick = [this]
    { writeSubParameter (resyncListener, resyncSwitch.imageSwitch.getToggleState() ? 1.0f : 0.0f); };

    // The callback sets the toggle without notification, so showing a stored value never re-runs
    // onClick and writes nothing back.
    resyncListener.attachToValueTreeParameter (
        valueTreeState.getParameter (target() + ParameterIDs::LfoResync),
        [this] (float v)
        { resyncSwitch.imageSwitch.setToggleState (isResyncOn (v), juce::dontSendNotification); },
        true);
}

void Vellix_XLFO_Panel::initialiseLfoWaveSwitches()
{
    for (int i = 0; i < (int) waveSwitches.size(); ++i)
    {
        auto& wave = waveSwitches[(size_t) i];
        addAndMakeVisible (wave.imageSwitch);
        wave.imageSwitch.setLookAndFeel (waveformLooks[(size_t) i].get());
        wave.imageSwitch.setName ("XLfoWave" + juce::String (i + 1));
        wave.index = i;
        // The lambda keeps a reference into waveSwitches, a member array, so the reference holds
        // while the panel lives; the index stored just above is the shape value written.
        wave.imageSwitch.onClick = [this, &wave]
        { writeSubParameter (shapeListener, (float) wave.index); };
    }

    shapeListener.attachToValueTreeParameter (
        valueTreeState.getParameter (target() + ParameterIDs::LfoShape),
        [this] (float v)
        {
            // All buttons are cleared first, so a shape outside the six buttons leaves none lit.
            for (auto& s : waveSwitches)
                s.imageSwitch.setToggleState (false, juce::dontSendNotification);

            // Truncates: 2.0 lights the third button, XLfoWave3.
            const auto shape = (int) v;

            if (juce::isPositiveAndBelow (shape, (int) waveSwitches.size()))
                waveSwitches[(size_t) shape].imageSwitch.setToggleState (true, juce::dontSendNotification);
        },
        true);
}

bool Vellix_XLFO_Panel::isResyncOn (float value)
{
    // Rounded half away from zero: 0.5 is on. (The framework's roundToInt takes a half to
    // the even neighbour, which would leave 0.5 off.)
    return std::round (value) != 0.0f;
}

double Vellix_XLFO_Panel::rateSkewFor (double start, double end)
{
    // This is where 1 falls in the range, as a fraction. The slider raises that fraction to the
    // skew, so log 0.5 / log fraction maps it to 0.5. From 0.1 to 10 the fraction is 0.9 / 9.9 ≈
    // 0.091, giving a skew of about 0.29.
    const auto proportion = (1.0 - start) / (end - start);

    // When 1 lies outside the range or at either end, there is no point to move to mid-travel, so
    // the travel stays linear.
    if (proportion <= 0.0 || proportion >= 1.0)
        return 1.0;

    return std::log (0.5) / std::log (proportion);
}

void Vellix_XLFO_Panel::updateAttachments()
{
    Vellix_XMod_Panel_Base::updateAttachments();

    const auto base = target();

    // Each listener moves only if the new target has that sub-parameter; otherwise it keeps
    // following the old one.
    if (auto* shape = valueTreeState.getParameter (base + ParameterIDs::LfoShape))
        shapeListener.swapAttachedParameter (shape);

    if (auto* resync = valueTreeState.getParameter (base + ParameterIDs::LfoResync))
        resyncListener.swapAttachedParameter (resync);

    auto& rate = lfoRateFader.slider;
    // Recomputed from the rate fader's range after the base class has rebound it, once per target
    // change.
    rate.setSkewFactor (rateSkewFor (rate.getMinimum(), rate.getMaximum()), false);
}

void Vellix_XLFO_Panel::resized()
{
    for (int i = 0; i < (int) waveSwitches.size(); ++i)
        placeFromTable (waveSwitches[(size_t) i].imageSwitch, "XLfoWave" + juce::String (i + 1));

    placeFromTable (*display, "XLfoDisplay");
    placeFromTable (lfoDepthFader.slider, "XLfoDepth");
    placeFromTable (lfoRateFader.slider, "XLfoRate");
    placeFromTable (lfoFadeInFader.slider, "XLfoFadeIn");
    placeFromTable (lfoSnHFader.slider, "XLfoSnH");
    placeFromTable (resyncSwitch.imageSwitch, "XLfoResync");
    fitFaderTravelsToPanel();
}
