// The state keys declared with the classes that own them are part of the stored formats
// (sessions, the settings file): each constant must carry exactly its stored text.

#include "gui/PluginSettingsComponent.h"
#include "gui/TooltipHandler.h"
#include "parameters/StateNodes.h"

#include <gtest/gtest.h>

TEST (ClassScopedStateKeys, EachConstantCarriesItsStoredText)
{
    using Settings = zandrel::gui::PluginSettingsComponent::StateNodes;
    namespace Macro = zandrel::MacroManager::StateNodes;
    namespace AudioMidi = zandrel::gui::AudioMidiSettingsWindow::StateNodes;

    const std::pair<juce::Identifier, const char*> keys[] = {
        { Macro::MacroAmount, "amount" },
        { Macro::MacroCoronas, "coronasAreVisible" },
        { AudioMidi::ActiveMIDIChannel, "activeMidiChannel" },
        { Settings::MacroAmountModifier, "macroAmountAdjustmentModifier" },
        { Settings::SteppedVCOTuneModifier, "steppedVcoTuneModifier" },
        { zandrel::gui::TooltipHandler::TimeoutLength, "TimeoutLength" },
    };

    for (const auto& [key, text] : keys)
        EXPECT_EQ (key.toString(), juce::String (text));
}
