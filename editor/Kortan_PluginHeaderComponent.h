#pragma once

#include "browser/Kortan_PatchBrowser.h"
#include "editor/Vellix_Parameter_Display.h"
#include "gui/PluginHeaderComponent.h"

/** The instrument's header: the header template plus the Extend/Retract toggle of the
    extended view (undoable). Message thread only. */
class Kortan_PluginHeaderComponent : public zandrel::gui::PluginHeaderComponent<Vellix_Parameter_Display, Kortan_PatchBrowser>
{
public:
    explicit Kortan_PluginHeaderComponent (juce::AudioProcessorValueTreeState& tree);

    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** Makes the slider the one that shows the focus corners, and no other. */
    void markXModTarget (VOReze_Slider& slider);

    zandrel::gui::DrawableButton extendButton { HeaderIcons::retract, svgSize (HeaderIcons::retract), zandrel::gui::HeaderComponent_LookAndFeel::Colours::offWhite,
                                                HeaderIcons::expand, svgSize (HeaderIcons::expand), zandrel::gui::HeaderComponent_LookAndFeel::Colours::offWhite };
    bool extended = false;
};
