/*
 * Runs the cross-modulation panel. It holds the target parameter's identifier, which both
 * sub-panels read through a pointer, so a change of target must store the identifier before asking
 * them to rebind. It also keeps the target in the shared clipboard, drives Copy, Paste and Clear,
 * and shows or hides the lock overlay from the section-lock properties in the processor's state
 * tree. The constructor registers two listeners that the destructor removes, and an alive flag
 * lets a late alert answer be ignored.
 */
#include "editor/Vellix_XMod_Panel.h"

#include "browser/VOReze_UPB_AlertManager.h"
#include "editor/Vellix_UndoStep.h"
#include "gui/CurrentModifiers.h"
#include "gui/Paths.h"
#include "parameters/ModulatorParameterBase.h"
#include "parameters/ParameterIDs.h"
#include "parameters/StateNodes.h"
#include "parameters/XModClipboard.h"
#include "plugin/VellixAudioProcessor.h"

namespace SN = Constants::StateNodes;

namespace
{
const juce::String pushButtonPicture { "3D/vellix-square-push-button.png" };

juce::String initialTarget (const XModClipboard& clipboard)
{
    // With no target in the clipboard, the panel starts on the VCFFreq parameter.
    return clipboard.target != nullptr ? clipboard.target->getParameterID() : ParameterIDs::VCFFreq;
}
} // namespace

Vellix_XMod_Panel::Vellix_XMod_Panel (juce::AudioProcessorValueTreeState& tree, VellixAudioProcessor& processor,
                                      juce::Component& reference, XModClipboard& clipboardToUse,
                                      VOReze_UPB_AlertManager& alerts)
    : Vellix_GUI_Base (tree, reference)
    , copyButton (Paths::Images.getImage (pushButtonPicture))
    , pasteButton (Paths::Images.getImage (pushButtonPicture))
    , clearButton (Paths::Images.getImage (pushButtonPicture))
    , xmodSyncSwitch (Paths::Images.getImage (pushButtonPicture))
    , selectedParameterID (initialTarget (clipboardToUse))
    , clipboard (clipboardToUse)
    , patchManager (&processor.getPatchManager())
    , xlfoPanel (tree, reference, &selectedParameterID)
    , xadsrPanel (tree, reference, &selectedParameterID)
    , processorData (&processor.getProcessorState())
    , alertManager (alerts)
{
    ownLayoutKey = "XModPanel";

    addAndMakeVisible (xlfoPanel);
    addAndMakeVisible (xadsrPanel);

    // Each button is bound to its handler through a pointer to a member function, which is called
    // on this panel when the button is clicked.
    for (auto [wrapper, action] : { std::pair<ZD_ButtonWrapper*, void (Vellix_XMod_Panel::*)()> { &copyButton, &Vellix_XMod_Panel::copyButtonClicked },
                                    { &pasteButton, &Vellix_XMod_Panel::pasteButtonClicked },
                                    { &clearButton, &Vellix_XMod_Panel::clearButtonClicked } })
    {
        addAndMakeVisible (wrapper->button);
        wrapper->button.setLookAndFeel (&squarePushLook);
        wrapper->button.onClick = [this, action]
        { (this->*action)(); };
    }

    // These names match the keys resized looks up in the layout table.
    copyButton.button.setName ("CopyButton");
    pasteButton.button.setName ("PasteButton");
    clearButton.button.setName ("ClearButton");

    xmodSyncSwitch.imageSwitch.setLookAndFeel (&onOffRockerLook);
    initialiseSwitch (xmodSyncSwitch, ParameterIDs::XModSync, true);
    xmodSyncSwitch.imageSwitch.setLookAndFeel (&syncSwitchLook);

    selectedParameterDisplay = std::make_unique<Vellix_Selected_XMod_Parameter_Display> (tree, selectedParameterID);
    addAndMakeVisible (*selectedParameterDisplay);

    patchManager->listeners.add (this);
    // Added hidden; updateLockOverlay at the end of the constructor decides whether it shows.
    addChildComponent (lockOverlay);
    processorData->addListener (this);
    // Raised after the overlay is added, so the target's name stays above the lock layer.
    selectedParameterDisplay->toFront (false);

    updateLockOverlay();
}

Vellix_XMod_Panel::~Vellix_XMod_Panel()
{
    *alive = false;
    patchManager->listeners.remove (this);
    processorData->removeListener (this);

    for (auto* b : { &copyButton.button, &pasteButton.button, &clearButton.button })
        b->setLookAndFeel (nullptr);

    xmodSyncSwitch.imageSwitch.setLookAndFeel (nullptr);
}

void Vellix_XMod_Panel::updateAttachments (juce::StringRef parameterID)
{
    const juce::String id (parameterID);

    // Re-selecting the current target does nothing: there is no rebinding and no onTargetChanged
    // call.
    if (id == selectedParameterID)
        return;

    // Rebinding to something that is not a parameter would leave every sub-panel control
    // without a parameter; a name that is not a parameter is not a target.
    auto* parameter = valueTreeState.getParameter (id);

    // Modulator sub-parameters are refused, so a sub-parameter can never become a target of its
    // own.
    if (parameter == nullptr || dynamic_cast<zandrel::ModulatorParameterBase*> (parameter) != nullptr)
        return;

    // Stored before the sub-panels rebind, because they read the target through a pointer to this
    // string.
    selectedParameterID = id;
    xlfoPanel.updateAttachments();
    xadsrPanel.updateAttachments();
    clipboard.target = parameter;
    updateLockOverlay();
    selectedParameterDisplay->showParameter (parameter);

    if (onTargetChanged)
        onTargetChanged (selectedParameterID);
}

