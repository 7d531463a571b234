#pragma once

#include "gui/DialogLF.h"
#include "gui/PluginSettingsComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace zandrel::gui
{
/** The rows of the settings dialog inside their window. */
class PluginSettingsWindow : public juce::Component
{
public:
    PluginSettingsWindow (std::shared_ptr<juce::ValueTree> settings, std::vector<PluginSettingsComponent::Setting> list, juce::AudioProcessor* processor);

    void resized() override;

    juce::AudioProcessor* audioProcessor = nullptr;
    juce::Component inner;
    PluginSettingsComponent settingsComponent;
    std::shared_ptr<juce::ValueTree> settingsTree;
};

/** The settings dialog's content: logo, version line, Manual button and the rows. */
class PluginSettingsDialogue : public juce::Component
{
public:
    PluginSettingsDialogue (std::shared_ptr<juce::ValueTree> settings, std::vector<PluginSettingsComponent::Setting> list, juce::AudioProcessor* processor);
    ~PluginSettingsDialogue() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** "Vellix (<format>) - v<version>". */
    static juce::String getVersionText (juce::AudioProcessor::WrapperType wrapper);

    /** Where the Manual button leads. */
    static inline const juce::String manualAddress { "https://www.zandrel.com/manuals/Vellix" };

    /** Opens a web address; a test may replace it. */
    std::function<void (const juce::URL&)> launchURL = [] (const juce::URL& url)
    { url.launchInDefaultBrowser(); };

    DialogLF lookAndFeel;
    std::unique_ptr<juce::Drawable> logo;
    juce::Label versionLabel;
    juce::TextButton manualButton { "Manual" };
    PluginSettingsWindow window;
};
} // namespace zandrel::gui
