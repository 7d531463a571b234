#include "editor/Kortan_PluginHeaderComponent.h"

#include "parameters/StateNodes.h"

namespace SN = Constants::StateNodes;

Kortan_PluginHeaderComponent::Kortan_PluginHeaderComponent (juce::AudioProcessorValueTreeState& tree)
    : PluginHeaderComponent (tree)
{
    extendButton.setClickingTogglesState (true);
    extendButton.onClick = [this]
    {
        if (perInstanceSettings == nullptr)
            return;

        if (auto* undoManager = parameterTree.undoManager)
            undoManager->beginNewTransaction();

        perInstanceSettings->setProperty (SN::ExtendMode, extendButton.getToggleState(), parameterTree.undoManager);
    };
    addAndMakeVisible (extendButton);
}

void Kortan_PluginHeaderComponent::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    PluginHeaderComponent::valueTreePropertyChanged (tree, property);

    if (property != SN::ExtendMode)
        return;

    extended = (bool) tree[property];
    extendButton.setToggleState (extended, juce::dontSendNotification);
    extendButton.setTooltip (extended ? "Retract" : "Extend");
}

void Kortan_PluginHeaderComponent::resized()
{
    PluginHeaderComponent::resized();
    extendButton.setBounds (layout.extend);
}

void Kortan_PluginHeaderComponent::mouseDown (const juce::MouseEvent&)
{
    // Choosing the cross-modulation target by a press on a modulatable control needs the
    // toolkit's image slider; until it is in, a press changes no target.
}
