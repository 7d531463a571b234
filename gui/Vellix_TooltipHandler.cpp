/*
 * Sets the value pop-up's height from the root component's width, and keeps the whole pop-up on
 * screen.
 */
#include "gui/Vellix_TooltipHandler.h"

#include "layout/Vellix_EditorGeometry.h"

Vellix_TooltipHandler::Vellix_TooltipHandler (juce::Component* rootComponent, juce::AudioProcessorValueTreeState* parameterTree, std::unique_ptr<juce::LookAndFeel> look)
    : TooltipHandler (rootComponent, parameterTree, std::move (look))
{
    // Minimum on-screen amounts larger than any box mean the constrainer must keep every edge
    // inside.
    constrainer.setMinimumOnscreenAmounts (0xffffff, 0xffffff, 0xffffff, 0xffffff);
}

int Vellix_TooltipHandler::getTipHeight()
{
    // Without a root the width counts as 0.
    return Vellix_EditorGeometry::getTipHeightForWidth (root != nullptr ? root->getWidth() : 0);
}
