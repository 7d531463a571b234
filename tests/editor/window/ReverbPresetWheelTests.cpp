// The reverb's preset display in the running editor shows the preset that plays: the mouse
// wheel, given to the window as the system gives it, turns neither the display nor the reverb.

#include "EditorTestSupport.h"

#include "editor/Vellix_Reverb_Panel.h"
#include "support/PeerMouse.h"

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;

TEST_F (EditorFixture, TheWheelOverTheReverbPresetDisplayChangesNothing)
{
    installBuiltPictures();
    createProcessor();
    processorData().setProperty (SN::ExtendMode, true, nullptr);
    open().setSize (1185, 10);
    settle();

    auto panels = showingComponentsOf<Vellix_Reverb_Panel> (*editor);
    ASSERT_EQ (panels.size(), 1u);
    auto& display = panels.front()->presetDisplay;
    PeerMouse mouse (*editor);
    const juce::Point<float> lowerHalf (display.getWidth() * 0.5f, display.getHeight() * 0.8f);

    // A click chooses the next preset, which the reverb then plays.
    mouse.click (display, lowerHalf);
    settle();
    ASSERT_EQ (display.getValue(), 1.0);
    ASSERT_EQ ((int) processorData()[SN::CurrentReverbPreset], 1);

    const auto reverbSettings = [this]
    {
        std::map<juce::String, float> values;

        for (const auto& id : ParameterIDs::getReverbParamIDs())
            if (auto* parameter = processor->getParameterTree().getParameter (id))
                values[id] = parameter->getValue();

        return values;
    };

    const auto playing = reverbSettings();

    for (const auto amount : { 1.0f, -1.0f, -1.0f, 0.5f })
    {
        SCOPED_TRACE (amount);
        mouse.wheel (display, lowerHalf, amount);
        settle();
        EXPECT_EQ (display.getValue(), 1.0) << "the display turned without loading a preset";
        EXPECT_EQ ((int) processorData()[SN::CurrentReverbPreset], 1);
        EXPECT_EQ (reverbSettings(), playing);
    }
}
} // namespace
} // namespace vellix::test
