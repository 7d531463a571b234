// The three displays of the cross-modulation panel in the running editor: whatever the user
// did last, they name the parameter whose sub-parameters the panel's controls edit.

#include "EditorTestSupport.h"

#include "editor/Vellix_XMod_Panel.h"
#include "support/FindComponent.h"
#include "support/PeerMouse.h"

#include <array>

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;

class XModDisplays : public EditorFixture
{
protected:
    void openAtDefaultWidth()
    {
        processorData().setProperty (SN::ExtendMode, true, nullptr);
        open().setSize (1185, 10);
        settle();
    }

    Vellix_XMod_Panel& xmod()
    {
        auto panels = showingComponentsOf<Vellix_XMod_Panel> (*editor);
        EXPECT_EQ (panels.size(), 1u);
        return *panels.front();
    }

    /** The names the three displays show once what they showed last has timed out: the
        target's display, the LFO's and the envelope's. */
    std::array<juce::String, 3> restingNames()
    {
        auto& x = xmod();
        auto* lfo = x.xlfoPanel.display.get();
        auto* env = x.xadsrPanel.display.get();

        // The displays' 4000 ms, shortened.
        for (auto* d : { static_cast<juce::Timer*> (x.selectedParameterDisplay.get()), static_cast<juce::Timer*> (lfo), static_cast<juce::Timer*> (env) })
            if (d->isTimerRunning())
                d->startTimer (20);

        EXPECT_TRUE (pumpUntil ([&]
                                { return ! x.selectedParameterDisplay->isTimerRunning() && ! lfo->isTimerRunning() && ! env->isTimerRunning(); }));

        return { x.selectedParameterDisplay->nameLabel.getText(), lfo->nameLabel.getText(), env->nameLabel.getText() };
    }

    /** The panel's controls edit the target's sub-parameters and all three displays name it. */
    void expectNamed (const juce::String& target, const juce::String& when)
    {
        SCOPED_TRACE (when.toStdString());
        auto& x = xmod();
        EXPECT_EQ (x.getSelectedParameterID(), target);
        EXPECT_EQ (x.xlfoPanel.lfoDepthFader.slider.getName(), target + "LfoDepth");
        EXPECT_EQ (x.xadsrPanel.envAmpKnob.slider.getName(), target + "EnvAmp");

        const auto name = processor->getParameterTree().getParameter (target)->getName (50);
        const auto names = restingNames();
        EXPECT_EQ (names[0], name) << "the target's display";
        EXPECT_EQ (names[1], name) << "the LFO's display";
        EXPECT_EQ (names[2], name) << "the envelope's display";
    }
};

TEST_F (XModDisplays, AllThreeNameTheTargetAfterAWheelAPatchLoadAReopeningAndARestart)
{
    installBuiltPictures();
    const juce::String patch ("Round Sub Bass");
    const auto factory = configHome.factoryPatchFolder();
    ASSERT_TRUE (factory.createDirectory().wasOk());
    ASSERT_TRUE (juce::File (VELLIX_FACTORY_PATCH_FOLDER).getChildFile (patch + ".xml").copyFileTo (factory.getChildFile (patch + ".xml")));

    createProcessor();
    openAtDefaultWidth();
    expectNamed ("VCFFreq", "opened for the first time");

    // The wheel turns the resonance fader without a press; the framework announces it as a
    // drag, which makes the fader the target.
    auto* resonance = findComponent<VOReze_Slider> (*editor, "VCFResonance");
    ASSERT_NE (resonance, nullptr);
    const auto before = resonance->getValue();
    PeerMouse (*editor).wheel (*resonance, resonance->getLocalBounds().getCentre().toFloat(), 0.5f);
    settle();
    EXPECT_NE (resonance->getValue(), before) << "the wheel reached the fader";
    expectNamed ("VCFResonance", "after the wheel");

    auto& library = *processor->getPatchManager().metadataLibrary;
    ASSERT_TRUE (pumpUntil ([&]
                            { return library.libraryTree.getChildWithProperty (nameID, patch).isValid(); }));
    library.selectPatch (patch, true);
    ASSERT_TRUE (pumpUntil ([&]
                            { return processor->getPatchManager().getCurrentPatchName() == patch; }));
    settle();
    expectNamed ("VCFResonance", "after loading a patch");

    close();
    open().setSize (1185, 10);
    settle();
    expectNamed ("VCFResonance", "reopened, the target held by the processor");

    // A new instance restored from the session starts from the default target.
    juce::MemoryBlock session;
    processor->getStateInformation (session);
    close();
    createProcessor();
    processor->setStateInformation (session.getData(), (int) session.getSize());
    settle();
    openAtDefaultWidth();
    expectNamed ("VCFFreq", "restarted");
}
} // namespace
} // namespace vellix::test
