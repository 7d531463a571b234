/*
 * Shows the per-instance tempo and the per-user tuning in the footer's two sliders.
 * setProcessorProperties registers the one follower on both trees and pushes their stored values
 * through propertyChanged, and later changes arrive through the same path. The tempo may be
 * written on any thread, so it is parked in latestTempo and shown by handleAsyncUpdate on the
 * message thread. The destructor removes the follower and cancels any pending update.
 */
#include "editor/Kortan_PluginFooterComponent.h"

#include "gui/ShownValue.h"
#include "parameters/StateNodes.h"

namespace SN = Constants::StateNodes;

Kortan_PluginFooterComponent::Kortan_PluginFooterComponent (juce::AudioProcessorValueTreeState& tree, bool flag)
    : PluginFooterComponent (tree, flag)
{
    // A read-out of every tempo the processor can run at, fractions included.
    tempoSlider.setRange (0.0, maximumTempo, 0.0);
    // Tuning runs from 430 to 450 in whole steps.
    tuningSlider.setRange (430.0, 450.0, 1.0);
}

Kortan_PluginFooterComponent::~Kortan_PluginFooterComponent()
{
    // processorProperties stays null if setProcessorProperties never ran.
    if (processorProperties != nullptr)
        processorProperties->removeListener (&follower);

    userProperties.removeListener (&follower);
    // Without this, an update still queued could call handleAsyncUpdate on a destroyed footer.
    cancelPendingUpdate();
}

void Kortan_PluginFooterComponent::setProcessorProperties (juce::ValueTree& processorData, juce::ValueTree& userState)
{
    processorProperties = &processorData;
    userProperties = userState;
    processorData.addListener (&follower);
    userProperties.addListener (&follower);

    // The listener hears only changes, so the values already stored are pushed through once here
    // to seed both sliders.
    propertyChanged (processorData, SN::GlobalTempo);
    propertyChanged (userProperties, SN::GlobalTuning);
}

void Kortan_PluginFooterComponent::propertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property == SN::GlobalTempo && tree.hasType (SN::ProcessorStateNode))
    {
        if (! tree.hasProperty (property))
            return;

        // Any thread -> message thread: the newest tempo waits in the atomic for one update.
        latestTempo.exchange ((float) (double) tree[property]);

        // On the message thread the value is shown at once, with no round trip through the message
        // queue.
        if (juce::MessageManager::existsAndIsCurrentThread())
            handleAsyncUpdate();
        else
            triggerAsyncUpdate();
    }
    else if (property == SN::GlobalTuning && tree.hasType (SN::UserStateNode))
    {
        // Only the message thread writes the per-user tree.
        if (tree.hasProperty (property))
            zandrel::gui::showValue (tuningSlider, (double) tree[property]);
    }
}

void Kortan_PluginFooterComponent::handleAsyncUpdate()
{
    zandrel::gui::showValue (tempoSlider, latestTempo.load());
}
