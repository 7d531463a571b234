#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace zandrel::gui
{
/** A list of labelled drop-down rows, each bound to an integer key of a settings tree. A
    choice is written to the tree at once (no undo, no OK or Cancel). Message thread only. */
class PluginSettingsComponent : public juce::Component
{
public:
    /** Keys of settings no row offers; their texts are stored, so each has its constant. */
    struct StateNodes
    {
        static inline const juce::Identifier MacroAmountModifier { "macroAmountAdjustmentModifier" };
        static inline const juce::Identifier SteppedVCOTuneModifier { "steppedVcoTuneModifier" };
    };

    struct Setting
    {
        juce::StringArray options;
        juce::String label;
        juce::Identifier key;
    };

    class DropdownOption : public juce::ComboBox
    {
    public:
        DropdownOption()
            : juce::ComboBox (juce::String())
        {
        }
        ~DropdownOption() override = default;

        void init (PluginSettingsComponent& owner, juce::StringArray options, juce::String label, juce::Identifier key);

        int lastSelectedIndex = 0;
        juce::Label rowLabel;
        juce::Identifier key;
    };

    PluginSettingsComponent (std::shared_ptr<juce::ValueTree> settings, std::vector<Setting> list);
    ~PluginSettingsComponent() override;

    void resized() override;

    std::shared_ptr<juce::ValueTree> settingsTree;
    int rowHeight = 24;
    std::vector<std::unique_ptr<DropdownOption>> rows;
};
} // namespace zandrel::gui
