/*
 * Assembles the settings dialog from a window that hosts the settings rows and a dialog component
 * that adds a logo, a version line, a Manual button and its own look-and-feel. paint and resized
 * both take their rectangles from the same editor geometry call, so the painted logo and the child
 * components share one layout. The look-and-feel is installed in the constructor and removed in
 * the destructor.
 */
#include "gui/PluginSettingsDialogue.h"

#include "layout/Vellix_EditorGeometry.h"
#include "gui/Logos.h"
#include "layout/StyleSheet.h"

namespace zandrel::gui
{
PluginSettingsWindow::PluginSettingsWindow (std::shared_ptr<juce::ValueTree> settings, std::vector<PluginSettingsComponent::Setting> list, juce::AudioProcessor* processor)
    : audioProcessor (processor)
    , settingsComponent (settings, std::move (list))
    , settingsTree (settings)
{
    addAndMakeVisible (settingsComponent);
}

void PluginSettingsWindow::resized() { settingsComponent.setBounds (getLocalBounds()); }

//==============================================================================
PluginSettingsDialogue::PluginSettingsDialogue (std::shared_ptr<juce::ValueTree> settings, std::vector<PluginSettingsComponent::Setting> list, juce::AudioProcessor* processor)
    : window (settings, std::move (list), processor)
{
    // Without a valid logo picture, logo stays null and paint draws no logo.
    if (const auto picture = Logos::getLogo(); picture.isValid())
    {
        auto image = std::make_unique<juce::DrawableImage>();
        image->setImage (picture);
        logo = std::move (image);
    }

    // Set on the dialog, this look-and-feel reaches every child that sets none of its own,
    // including the rows.
    setLookAndFeel (&lookAndFeel);
    lookAndFeel.setColour (juce::ScrollBar::thumbColourId, StyleSheet::Orange);

    versionLabel.setJustificationType (juce::Justification::topRight);
    // A null processor is reported as the undefined format.
    versionLabel.setText (getVersionText (processor != nullptr ? processor->wrapperType : juce::AudioProcessor::wrapperType_Undefined), juce::dontSendNotification);

    // The click calls through launchURL, so a replacement assigned after construction still takes
    // effect.
    manualButton.onClick = [this]
    { launchURL (juce::URL (manualAddress)); };

    addAndMakeVisible (versionLabel);
    addAndMakeVisible (manualButton);
    addAndMakeVisible (window);
}

PluginSettingsDialogue::~PluginSettingsDialogue()
{
    // Detaches the look-and-feel before the lookAndFeel member is destroyed, so no component still
    // points to it at that point.
    setLookAndFeel (nullptr);
}

juce::String PluginSettingsDialogue::getVersionText (juce::AudioProcessor::WrapperType wrapper)
{
    // An undefined wrapper puts "Undefined" in the brackets; any other wrapper puts in the
    // framework's description of that format.
    const auto format = wrapper == juce::AudioProcessor::wrapperType_Undefined
        ? juce::String ("Undefined")
        : juce::String (juce::AudioProcessor::getWrapperTypeDescription (wrapper));
    return "Vellix (" + format + ") - v1.0";
}

void PluginSettingsDialogue::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (StyleSheet::Orange);
    // Orange fills the whole area and shows as the border; the dark grey card is then inset by
    // 0.5% of the width on every side. For w = 400 and h = 300, the inset is 2, the card is 396 x
    // 296, and the corner radii are 2 and 4.
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 0.005f * w);
    g.setColour (StyleSheet::DarkGrey);
    g.fillRoundedRectangle (0.005f * w, 0.005f * w, w - 0.01f * w, h - 0.01f * w, 0.01f * w);

    if (logo != nullptr)
        logo->drawWithin (g, Vellix_EditorGeometry::layoutSettingsDialogue (getWidth(), getHeight()).logo, juce::RectanglePlacement::centred | juce::RectanglePlacement::yTop, 1.0f);
}

void PluginSettingsDialogue::resized()
{
    const auto l = Vellix_EditorGeometry::layoutSettingsDialogue (getWidth(), getHeight());
    versionLabel.setBounds (l.versionLabel);
    manualButton.setBounds (l.manualButton);
    window.setBounds (l.window);
}
} // namespace zandrel::gui
