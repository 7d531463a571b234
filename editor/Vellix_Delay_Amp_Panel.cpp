/*
 * Builds the delay panel: four modulated knobs, three image switches with their own looks, and the
 * shared effect furniture, all placed from the layout table under the key DelayPanel. A listener
 * follows the time-link parameter. While it is on, each time knob gets a second attachment to the
 * other side's time parameter, so moving either knob writes both times. The panel registers with
 * the cross-modulation panel's patch manager. On destruction it unregisters, clears its looks and
 * releases the link attachments.
 */
#include "editor/Vellix_Delay_Amp_Panel.h"

#include "editor/Vellix_XMod_Panel.h"
#include "gui/Paths.h"
#include "parameters/ParameterIDs.h"
#include "parameters/StateNodes.h"
#include "parameters/TimebaseProcessorParameterFloat.h"

namespace ids = ParameterIDs;

Vellix_Delay_Amp_Panel::IconLook::IconLook (juce::String key)
    : imageKey (std::move (key))
{
}

void Vellix_Delay_Amp_Panel::IconLook::updateImages()
{
    // The picture is split into two equal halves stacked vertically. For example, a 40×80 picture
    // gives on = rows 40–79 and off = rows 0–39.
    const auto picture = Paths::Images.getImage (imageKey);
    const auto w = picture.getWidth();
    const auto half = picture.getHeight() / 2;

    // A missing picture, or one under two rows tall, gives half 0 and clears both images instead
    // of keeping the previous ones.
    if (picture.isValid() && half > 0)
    {
        onImage = picture.getClippedImage ({ 0, half, w, half });
        offImage = picture.getClippedImage ({ 0, 0, w, half });
    }
    else
    {
        onImage = {};
        offImage = {};
    }

    // The inverted flag from the base look swaps the halves after the split.
    if (inverted)
        std::swap (onImage, offImage);
}

Vellix_Delay_Amp_Panel::DelayCrossoverButtonLookAndFeel::DelayCrossoverButtonLookAndFeel()
    : IconLook ("3D/vellix-icons/vellix-crossfeed-icon-orange.png")
{
    // The images are loaded here, once imageKey holds this look's picture.
    updateImages();
}

Vellix_Delay_Amp_Panel::DelayTimeLinkButtonLookAndFeel::DelayTimeLinkButtonLookAndFeel()
    : IconLook ("3D/vellix-icons/vellix-link-icon-orange.png")
{
    updateImages();
}

Vellix_Delay_Amp_Panel::Vellix_Delay_Amp_Panel (juce::AudioProcessorValueTreeState& tree, juce::ValueTree& processorData,
                                                juce::Component& reference, Vellix_XMod_Panel& xmod)
    : Vellix_Panel_With_Modded_Params (tree, reference, xmod)
    , Vellix_Effect_Panel_Base (this, processorData, Constants::StateNodes::DelayLock, ids::getDelayParamIDs())
    , syncSwitch (Paths::Images.getImage ("3D/vellix-icons/vellix-sync-icon-orange.png"))
    , crossFeedbackSwitch (Paths::Images.getImage ("3D/vellix-icons/vellix-crossfeed-icon-orange.png"))
    , timeLinkSwitch (Paths::Images.getImage ("3D/vellix-icons/vellix-link-icon-orange.png"))
{
    ownLayoutKey = "DelayPanel";

    initialiseFilmstrip (amountKnob, ids::DelayAmount, true);
    initialiseFilmstrip (feedbackKnob, ids::DelayFeedback, true);
    initialiseFilmstrip (leftTimeKnob, ids::DelayTimeL, true);
    initialiseFilmstrip (rightTimeKnob, ids::DelayTimeR, true);

    // Both time knobs use the same delay notch list and are tied to the DelaySync parameter, so
    // one sync switch governs both.
    for (auto* knob : { &leftTimeKnob, &rightTimeKnob })
        knob->slider.setIsTimebaseSlider (true, zandrel::TimebaseProcessorParameterFloat::DelayTimeNotchList,
                                          tree.getParameter (ids::DelaySync));

    initialiseSwitch (syncSwitch, ids::DelaySync, true);
    // Each switch's look is cleared again in the destructor body, which runs before any member
    // look is destroyed.
    syncSwitch.imageSwitch.setLookAndFeel (&syncSwitchLook);
    initialiseSwitch (crossFeedbackSwitch, ids::DelayPPMode, true);
    crossFeedbackSwitch.imageSwitch.setLookAndFeel (&crossFeedbackLook);
    initialiseSwitch (timeLinkSwitch, ids::DelayTimeLink, true);
    timeLinkSwitch.imageSwitch.setLookAndFeel (&timeLinkLook);

    // With no link parameter the link never engages. Otherwise each change of it turns the crossed
    // attachments on or off through setTimeLink.
    if (auto* link = tree.getParameter (ids::DelayTimeLink))
        timeLinkFollower.attachToValueTreeParameter (
            link, [this] (float value)
            { setTimeLink (value != 0.0f); },
            true);

    addFurniture (ids::DelayState);

    // Shares the cross-modulation panel's patch manager. The contains check keeps this panel from
    // being added to the listener list twice.
    patchManager = xmod.patchManager;

    if (patchManager != nullptr && ! patchManager->listeners.contains (this))
        patchManager->listeners.add (this);
}

