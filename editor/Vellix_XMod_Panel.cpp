#include "editor/Vellix_XMod_Panel.h"

#include "parameters/ParameterIDs.h"
#include "parameters/XModClipboard.h"

Vellix_XMod_Panel::Vellix_XMod_Panel (juce::AudioProcessorValueTreeState& tree, XModClipboard& clipboardToUse)
    : valueTreeState (tree)
    , clipboard (clipboardToUse)
{
    setInterceptsMouseClicks (false, true);

    const auto remembered = clipboard.target != nullptr ? clipboard.target->getParameterID() : juce::String();
    updateAttachments (remembered.isNotEmpty() ? remembered : ParameterIDs::VCFFreq);
}

Vellix_XMod_Panel::~Vellix_XMod_Panel() = default;

void Vellix_XMod_Panel::updateAttachments (juce::StringRef parameterID)
{
    const juce::String id (parameterID);

    if (id == selectedParameterID)
        return;

    // Rebinding to something that is not a parameter would leave every sub-panel control
    // without a parameter; a name that is not a parameter is not a target.
    auto* parameter = valueTreeState.getParameter (id);

    if (parameter == nullptr)
        return;

    selectedParameterID = id;
    clipboard.target = parameter;

    if (onTargetChanged)
        onTargetChanged (selectedParameterID);
}
