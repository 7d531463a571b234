#pragma once

#include "editor/Kortan_PluginHeaderComponent.h"
#include "editor/Vellix_FX_XMod_Section.h"
#include "editor/Vellix_Main_Section.h"
#include "gui/ShadowImageComponent.h"
#include "gui/TranslucentOverlay.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class VellixAudioProcessor;
class VOReze_UPB_AlertManager;

/** The instrument view: the band between header and footer. It paints the background
    picture, holds the effects and cross-modulation strip (extended view only), the main
    section and the patch browser over a dimming layer, follows the stored view settings and
    is the target of the editor's keyboard commands. Message thread only.
*/
class Vellix_GUI : public juce::Component,
                   public juce::ValueTree::Listener,
                   public juce::ApplicationCommandTarget
{
public:
    enum CommandIDs
    {
        openSettingsCommand = 1,
        previousPatchCommand,
        nextPatchCommand,
        showExtendedPanelCommand,
        showCCMapCommand
    };

    Vellix_GUI (juce::AudioProcessorValueTreeState& tree,
                VellixAudioProcessor& processor,
                juce::ValueTree* processorData,
                juce::AudioProcessorEditor& editor,
                std::shared_ptr<juce::ValueTree> userState,
                VOReze_UPB_AlertManager& alertManager);
    ~Vellix_GUI() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    void toggleExtendCollapseView (bool extended);
    juce::Rectangle<int> getAlertBounds() const;

    /** Lays the open alerts out in the alert area again. */
    void layoutAlerts();

    bool isExtendedPaint() const noexcept { return extended; }

    std::function<void()> openSettings;
    juce::ValueTree* processorData = nullptr;
    juce::AudioProcessorEditor& editor;
    std::shared_ptr<juce::ValueTree> userState;

    Vellix_FX_XMod_Section fxSection;
    Vellix_Main_Section mainSection;

    Kortan_PatchBrowser patchBrowser;
    zandrel::gui::ShadowImageComponent browserShadow { patchBrowser };
    TranslucentOverlay browserOverlay; // darkens the picture, not the controls, while the browser is open
    TranslucentOverlay blankFace; // over the sections while the pictures cannot be read: whatever they draw without them is stray
    VOReze_UPB_AlertManager* alertManager = nullptr;
    juce::Image background;

private:
    VellixAudioProcessor& processor;
    bool extended = false;

    // The background as last shrunk to the screen's pixels, and what it was shrunk from.
    juce::Image shrunk, shrunkFrom;
    juce::Rectangle<int> shrunkArea;
};
