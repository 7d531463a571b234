/*
 * Builds the perform controls of the lower row and places each one by its layout-table key in
 * resized. Knobs and switches are bound to their parameters through the initialise helpers. The
 * four keyboard-mode switches share the one KeyboardMode parameter: a click calls selectMode,
 * which writes the parameter inside its own undo step, and showMode then lights the switch whose
 * index equals the parameter's plain value. showMode also runs when the parameter changes anywhere
 * else, through keyboardModeListener. The destructor detaches the look-and-feels that were set
 * here.
 */
#include "editor/Kortan_Perform_Panel.h"

#include "editor/Vellix_UndoStep.h"
#include "gui/Paths.h"
#include "parameters/ParameterIDs.h"

// Index k here is also the mode value that switch k writes, and resized places switch k under
// modeKeys[k], so reordering this array moves both the key and the value.
const std::array<juce::String, 4> Kortan_Perform_Panel::modeKeys { "KeyboardMode.Mono", "KeyboardMode.Legato",
                                                                   "KeyboardMode.Duo", "KeyboardMode.Poly" };

Kortan_Perform_Panel::Kortan_Perform_Panel (juce::AudioProcessorValueTreeState& tree, juce::Component& reference,
                                            juce::ValueTree&, Vellix_XMod_Panel& xmod)
    : Vellix_Panel_With_Modded_Params (tree, reference, xmod)
    , unisonSwitch (Paths::Images.getImage ("3D/vellix-orange-switch.png"))
    , panModeSwitch (Paths::Images.getImage ("3D/vellix-orange-switch.png"))
    , polyphonyDisplay (Paths::Images.getImage ("3D/vellix-displays/polyphony.png"), 6)
    , outputKnob (Paths::Images.getImage ("3D/vellix-big-knob.png"), Paths::Images.getImage ("3D/vellix-bigknob-glow-dark.png"))
{
    // This panel's own entry in the layout table.
    ownLayoutKey = "PerformPanel";

    Vellix_GUI_Base::initialiseFilmstrip (panSpreadKnob, ParameterIDs::PanSpread, true);
    initialiseSwitch (panModeSwitch, ParameterIDs::PanMode, false);
    // The pan-mode and unison switches share rockerLook; the destructor detaches it from both.
    panModeSwitch.imageSwitch.setLookAndFeel (&rockerLook);
    initialiseSwitch (unisonSwitch, ParameterIDs::Unison, false);
    unisonSwitch.imageSwitch.setLookAndFeel (&rockerLook);
    initialiseFilmstrip (detuneKnob, ParameterIDs::DetuneAmount, true);

    for (int k = 0; k < 4; ++k)
    {
        // All four buttons carry the KeyboardMode parameter ID as their name, as a control bound
        // to that parameter does, but none has an attachment: each writes only through selectMode.
        auto& button = keyboardModeSwitches[(size_t) k].imageSwitch;
        addAndMakeVisible (button);
        button.setName (ParameterIDs::KeyboardMode);

        if (midiCCManager != nullptr)
            button.setMidiCCManager (*midiCCManager);

        button.setLookAndFeel (&onOffRockerLook);
        keyboardModeSwitches[(size_t) k].mode = k;
        // A click flips the clicked button's own toggle first, and that includes turning the lit
        // switch off; selectMode then puts the lighting back as the parameter says.
        button.setClickingTogglesState (true);
        button.onClick = [this, k]
        { selectMode (k); };
    }

    // Re-lights the switches when KeyboardMode is changed by the host, a patch or an undo rather
    // than by a click here.
    keyboardModeListener.attachToValueTreeParameter (
        tree.getParameter (ParameterIDs::KeyboardMode), [this] (float mode)
        { showMode (mode); },
        true);

    Vellix_GUI_Base::initialiseFilmstrip (polyphonyDisplay, ParameterIDs::Polyphony, false);
    initialiseFilmstrip (outputKnob, ParameterIDs::OutputAmp, true);
}

Kortan_Perform_Panel::~Kortan_Perform_Panel()
{
    for (auto& s : keyboardModeSwitches)
        s.imageSwitch.setLookAndFeel (nullptr);

    unisonSwitch.imageSwitch.setLookAndFeel (nullptr);
    panModeSwitch.imageSwitch.setLookAndFeel (nullptr);

    for (auto* knob : { &panSpreadKnob, &detuneKnob, &polyphonyDisplay, &outputKnob })
        knob->slider.setLookAndFeel (nullptr);
}

// mode is the clicked switch's index, 0 to 3. Without a KeyboardMode parameter the click changes
// only that button's own toggle.
void Kortan_Perform_Panel::selectMode (int mode)
{
    auto* parameter = valueTreeState.getParameter (ParameterIDs::KeyboardMode);

    if (parameter == nullptr)
        return;

    // The begin/end gesture pair brackets the single write, so the host sees one complete edit.
    inOwnUndoStep (valueTreeState, [parameter, mode]
                   {
                       parameter->beginChangeGesture();
                       parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) mode));
                       parameter->endChangeGesture(); });

    // The click toggled the switch; the parameter decides which one is lit.
    showMode (parameter->convertFrom0to1 (parameter->getValue()));
}

// Every switch is turned off first and then at most one is turned on, so two lit switches cannot
// stay behind. The float is truncated: 2.0 lights switch 2 (Duo), 2.7 also lights switch 2, and -1
// or 4 leaves all four unlit. dontSendNotification keeps onClick, and so selectMode, from firing
// again.
void Kortan_Perform_Panel::showMode (float mode)
{
    for (auto& s : keyboardModeSwitches)
        s.imageSwitch.setToggleState (false, juce::dontSendNotification);

    const auto lit = (int) mode;

    if (juce::isPositiveAndBelow (lit, (int) keyboardModeSwitches.size()))
        keyboardModeSwitches[(size_t) lit].imageSwitch.setToggleState (true, juce::dontSendNotification);
}

// The mode switches are looked up by their modeKeys entry. Every other control is looked up by its
// parameter ID.
void Kortan_Perform_Panel::resized()
{
    for (size_t k = 0; k < keyboardModeSwitches.size(); ++k)
        placeFromTable (keyboardModeSwitches[k].imageSwitch, modeKeys[k]);

    placeFromTable (unisonSwitch.imageSwitch, ParameterIDs::Unison);
    placeFromTable (detuneKnob.slider, ParameterIDs::DetuneAmount);
    placeFromTable (panSpreadKnob.slider, ParameterIDs::PanSpread);
    placeFromTable (panModeSwitch.imageSwitch, ParameterIDs::PanMode);
    placeFromTable (polyphonyDisplay.slider, ParameterIDs::Polyphony);
    placeFromTable (outputKnob.slider, ParameterIDs::OutputAmp);
}
