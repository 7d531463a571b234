/*
 * Adds the Extend/Retract toggle to the header and marks the slider that cross-modulation targets.
 * A click writes ExtendMode into the per-instance tree as an undo transaction of its own. That
 * change comes back through valueTreePropertyChanged, which sets the button's state and tooltip
 * without firing a click. mouseDown receives presses from the instrument view, where the header is
 * added as a mouse listener, and markXModTarget keeps one slider flagged, tracked through the
 * parameter display's xmodTarget.
 */
#include "editor/Kortan_PluginHeaderComponent.h"

#include "gui/VOReze_Slider.h"
#include "parameters/StateNodes.h"

namespace SN = Constants::StateNodes;

Kortan_PluginHeaderComponent::Kortan_PluginHeaderComponent (juce::AudioProcessorValueTreeState& tree)
    : PluginHeaderComponent (tree)
{
    // The toggle flips before onClick runs, so getToggleState there already holds the new state.
    extendButton.setClickingTogglesState (true);
    extendButton.onClick = [this]
    {
        // Before a per-instance tree is set, a click flips only the button.
        if (perInstanceSettings == nullptr)
            return;

        // A new transaction keeps the toggle from being merged into whatever edit came before it.
        if (auto* undoManager = parameterTree.undoManager)
            undoManager->beginNewTransaction();

        perInstanceSettings->setProperty (SN::ExtendMode, extendButton.getToggleState(), parameterTree.undoManager);
    };
    addAndMakeVisible (extendButton);
}

void Kortan_PluginHeaderComponent::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // The base template handles its own properties first; only ExtendMode is handled below.
    PluginHeaderComponent::valueTreePropertyChanged (tree, property);

    if (property != SN::ExtendMode)
        return;

    extended = (bool) tree[property];
    // dontSendNotification keeps onClick from firing, and so from writing the same value back into
    // the tree.
    extendButton.setToggleState (extended, juce::dontSendNotification);
    extendButton.setTooltip (extended ? "Retract" : "Extend");
}

void Kortan_PluginHeaderComponent::resized()
{
    PluginHeaderComponent::resized();
    extendButton.setBounds (layout.extend);
}

void Kortan_PluginHeaderComponent::mouseDown (const juce::MouseEvent& event)
{
    // Every press inside the instrument view passes here: a press on a modulatable slider
    // makes it the cross-modulation target.
    auto* slider = dynamic_cast<VOReze_Slider*> (event.originalComponent);

    // Only sliders that are named after a parameter in this tree and flagged isXModdable can
    // become the target; presses anywhere else leave the current target unchanged.
    if (slider == nullptr || parameterTree.getParameter (slider->getName()) == nullptr || ! slider->isXModdable)
        return;

    markXModTarget (*slider);
}

void Kortan_PluginHeaderComponent::markXModTarget (VOReze_Slider& slider)
{
    auto& display = *paramDisplay;

    // Only a different previous target is cleared. Pressing the current target again leaves it
    // flagged.
    if (display.xmodTarget != nullptr && display.xmodTarget != &slider)
    {
        display.xmodTarget->isXModTarget = false;
        display.xmodTarget->repaint();
    }

    slider.isXModTarget = true;
    slider.repaint();
    display.xmodTarget = &slider;
}
