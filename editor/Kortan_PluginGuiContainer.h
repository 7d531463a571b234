#pragma once

#include "browser/VOReze_UPB_AlertManager.h"
#include "gui/VOReze_UPB_LookAndFeel.h"
#include "editor/Kortan_PluginFooterComponent.h"
#include "editor/Kortan_PluginHeaderComponent.h"
#include "editor/Vellix_GUI.h"
#include "gui/PluginFrameComponent.h"
#include "gui/PluginSettingsComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

class VellixAudioProcessor;

/** The editor's single content component, always at the content's reference size (the
    editor scales it). It owns the frame with header and footer, the instrument view and the
    in-window alerts; it wires them to the processor, switches between the extended and the
    collapsed view (with the window's proportions and limits), asks before clearing every
    MIDI mapping and opens the settings dialog. Message thread only.
*/
class Kortan_PluginGuiContainer : public juce::Component,
                                  public juce::ValueTree::Listener
{
public:
    Kortan_PluginGuiContainer (VellixAudioProcessor& processor, juce::AudioProcessorEditor& editor);
    ~Kortan_PluginGuiContainer() override;

    void resized() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    void toggleExtendCollapseView (bool extended);

    /** Opens the settings dialog, or closes it when it is open. */
    void showSettingsDialog();

    /** The product's settings rows, in order. */
    static std::vector<zandrel::gui::PluginSettingsComponent::Setting> getSettingsList();

    juce::DialogWindow* getSettingsWindow() const noexcept { return settingsWindow.get(); }

    VellixAudioProcessor& processor;
    juce::AudioProcessorEditor& editor;
    juce::ValueTree* processorData = nullptr;
    std::shared_ptr<juce::ValueTree> userState;
    zandrel::gui::PluginFrameComponent<Kortan_PluginHeaderComponent, Kortan_PluginFooterComponent> frame;
    Vellix_GUI gui;
    // Outlives the alerts and notices, which are drawn with it until they are destroyed.
    VOReze_UPB_LookAndFeel alertLookAndFeel;
    VOReze_UPB_AlertManager alertManager;
    int maxWidth = 0, maxHeight = 0;
    juce::PluginHostType hostType;

private:
    std::unique_ptr<juce::DialogWindow> settingsWindow;
    /** The notice of a refused program change while it is unread: the next refusal replaces
        its text rather than stacking another. */
    juce::Component::SafePointer<VOReze_NotificationComponent> programChangeNotice;

    void markStartingXModTarget();
    void tellProgramChangeRefused (const juce::String& why);

    /** Tells, once for a run of failed writes, that the settings file could not take the
        settings changed (see VellixAudioProcessor::takeSettingsNotStoredNotice). */
    void sayIfSettingsNotStored();

    JUCE_DECLARE_NON_COPYABLE (Kortan_PluginGuiContainer)
};