void Vellix_XMod_Panel::copyButtonClicked()
{
    // Copies only when the target identifier still names a parameter.
    if (auto* parameter = valueTreeState.getParameter (selectedParameterID))
        clipboard.copyFrom (*parameter);
}

void Vellix_XMod_Panel::pasteButtonClicked()
{
    clipboard.paste();
}

void Vellix_XMod_Panel::resetSubParametersToDefault (const juce::StringArray& ids)
{
    for (const auto& id : ids)
    {
        if (auto* parameter = valueTreeState.getParameter (id))
        {
            const auto value = parameter->getDefaultValue();
            // The default is written, then the parameter's listeners are told the same value; an
            // identifier that names no parameter is skipped.
            parameter->setValue (value);
            parameter->sendValueChangedMessageToListeners (value);
        }
    }
}

void Vellix_XMod_Panel::clearButtonClicked()
{
    const auto modifiers = zandrel::gui::getCurrentModifiers();

    if (modifiers.isCommandDown())
    {
        // The answer may come after the panel is gone or is being destroyed. In that case the weak
        // pointer fails to lock, or the flag the destructor clears reads false, and the answer is
        // ignored.
        std::weak_ptr<bool> living = alive;
        alertManager.createAndShowAlert (
            [this, living] (int result)
            {
                if (auto panel = living.lock(); panel != nullptr && *panel)
                    clearAllAnswered (result);
            },
            "Clear All X-Modulation",
            "Pressing Yes will clear all X-Modulation for every parameter. \n\nAre you sure you want to do this?",
            "Yes", "Cancel", {}, false, false);

        if (auto* alert = alertManager.getNewestAlert())
            alert->setLookAndFeel (&alertLookAndFeel);

        return;
    }

    juce::StringArray ids;

    // Plain Clear resets only the current target: its identifier joined with each sub-parameter
    // suffix.
    for (const auto& suffix : ParameterIDs::XModParamSuffixArray)
        ids.add (selectedParameterID + suffix);

    // The whole reset counts as a single undo step.
    inOwnUndoStep (valueTreeState, [&]
                   { resetSubParametersToDefault (ids); });
}

void Vellix_XMod_Panel::clearAllAnswered (int result)
{
    // Only answer 0 goes on; any other answer cancels.
    if (result != 0)
        return;

    juce::StringArray ids;

    // Collects the identifier of every modulator parameter, across all targets.
    for (auto* p : valueTreeState.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (dynamic_cast<zandrel::ModulatorParameterBase*> (ranged) != nullptr)
                ids.add (ranged->getParameterID());

    inOwnUndoStep (valueTreeState, [&]
                   { resetSubParametersToDefault (ids); });

    // After the reset, both displays are reset too, as they are on a patch change.
    xlfoPanel.display->reset();
    xadsrPanel.display->reset();
}

bool Vellix_XMod_Panel::isInLockedSection (const juce::String& parameterID, const juce::ValueTree& state)
{
    // Each effect section pairs its lock property with the identifiers it covers, and a missing
    // property reads as unlocked. For example, a delay parameter while DelayLock is true gives
    // true.
    const std::pair<const juce::Identifier*, juce::StringArray> groups[] {
        { &SN::ReverbLock, ParameterIDs::getReverbParamIDs() },
        { &SN::DelayLock, ParameterIDs::getDelayParamIDs() },
        { &SN::DistortionLock, ParameterIDs::getDistortionParamIDs() },
    };

    for (const auto& [lock, ids] : groups)
        if (ids.contains (parameterID) && (bool) state.getProperty (*lock, false))
            return true;

    return false;
}

void Vellix_XMod_Panel::updateLockOverlay()
{
    lockOverlay.setVisible (isInLockedSection (selectedParameterID, *processorData));
}

void Vellix_XMod_Panel::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // The tree is also written on the audio thread (the tempo); only the three section locks,
    // written on the message thread, concern this panel.
    if (property == SN::ReverbLock || property == SN::DelayLock || property == SN::DistortionLock)
        updateLockOverlay();
}

void Vellix_XMod_Panel::patchChanged (VOReze_UniversalPatchManager*)
{
    xlfoPanel.display->reset();
    xadsrPanel.display->reset();
}

void Vellix_XMod_Panel::resized()
{
    placeFromTable (xlfoPanel, "XLfoPanel");
    placeFromTable (xadsrPanel, "XAdsrPanel");
    placeFromTable (copyButton.button, "CopyButton");
    placeFromTable (pasteButton.button, "PasteButton");
    placeFromTable (clearButton.button, "ClearButton");
    placeFromTable (xmodSyncSwitch.imageSwitch, "XModSync");
    placeFromTable (*selectedParameterDisplay, "SelectedParameterDisplay");
    // The overlay spans the whole panel and covers every control beneath it.
    lockOverlay.setBounds (getLocalBounds());
}