Vellix_Delay_Amp_Panel::~Vellix_Delay_Amp_Panel()
{
    if (patchManager != nullptr)
        patchManager->listeners.remove (this);

    syncSwitch.imageSwitch.setLookAndFeel (nullptr);
    crossFeedbackSwitch.imageSwitch.setLookAndFeel (nullptr);
    timeLinkSwitch.imageSwitch.setLookAndFeel (nullptr);

    // boundSliders comes from the base panel. Each bound slider drops its look before the panel's
    // members and bases are destroyed.
    for (auto* slider : boundSliders)
        slider->setLookAndFeel (nullptr);

    // Released here, in the destructor body, so neither attachment outlives the knob it drives.
    leftTimeLink.reset();
    rightTimeLink.reset();
}

void Vellix_Delay_Amp_Panel::setTimeLink (bool linked)
{
    // A disabled link neither writes its parameter nor follows it, which is what having no
    // link binding does. Binding a slider renames it and moves it to the bound parameter's
    // value, so each knob keeps its own name and value: turning the link on copies no time.
    if (! linked)
    {
        leftTimeLink.reset();
        rightTimeLink.reset();
        return;
    }

    // An existing attachment is kept, so a repeated "on" adds nothing. A missing parameter leaves
    // that side unlinked.
    auto link = [this] (std::unique_ptr<zandrel::gui::SliderAttachment>& slot, const juce::String& id, VOReze_Slider& slider)
    {
        auto* parameter = valueTreeState.getParameter (id);

        if (slot != nullptr || parameter == nullptr)
            return;

        const auto name = slider.getName();
        const auto value = slider.getValue();
        slot = std::make_unique<zandrel::gui::SliderAttachment> (parameter, slider, valueTreeState.undoManager, false, true);
        slider.setName (name);
        slider.setValue (value, juce::dontSendNotification);
    };

    // Each knob is already bound to its own side through its filmstrip binding. The crossed
    // attachment makes the same movement write the other side too.
    link (leftTimeLink, ids::DelayTimeL, rightTimeKnob.slider);
    link (rightTimeLink, ids::DelayTimeR, leftTimeKnob.slider);
}

void Vellix_Delay_Amp_Panel::resized()
{
    // Every rectangle comes from the layout table keyed by parameter ID. The furniture is laid out
    // last.
    placeFromTable (leftTimeKnob.slider, ids::DelayTimeL);
    placeFromTable (rightTimeKnob.slider, ids::DelayTimeR);
    placeFromTable (feedbackKnob.slider, ids::DelayFeedback);
    placeFromTable (amountKnob.slider, ids::DelayAmount);
    placeFromTable (syncSwitch.imageSwitch, ids::DelaySync);
    placeFromTable (crossFeedbackSwitch.imageSwitch, ids::DelayPPMode);
    placeFromTable (timeLinkSwitch.imageSwitch, ids::DelayTimeLink);
    layoutFurniture (ids::DelayState);
}
