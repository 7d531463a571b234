#pragma once

#include "gui/TooltipHandler.h"

/** The editor's value pop-up: sized by the editor's width and kept wholly inside it. */
class Vellix_TooltipHandler : public zandrel::gui::TooltipHandler
{
public:
    Vellix_TooltipHandler (juce::Component* root, juce::AudioProcessorValueTreeState* tree, std::unique_ptr<juce::LookAndFeel> tipLook);

    int getTipHeight() override;
};
