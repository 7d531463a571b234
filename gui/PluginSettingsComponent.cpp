/*
 * Builds one labelled drop-down per Setting, in list order, and binds each to an integer property
 * of the shared settings tree. A row reads its stored index when it is initialised and writes each
 * new user choice straight back to the tree. resized places the rows with the editor geometry
 * helper.
 */
#include "gui/PluginSettingsComponent.h"

#include "layout/Vellix_EditorGeometry.h"

namespace zandrel::gui
{
void PluginSettingsComponent::DropdownOption::init (PluginSettingsComponent& owner, juce::StringArray options, juce::String label, juce::Identifier settingKey)
{
    key = settingKey;
    owner.addAndMakeVisible (this);
    addItemList (options, 1);
    setJustificationType (juce::Justification::centredLeft);

    rowLabel.setText (label + ":", juce::dontSendNotification);
    rowLabel.setJustificationType (juce::Justification::centredRight);
    // With true, the label sits to the left of the box, so resized gives it no bounds of its own.
    rowLabel.attachToComponent (this, true);

    // A null tree and a missing property both read as index 0; for example, a stored 2 on a
    // three-item list selects the third item.
    const auto stored = owner.settingsTree != nullptr ? (int) owner.settingsTree->getProperty (key, 0) : 0;
    lastSelectedIndex = stored;

    // An index outside the list selects nothing.
    if (juce::isPositiveAndBelow (stored, getNumItems()))
        setSelectedItemIndex (stored, juce::dontSendNotification);

    // Capturing the owner by reference holds because the owner's rows vector owns this box.
    onChange = [this, &owner]
    {
        const auto index = getSelectedItemIndex();

        // A cleared box (index -1) writes nothing and keeps lastSelectedIndex.
        if (index < 0 || owner.settingsTree == nullptr)
            return;

        owner.settingsTree->setProperty (key, index, nullptr);
        lastSelectedIndex = index;
    };
}

PluginSettingsComponent::PluginSettingsComponent (std::shared_ptr<juce::ValueTree> settings, std::vector<Setting> list)
    : settingsTree (std::move (settings))
{
    for (const auto& setting : list)
    {
        // Each box is held by unique_ptr, so its address stays fixed when the vector grows, and
        // its onChange lambda captures that address.
        rows.push_back (std::make_unique<DropdownOption>());
        rows.back()->init (*this, setting.options, setting.label, setting.key);
    }
}

PluginSettingsComponent::~PluginSettingsComponent()
{
    rows.clear();
}

void PluginSettingsComponent::resized()
{
    const auto boxes = Vellix_EditorGeometry::layoutSettingsRows (getWidth(), getHeight(), (int) rows.size());

    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->setBounds (boxes[(int) i]);
}
} // namespace zandrel::gui
